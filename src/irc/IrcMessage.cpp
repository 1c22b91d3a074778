#include "irc/IrcMessage.h"
#include "ai/NumText.h"

// A deliberately loose reading of IRC: the last character always ends the
// last word, and blanks belong to the prefix words. The rest of the program
// depends on these corners, so they are kept as they are. A colon starts the
// trailing text (and is dropped) only where a parameter begins, as servers
// mean it: colons inside a word are data, as in an IPv6 host
// ("bob!b@2001:db8::1"), "CHANLIMIT=#:20" in the server's 005 or a mode's
// "3:5".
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

// Reads the line after its tags, if any.
IrcMessage parseUntagged(const QString& line, IrcMessage m) {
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
        m.fromServer = true;
        firstBlank = i;
        break;
      }
      if (p[i] == bang) break;
    }
  }

  Word word(line);
  bool trailing = false;

  if (m.fromServer) {
    // State 0 is the numeric, state 1 the nick the server addresses (ours),
    // from state 2 on the parameters.
    int state = 0;
    word.Restart(firstBlank + 1);
    qsizetype wordStart = firstBlank + 1;
    for (qsizetype i = firstBlank + 1; i < n; ++i) {
      const QChar ch = p[i];
      if ((ch == blank && !trailing) || i == last) {
        const qsizetype end = i == last ? n : i;
        if (state == 0) {
          m.command = word.Take(end);
          m.numeric = NumericOf(m.command);
        } else if (state == 1)
          m.target = word.Take(end);
        else
          m.params.append(word.Take(end));
        ++state;
        word.Restart(i + 1);
        wordStart = i + 1;
      } else if (ch == colon && !trailing && i == wordStart) {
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
  qsizetype wordStart = start;
  for (qsizetype i = start; i < n; ++i) {
    const QChar ch = p[i];
    // The last character always belongs to the word it ends.
    const qsizetype end = i == last ? n : i;
    if (ch == bang && state == 0) {
      m.srcNick = word.Take(end);
      state = 1;
      word.Restart(i + 1);
    } else if (ch == at && state == 1) {
      m.srcUser = word.Take(end);
      state = 2;
      word.Restart(i + 1);
    } else if ((ch == blank && state >= 2 && !trailing) || i == last) {
      if (state == 2)
        m.srcHost = word.Take(end);
      else if (state == 3)
        m.command = word.Take(end);
      else
        m.params.append(word.Take(end));
      ++state;
      word.Restart(i + 1);
      wordStart = i + 1;
    } else if (ch == colon && !trailing && state >= 3 && i == wordStart) {
      trailing = true;
      word.DropAt(i);
      // Nothing but the last character can end the trailing text.
      if (i < last - 1) i = last - 1;
    }
  }
  return m;
}

void readTags(QStringView tags, QHash<QString, QString>& out) {
  for (const QStringView tag : tags.split(QLatin1Char(';'))) {
    const qsizetype eq = tag.indexOf(QLatin1Char('='));
    const QStringView key = eq < 0 ? tag : tag.left(eq);
    if (key.isEmpty()) continue;
    // A key given twice keeps its last value.
    out.insert(key.toString(), eq < 0 ? QString() : unescapeTagValue(tag.mid(eq + 1)));
  }
}

}  // namespace

QString unescapeTagValue(QStringView value) {
  const qsizetype backslash = value.indexOf(QLatin1Char('\\'));
  if (backslash < 0) return value.toString();
  QString out = value.left(backslash).toString();
  out.reserve(value.size());
  for (qsizetype i = backslash; i < value.size(); ++i) {
    const QChar ch = value[i];
    if (ch != QLatin1Char('\\')) {
      out += ch;
      continue;
    }
    if (++i == value.size()) break;
    switch (value[i].unicode()) {
      case ':':
        out += QLatin1Char(';');
        break;
      case 's':
        out += QLatin1Char(' ');
        break;
      case 'r':
        out += QLatin1Char('\r');
        break;
      case 'n':
        out += QLatin1Char('\n');
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

IrcMessage parseLine(const QString& line) {
  if (!line.startsWith(QLatin1Char('@'))) return parseUntagged(line, IrcMessage());
  // The tags end at the first blank; the rest is read as an untagged line.
  IrcMessage m;
  qsizetype blank = line.indexOf(QLatin1Char(' '));
  if (blank < 0) blank = line.size();
  readTags(QStringView(line).mid(1, blank - 1), m.tags);
  qsizetype rest = blank;
  while (rest < line.size() && line[rest] == QLatin1Char(' ')) ++rest;
  return parseUntagged(line.mid(rest), std::move(m));
}
