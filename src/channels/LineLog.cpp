#include "channels/LineLog.h"

void LineLog::append(const QString& text) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(QLatin1String("\r\n"), from);
    m_lines.push_back(text.mid(from, at < 0 ? -1 : at - from));
    if (at < 0) break;
    from = at + 2;
  }
  while (qsizetype(m_lines.size()) > m_limit) m_lines.pop_front();
}

QStringList LineLog::allLines() const {
  QStringList out;
  out.reserve(qsizetype(m_lines.size()));
  for (const QString& l : m_lines) out.append(l);
  return out;
}

QString LineLog::text() const {
  QString out;
  for (const QString& l : m_lines) {
    out += l;
    out += QLatin1String("\r\n");
  }
  return out;
}
