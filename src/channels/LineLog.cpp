#include "channels/LineLog.h"

#include <limits>

namespace {

constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

}  // namespace

void LineLog::append(const QString& text, const QDateTime& when) {
  const qint64 stamp = when.isValid() ? when.toMSecsSinceEpoch() : NoTime;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(QLatin1String("\r\n"), from);
    m_lines.push_back(text.mid(from, at < 0 ? -1 : at - from));
    m_times.push_back(stamp);
    if (at < 0) break;
    from = at + 2;
  }
  while (qsizetype(m_lines.size()) > m_limit) {
    m_lines.pop_front();
    m_times.pop_front();
  }
}

QDateTime LineLog::time(qsizetype i) const {
  const qint64 stamp = m_times[size_t(i)];
  return stamp == NoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(stamp);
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
