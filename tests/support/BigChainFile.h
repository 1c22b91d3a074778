#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// A chain file of about megabytes MB, written as its bytes rather than
// learned (learning that much would take minutes): the name line "#big",
// then per word its text, "," and each of its ten links followed by ",".
// Every word links to others at random, so the file is mostly numbers, as
// real ones are. The same seed gives the same file.
inline QString WriteBigChainFile(const QString& path, qint64 megabytes, quint32 seed = 12345) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  // About 90 bytes a line.
  const qint64 words = qMax<qint64>(10, megabytes * 1000 * 1000 / 90);
  QByteArray buf = "#big\n";
  for (qint64 i = 1; i <= words; ++i) {
    buf += "word";
    buf += QByteArray::number(i);
    buf += ',';
    for (int k = 0; k < 10; ++k) {
      seed = seed * 1664525u + 1013904223u;
      buf += QByteArray::number(qint64(seed % quint32(words)) + 1);
      buf += ',';
    }
    buf += '\n';
    if (buf.size() > (1 << 20)) {
      f.write(buf);
      buf.clear();
    }
  }
  f.write(buf);
  return path;
}
