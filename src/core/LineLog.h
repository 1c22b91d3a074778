#pragma once

#include <QString>
#include <QStringList>

#include <deque>

// A text made of lines, of which only the most recent ones are kept, so that a
// bot that runs for weeks does not grow its logs without bound.
class LineLog {
 public:
  static constexpr qsizetype DefaultLimit = 10000;

  explicit LineLog(qsizetype limit = DefaultLimit) : Limit(limit) {}

  // Appends a text that may hold several lines separated by CR LF; the text
  // handed in is followed by a line end of its own, as in the panes.
  void Append(const QString& text);
  void Clear() { Lines.clear(); }

  qsizetype LineCount() const { return qsizetype(Lines.size()); }
  const QString& Line(qsizetype i) const { return Lines[size_t(i)]; }
  QStringList AllLines() const;
  // The whole log as one text, every line followed by CR LF.
  QString Text() const;

 private:
  qsizetype Limit;
  std::deque<QString> Lines;
};
