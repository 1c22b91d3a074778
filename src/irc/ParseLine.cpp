#include "ai/NumText.h"
#include "irc/IrcMsg.h"

// A deliberately loose reading of IRC: a colon anywhere outside the trailing
// text starts it (and is dropped), the last character always ends the last
// word, and blanks belong to the prefix words. The rest of the program
// depends on these corners, so they are kept as they are.
namespace {

int NumericOf(const QString& word) {
  const double v = roundHalfEven(leadingNumber(word));
  if (!(v >= -32768.0 && v <= 32767.0)) return 0;
  return int(v);
}

// The word being read: a run of the line, plus whatever stood before a colon
// that was dropped inside it. Only one colon per line is ever dropped, so a
// word is at most two runs and nothing is copied character by character.
class Word {
 public:
  explicit Word(const QString& line) : m_line(line) {}

  void Restart(qsizetype at) {
    m_start = at;
    m_before.clear();
  }
  // The colon at position at is dropped from the word.
  void DropAt(qsizetype at) {
    m_before += QStringView(m_line).mid(m_start, at - m_start);
    m_start = at + 1;
  }
  // The word up to (not including) position end.
  QString Take(qsizetype end) const {
    if (m_before.isEmpty()) return m_line.mid(m_start, end - m_start);
    QString out = m_before;
    out += QStringView(m_line).mid(m_start, end - m_start);
    return out;
  }

 private:
  const QString& m_line;
  qsizetype m_start = 0;
  QString m_before;
};

}  // namespace

IrcMsg ParseLine(const QString& line) {
  IrcMsg m;
  const qsizetype n = line.size();
  if (n == 0) return m;
  const QChar* p = line.constData();
  const QChar blank = QLatin1Char(' ');
  const QChar colon = QLatin1Char(':');
  const QChar bang = QLatin1Char('!');
  const QChar at = QLatin1Char('@');
  const qsizetype last = n - 1;

  qsizetype firstBlank = -1;
  if (p[0] == colon) {
    for (qsizetype i = 0; i < n; ++i) {
      if (p[i] == blank) {
        m.FromServer = true;
        firstBlank = i;
        break;
      }
      if (p[i] == bang) break;
    }
  }

  Word word(line);
  bool trailing = false;

  if (m.FromServer) {
    // State 0 is the numeric, state 1 the nick the server addresses (ours),
    // from state 2 on the parameters.
    int state = 0;
    word.Restart(firstBlank + 1);
    for (qsizetype i = firstBlank + 1; i < n; ++i) {
      const QChar ch = p[i];
      if ((ch == blank && !trailing) || i == last) {
        const qsizetype end = i == last ? n : i;
        if (state == 0)
          m.Numeric = NumericOf(word.Take(end));
        else if (state == 1)
          m.Target = word.Take(end);
        else
          m.Params.append(word.Take(end));
        ++state;
        word.Restart(i + 1);
      } else if (ch == colon && !trailing) {
        trailing = true;
        word.DropAt(i);
        // Nothing but the last character can end the trailing text.
        if (i < last - 1) i = last - 1;
      }
    }
    return m;
  }

  qsizetype start = 0;
  while (start < n && p[start] == colon) ++start;
  if (start == n) return m;

  // State 0 reads the nick, 1 the user, 2 the host, 3 the command, and from
  // 4 on the parameters. A line without "!", or whose first colon comes
  // before its first "!", has no prefix.
  const qsizetype firstBang = line.indexOf(bang);
  const qsizetype firstColon = line.indexOf(colon);
  int state = 0;
  if (firstBang < 0 || (firstColon >= 1 && firstColon < firstBang)) state = 3;

  word.Restart(start);
  for (qsizetype i = start; i < n; ++i) {
    const QChar ch = p[i];
    // The last character always belongs to the word it ends.
    const qsizetype end = i == last ? n : i;
    if (ch == bang && state == 0) {
      m.SrcNick = word.Take(end);
      state = 1;
      word.Restart(i + 1);
    } else if (ch == at && state == 1) {
      m.SrcUser = word.Take(end);
      state = 2;
      word.Restart(i + 1);
    } else if ((ch == blank && state >= 2 && !trailing) || i == last) {
      if (state == 2)
        m.SrcHost = word.Take(end);
      else if (state == 3)
        m.Command = word.Take(end);
      else
        m.Params.append(word.Take(end));
      ++state;
      word.Restart(i + 1);
    } else if (ch == colon && !trailing) {
      trailing = true;
      word.DropAt(i);
      // Past the prefix, nothing but the last character can end the
      // trailing text.
      if (state >= 2 && i < last - 1) i = last - 1;
    }
  }
  return m;
}
