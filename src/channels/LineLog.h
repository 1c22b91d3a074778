#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

// text without IRC's formatting codes (bold, colours and the rest), a tab
// as a blank; every other character, controls included, as it came.
QString withoutFormatting(const QString& text);

// How an action (CTCP ACTION, "/me") reads in a log or pane: "* nick text",
// or "* nick" when it has no text.
QString actionLine(const QString& nick, const QString& text);

// A text made of lines, of which only the most recent ones are kept, so that a
// bot that runs for weeks does not grow its logs without bound.
class LineLog {
 public:
  static constexpr qsizetype DefaultLimit = 10000;

  explicit LineLog(qsizetype limit = DefaultLimit) : m_limit(limit) {}

  // Appends a text that may hold several lines separated by CR LF; the text
  // handed in is followed by a line end of its own, as in the panes.
  // Every line keeps at, the time it came, and whether it is marked (it
  // names us, or a highlight word).
  void append(const QString& text, const QDateTime& at = QDateTime(), bool marked = false);
  void clear() {
    m_lines.clear();
    m_times.clear();
    m_marks.clear();
  }

  qsizetype lineCount() const { return qsizetype(m_lines.size()); }
  const QString& line(qsizetype i) const { return m_lines[size_t(i)]; }
  // When line i came; invalid for a line appended without a time.
  QDateTime time(qsizetype i) const;
  bool marked(qsizetype i) const { return m_marks[size_t(i)]; }
  QStringList allLines() const;
  // The whole log as one text, every line followed by CR LF.
  QString text() const;

 private:
  qsizetype m_limit;
  std::deque<QString> m_lines;
  // Milliseconds since the epoch, or a value below every real time.
  std::deque<qint64> m_times;
  std::deque<bool> m_marks;
};

// One piece of a pane line: its text as the pane shows it, and the address
// it links to (empty for plain text).
struct PaneSpan {
  QString text;
  QString href;
  bool operator==(const PaneSpan& o) const { return text == o.text && href == o.href; }
};

// A line as the panes draw it. IRC formatting codes (bold, colours, ...) are
// dropped and every other control character becomes U+FFFD, so outside
// text can neither break a line nor hide in one; addresses of the schemes
// isLinkScheme() allows (and "www." ones, as http) are picked out as links.
// The pieces are plain text: the panes never read them as markup.
QList<PaneSpan> paneSpans(const QString& line);
// The schemes a pane opens: http, https, ftp, irc and ircs.
bool isLinkScheme(const QString& scheme);
