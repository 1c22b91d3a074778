/*
 * Keeps a bounded log of lines with their times and marks, and prepares single lines for display.
 * For a pane, a line first loses its formatting codes, then has its remaining controls replaced,
 * and only then is searched for addresses, so links are found in the text as it will be shown. The
 * log itself stores lines as they came; cleaning happens only in the functions that are handed a
 * line.
 */
#include "channels/LineLog.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace {

constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

}  // namespace

QString actionLine(const QString& nick, const QString& text) {
  return text.isEmpty() ? QStringLiteral("* ") + nick : QStringLiteral("* ") + nick + QLatin1Char(' ') + text;
}

void LineLog::append(const QString& text, const QDateTime& when, bool marked) {
  // A missing time is stored as NoTime, since 0 would read back as a real moment, the epoch.
  const qint64 stamp = when.isValid() ? when.toMSecsSinceEpoch() : NoTime;
  qsizetype from = 0;
  // Runs at least once, so an empty text still adds an empty line. "a\r\nb" gives "a", then from
  // becomes 3 and "b" ends the loop; a text that ends in CR LF adds an empty last line.
  for (;;) {
    const qsizetype at = text.indexOf(QLatin1String("\r\n"), from);
    m_lines.push_back(text.mid(from, at < 0 ? -1 : at - from));
    m_times.push_back(stamp);
    m_marks.push_back(marked);
    if (at < 0) break;
    from = at + 2;
  }
  // The three queues must grow and shrink together, because index i names the same line in each.
  while (qsizetype(m_lines.size()) > m_limit) {
    m_lines.pop_front();
    m_times.pop_front();
    m_marks.pop_front();
  }
}

QDateTime LineLog::time(qsizetype i) const {
  const qint64 stamp = m_times[size_t(i)];
  return stamp == NoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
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

namespace {

// ASCII digits only; QChar::isDigit() would also take digits of other scripts, which are no part
// of a colour code.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool IsHex(QChar c) {
  return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Skips up to max characters that pass test, from i on.
template <class Test>
qsizetype SkipUpTo(const QString& s, qsizetype i, int max, Test test) {
  for (int n = 0; n < max && i < s.size() && test(s[i]); ++n) ++i;
  return i;
}

// Skips a colour code's "fg[,bg]" after the code character at i - 1.
template <class Test>
qsizetype SkipColours(const QString& s, qsizetype i, int width, Test test) {
  const qsizetype fg = SkipUpTo(s, i, width, test);
  // The comma belongs to the code only when a colour follows it: after the code character "4,5hi"
  // leaves "hi", but "4,hi" leaves ",hi". With no foreground nothing is skipped.
  if (fg > i && fg + 1 < s.size() && s[fg] == QLatin1Char(',') && test(s[fg + 1]))
    return SkipUpTo(s, fg + 1, width, test);
  return fg;
}

}  // namespace

QString withoutFormatting(const QString& line) {
  QString out;
  out.reserve(line.size());
  for (qsizetype i = 0; i < line.size();) {
    const char16_t c = line[i].unicode();
    ++i;
    switch (c) {
      case 0x02:  // bold
      case 0x0f:  // plain again
      case 0x11:  // monospace
      case 0x16:  // reverse
      case 0x1d:  // italics
      case 0x1e:  // strike-through
      case 0x1f:  // underline
        continue;
      case 0x03:
        // At most two digits a colour, so "123" after the code leaves "3" as text.
        i = SkipColours(line, i, 2, IsDigit);
        continue;
      case 0x04:
        i = SkipColours(line, i, 6, IsHex);
        continue;
      case 0x09:
        out += QLatin1Char(' ');
        continue;
      default:
        out += QChar(c);
    }
  }
  return out;
}

namespace {

QString CleanForPane(const QString& line) {
  QString out = withoutFormatting(line);
  for (QChar& ch : out) {
    const char16_t c = ch.unicode();
    // Other controls, and the line and paragraph separators the text
    // document would start a new block at.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029) ch = QChar(QChar::ReplacementCharacter);
  }
  return out;
}

// Where an address ends: blanks and the characters that quote one in text
// never belong to it, and neither does punctuation that closes a sentence.
qsizetype TrimAddress(const QString& s, qsizetype start, qsizetype end) {
  static const QString closers = QStringLiteral(".,;:!?'\")]}>*");
  while (end > start && closers.contains(s[end - 1])) {
    // "(see https://host/a_(b))" keeps the bracket the address opened.
    if (s[end - 1] == QLatin1Char(')')) {
      // Counts the brackets before the closing one. For "a_(b))" the last bracket goes, as one "("
      // is already matched by one ")"; the next stays, as its "(" is still open.
      const QStringView body(s.constData() + start, end - start - 1);
      if (body.count(QLatin1Char('(')) > body.count(QLatin1Char(')'))) break;
    }
    --end;
  }
  return end;
}

}  // namespace

bool isLinkScheme(const QString& scheme) {
  const QString s = scheme.toLower();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("ftp") ||
         s == QLatin1String("irc") || s == QLatin1String("ircs");
}

QList<PaneSpan> paneSpans(const QString& line) {
  static const QRegularExpression address(QStringLiteral("\\b(?:(?:https?|ftp|ircs?)://|www\\.)[^\\s<>\"]+"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString text = CleanForPane(line);
  QList<PaneSpan> spans;
  // Most lines hold no address; they need no pattern match.
  if (!text.contains(QLatin1String("://")) && !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
    return {{text, QString()}};
  qsizetype plainFrom = 0;
  for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype start = m.capturedStart();
    const qsizetype end = TrimAddress(text, start, m.capturedEnd());
    const QString found = text.mid(start, end - start);
    const bool bare = found.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
    const QUrl url(bare ? QStringLiteral("http://") + found : found, QUrl::StrictMode);
    // A rejected match leaves plainFrom where it was, so its text goes out with the next plain
    // piece and nothing is lost.
    if (!url.isValid() || url.host().isEmpty() || !isLinkScheme(url.scheme())) continue;
    if (start > plainFrom) spans.append({text.mid(plainFrom, start - plainFrom), QString()});
    spans.append({found, url.toString(QUrl::FullyEncoded)});
    plainFrom = end;
  }
  if (plainFrom < text.size() || spans.isEmpty()) spans.append({text.mid(plainFrom), QString()});
  return spans;
}
