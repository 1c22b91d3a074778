#pragma once

#include "ai/Chain.h"
#include "ai/ChainFormat.h"
#include "ai/Pairs.h"

#include <QString>

#include <optional>

class QFile;
class QIODevice;

// The pair file kept beside a chain file: its path, the chain file's with
// ".pairs" after it.
QString pairFilePath(const QString& chainPath);

// The first line of a pair file; another one is refused.
extern const char* const pairFileVersionLine;

// Writes pairs (over chain, which they belong to) to out: the version line;
// the counts of the chain's words, its links and the sentences; one line per
// word with the word noted at each of its links (0 for none), each followed by
// ","; one line per sentence hash in hex; and "end". False (with why) when a
// write failed or progress asked to stop.
bool writePairFile(QIODevice& out, const Chain& chain, const Pairs& pairs, QString* why = nullptr,
                   const ChainProgress& progress = {});

// Reads the pair file open in in for chain (read from the chain file beside
// it). Nothing, with why, for a file that is not one (another version line),
// is cut short, was written for another chain (other counts), names a word the
// chain does not have, or would take more than memoryLimit bytes.
std::optional<Pairs> readPairFile(QFile& in, const Chain& chain, qint64 memoryLimit, QString* why = nullptr);
