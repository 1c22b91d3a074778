#pragma once

#include "ai/ChainRec.h"

#include <QString>

#include <optional>

class Random;

// Records that successor followed predecessor (both lower-cased first).
void AddLink(ChainRec& chain, const QString& predecessor, const QString& successor);

// A random successor of word (exact comparison, no lower-casing), or the empty
// text when the chain holds none.
QString NextWord(const ChainRec& chain, const QString& word, Random& rng);

// The sentence a walk from start gives, or nothing when start has no
// successor. "$n" becomes nick; the start word is passed through ExpandNick
// only when expandStart is set. At most 50 words follow the start word.
std::optional<QString> MakeSentence(const ChainRec& chain, const QString& start, const QString& nick, bool expandStart,
                                    Random& rng);

// A start word drawn uniformly over every position of the chain, or the empty
// text (without a draw) when the chain has no words.
QString RandomStartWord(const ChainRec& chain, Random& rng);
