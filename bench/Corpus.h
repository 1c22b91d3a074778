#pragma once

// The benchmarks' text: Debian's fortunes package, every line of every fortune
// one channel message, drawn with a fixed seed until the corpus holds the
// words asked for, so every run sees the same text.
#include "irc/Framing.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <random>

struct Corpus {
  QStringList Messages;
  qint64 Words = 0;
};

// Lines drawn until either bound is reached.
inline Corpus MakeCorpus(qint64 maxWords, qsizetype maxLines) {
  static const char* const FortuneDir = "/usr/share/games/fortunes";
  QStringList lines;
  const QDir dir(QString::fromLatin1(FortuneDir));
  // The fortune sources are the files without an extension; the others are
  // indexes and links to them.
  for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
    if (name.contains(QLatin1Char('.'))) continue;
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = DecodeLine(raw);
      if (line.isEmpty() || line == QLatin1String("%")) continue;
      lines.append(line);
    }
  }
  if (lines.isEmpty()) {
    std::fprintf(stderr, "no fortunes in %s (Debian package fortunes)\n", FortuneDir);
    std::exit(1);
  }
  Corpus c;
  std::mt19937 pick(20261222);
  while (c.Words < maxWords && c.Messages.size() < maxLines) {
    const QString& m = lines[qsizetype(pick() % quint32(lines.size()))];
    c.Messages.append(m);
    c.Words += m.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
  }
  return c;
}

// The first maxLines lines of a corpus file (one message a line, UTF-8), as
// the plain reference model reads it: for comparing on the same text.
inline Corpus CorpusFromFile(const QString& path, qsizetype maxLines) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    std::exit(1);
  }
  Corpus c;
  while (c.Messages.size() < maxLines && !f.atEnd()) {
    QByteArray raw = f.readLine();
    if (raw.endsWith('\n')) raw.chop(1);
    const QString m = QString::fromUtf8(raw);
    c.Messages.append(m);
    c.Words += m.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
  }
  return c;
}
