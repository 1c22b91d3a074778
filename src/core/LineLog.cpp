/*
 * Keeps a log as a queue of lines without their line ends, cutting at CR LF on the way in.
 */
#include "core/LineLog.h"

void LineLog::Append(const QString& text) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(QLatin1String("\r\n"), from);
    // The piece after the last CR LF counts too, so "a\r\n" adds "a" and an empty line.
    Lines.push_back(text.mid(from, at < 0 ? -1 : at - from));
    if (at < 0) break;
    from = at + 2;
  }
  while (qsizetype(Lines.size()) > Limit) Lines.pop_front();
}

QStringList LineLog::AllLines() const {
  QStringList out;
  out.reserve(qsizetype(Lines.size()));
  for (const QString& l : Lines) out.append(l);
  return out;
}

QString LineLog::Text() const {
  QString out;
  for (const QString& l : Lines) {
    out += l;
    out += QLatin1String("\r\n");
  }
  return out;
}
