#pragma once

#include "ai/Chain.h"
#include "ai/Pairs.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QFile;
class QIODevice;

// Told how far a long read or write has come: done of total, in units the
// operation chooses (bytes for a read, words for a write). Returning false
// asks it to stop; it then ends with chainCancelledText() as its reason.
using ChainProgress = std::function<bool(qint64 done, qint64 total)>;
// The reason a read or write that was asked to stop gives.
QString chainCancelledText();

// A chain file read into memory.
struct ChainFile {
  QString name;
  Chain chain;
  // From the pair file beside it (see PairFormat.h): empty when there was
  // none, or it was refused, and then pairsRefused says why.
  Pairs pairs;
  QString pairsRefused;
};

// The bytes of a chain file: the name line, then one line per word with each
// link followed by ",". UTF-8, every line ended by LF.
QByteArray chainFileBytes(const QString& name, const Chain& chain);

// Reads the bytes of a chain file. UTF-8 when they are valid UTF-8, otherwise
// Windows-1252. A CR before an LF is taken as part of the line end. Nothing
// (with why) when a link is not a decimal number or names no word of the file.
std::optional<ChainFile> parseChainFile(const QByteArray& bytes, QString* why = nullptr);

// An upper estimate of the memory that reading bytes as a chain file takes,
// the bytes themselves included, counted without building anything. Never
// less than three times the bytes.
qint64 chainFileFootprint(const QByteArray& bytes);

// Writes the bytes chainFileBytes gives to out, piece by piece, so that the
// whole file is never held in memory at once and progress hears of each
// piece. False (with why) when a write failed or progress asked to stop.
bool writeChainFile(QIODevice& out, const QString& name, const Chain& chain, QString* why = nullptr,
                    const ChainProgress& progress = {});

// Reads the chain file open in in, refusing (with why) one whose chain would
// take more than memoryLimit bytes, and reporting a failed allocation as a
// refusal as well. progress hears of the bytes read and may stop the read.
std::optional<ChainFile> readChainFile(QFile& in, qint64 memoryLimit, QString* why = nullptr,
                                       const ChainProgress& progress = {});

// The bytes a chain read from a file may take: the least of the memory the
// system has free, what the process limits leave, and what an
// address-sanitizer build can stand.
qint64 chainMemoryLimit();
// Makes chainMemoryLimit answer limit() instead; an empty function puts the
// system's answer back.
void setChainMemoryLimit(std::function<qint64()> limit);
