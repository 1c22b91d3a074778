#pragma once

#include "ai/Chain.h"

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

// A start word drawn uniformly over every position of the chain, or the empty
// text (without a draw) when the chain has no words.
QString randomStartWord(const Chain& chain, Random& rng);
