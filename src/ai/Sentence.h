#pragma once

#include "ai/Chain.h"
#include "ai/Pairs.h"

#include <QList>

#include <QString>

#include <limits>
#include <optional>

class Random;

// No bound on a sentence's length but the walk's own.
constexpr qsizetype NoByteLimit = std::numeric_limits<qsizetype>::max();

// A random successor of word (exact comparison, no lower-casing), or the empty
// text when the chain holds none.
QString nextWord(const Chain& chain, const QString& word, Random& rng);

// The sentence a walk from start gives, or nothing when start has no
// successor. "$n" becomes nick; the start word is passed through expandNick
// only when expandStart is set. At most 50 words follow the start word, and
// the walk stops before the first word that would take the sentence, its
// closing "." included, beyond maxUtf8Bytes in UTF-8; a start word too long
// by itself is cut at a character boundary. The sentence holds no control
// character but the formatting codes \x02 \x03 \x0f \x11 \x16 \x1d \x1e \x1f,
// and no DEL, whatever the chain or nick hold. Nothing when not even the "."
// fits.
std::optional<QString> makeSentence(const Chain& chain, const QString& start, const QString& nick, bool expandStart,
                                    Random& rng, qsizetype maxUtf8Bytes = NoByteLimit);

// makeSentence from the entry at start (a position, not looked up by its
// text), written into out, whose storage is kept for the next sentence:
// false, out empty, where makeSentence gives nothing.
bool writeSentence(const Chain& chain, qint32 start, const QString& nick, bool expandStart, Random& rng,
                   qsizetype maxUtf8Bytes, QString& out);

// A start word drawn uniformly over every position of the chain, or the empty
// text (without a draw) when the chain has no words.
QString randomStartWord(const Chain& chain, Random& rng);
// The same draw, as a position; 0 for an empty chain.
qint32 randomStart(const Chain& chain, Random& rng);

// A reply in the pairs style: a walk from a word drawn after the sentence
// mark (weighted by use), or, given topic (a position), from back before it
// to a sentence start and on from it, each word drawn after the two before
// it where that pair was seen and after the one before otherwise. A walk that
// repeats a learned sentence, or one of avoid (lineHashOf hashes, the
// message's), is made again, a few times at most; the best found is given.
// The sentence is written as makeSentence writes one, every word expanded.
// Nothing when no walk gave a word (a chain without a sentence). walksMade
// says how many walks it took.
std::optional<QString> makePairSentence(const Chain& chain, const Pairs& pairs, qint32 topic, const QString& nick,
                                        Random& rng, qsizetype maxUtf8Bytes = NoByteLimit,
                                        const QList<quint64>& avoid = {}, int* walksMade = nullptr);

// makePairSentence written into out, as writeSentence writes; false, out
// empty, where it gives nothing.
bool writePairSentence(const Chain& chain, const Pairs& pairs, qint32 topic, const QString& nick, Random& rng,
                       QString& out, qsizetype maxUtf8Bytes = NoByteLimit, const QList<quint64>& avoid = {},
                       int* walksMade = nullptr);

// Whether some word follows the sentence mark: a pairs walk has a start.
bool holdsSentence(const Chain& chain);
