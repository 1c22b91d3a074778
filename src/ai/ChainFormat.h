#pragma once

#include "ai/Chain.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QFile;

// A chain file read into memory.
struct ChainFile {
  QString name;
  Chain chain;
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

// Reads the chain file open in in, refusing (with why) one whose chain would
// take more than memoryLimit bytes, and reporting a failed allocation as a
// refusal as well.
std::optional<ChainFile> readChainFile(QFile& in, qint64 memoryLimit, QString* why = nullptr);

// The bytes a chain read from a file may take: the least of the memory the
// system has free, what the process limits leave, and what an
// address-sanitizer build can stand.
qint64 chainMemoryLimit();
// Makes chainMemoryLimit answer limit() instead; an empty function puts the
// system's answer back.
void setChainMemoryLimit(std::function<qint64()> limit);
