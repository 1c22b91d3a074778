#pragma once

#include <QString>
#include <QStringList>

#include <deque>

// A text made of lines, of which only the most recent ones are kept, so that a
// bot that runs for weeks does not grow its logs without bound.
class LineLog {
 public:
  static constexpr qsizetype DefaultLimit = 10000;

  explicit LineLog(qsizetype limit = DefaultLimit) : m_limit(limit) {}

  // Appends a text that may hold several lines separated by CR LF; the text
  // handed in is followed by a line end of its own, as in the panes.
  void append(const QString& text);
  void clear() { m_lines.clear(); }

  qsizetype lineCount() const { return qsizetype(m_lines.size()); }
  const QString& line(qsizetype i) const { return m_lines[size_t(i)]; }
  QStringList allLines() const;
  // The whole log as one text, every line followed by CR LF.
  QString text() const;

 private:
  qsizetype m_limit;
  std::deque<QString> m_lines;
};
