#pragma once

#include "ai/ChainRec.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A chain file read into memory.
struct ChainFile {
  QString Name;
  ChainRec Chain;
};

// The bytes of a chain file: the name line, then one line per word with each
// link followed by ",". UTF-8, every line ended by LF.
QByteArray ChainFileBytes(const QString& name, const ChainRec& chain);

// Reads the bytes of a chain file. UTF-8 when they are valid UTF-8, otherwise
// Windows-1252. A CR before an LF is taken as part of the line end. Nothing
// (with why) when a link is not a decimal number or names no word of the file.
std::optional<ChainFile> ParseChainFile(const QByteArray& bytes, QString* why = nullptr);
