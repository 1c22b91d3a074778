#include "irc/IrcMessage.h"
#include "ai/NumText.h"

// IRC as servers send it, with IRCv3 message tags in front: one or more
// blanks part words, a word that begins with a colon is the last parameter
// and runs to the end of the line (it may be empty or hold blanks), and
// blanks at the end of a line end no word. A colon inside a word is data, as
// in an IPv6 host ("bob!b@2001:db8::1"), "CHANLIMIT=#:20" in the server's 005
// or a mode's "3:5".
namespace {

int NumericOf(const QString& word) {
  const double v = roundHalfEven(leadingNumber(word));
  if (!(v >= -32768.0 && v <= 32767.0)) return 0;
  return int(v);
}

// "nick!user@host", "nick!user", "nick@host", or a server's name: a source
// without "!" and "@" is a server's, as it always was here (a bare service
// name such as "NickServ" too, so that its notices read as they did).
void readSource(IrcMessage& m) {
  const QStringView s(m.source);
  const qsizetype bang = s.indexOf(QLatin1Char('!'));
  const qsizetype at = s.indexOf(QLatin1Char('@'), bang < 0 ? 0 : bang + 1);
  m.fromServer = !s.isEmpty() && bang < 0 && at < 0;
  if (m.fromServer) return;
  const qsizetype nickEnd = bang >= 0 ? bang : at;
  m.srcNick = s.left(nickEnd).toString();
  if (bang >= 0) m.srcUser = s.mid(bang + 1, (at < 0 ? s.size() : at) - bang - 1).toString();
  if (at >= 0) m.srcHost = s.mid(at + 1).toString();
}

// Reads the line from position i on, after its tags if it has any.
IrcMessage parseFrom(const QString& line, qsizetype i, IrcMessage m) {
  const qsizetype n = line.size();
  const QChar* p = line.constData();
  const QChar blank = QLatin1Char(' ');
  const QChar colon = QLatin1Char(':');
  const auto skipBlanks = [&] {
    while (i < n && p[i] == blank) ++i;
  };
  const auto wordEnd = [&] {
    qsizetype end = i;
    while (end < n && p[end] != blank) ++end;
    return end;
  };

  skipBlanks();
  if (i < n && p[i] == colon) {
    // Some servers have been seen doubling the colon.
    while (i < n && p[i] == colon) ++i;
    const qsizetype end = wordEnd();
    m.source = line.mid(i, end - i);
    readSource(m);
    i = end;
    skipBlanks();
  }

  qsizetype end = wordEnd();
  m.command = line.mid(i, end - i);
  if (m.fromServer) m.numeric = NumericOf(m.command);
  i = end;

  // On server lines the first parameter is the nick addressed (ours).
  bool target = m.fromServer;
  for (;;) {
    skipBlanks();
    if (i >= n) break;
    QString word;
    if (p[i] == colon) {
      word = line.mid(i + 1);
      i = n;
    } else {
      end = wordEnd();
      word = line.mid(i, end - i);
      i = end;
    }
    if (target) {
      m.target = std::move(word);
      target = false;
    } else {
      m.params.append(std::move(word));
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
  if (!line.startsWith(QLatin1Char('@'))) return parseFrom(line, 0, IrcMessage());
  // The tags end at the first blank.
  IrcMessage m;
  qsizetype blank = line.indexOf(QLatin1Char(' '));
  if (blank < 0) blank = line.size();
  readTags(QStringView(line).mid(1, blank - 1), m.tags);
  return parseFrom(line, blank, std::move(m));
}

QDateTime serverTime(const IrcMessage& m) {
  const auto it = m.tags.constFind(QStringLiteral("time"));
  if (it == m.tags.constEnd()) return QDateTime();
  // Always UTC with a "Z"; without it a time would be read as local.
  const QString& value = *it;
  if (value.size() < 20 || value.size() > 30 || !value.endsWith(QLatin1Char('Z')) || value[10] != QLatin1Char('T'))
    return QDateTime();
  QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
  if (!at.isValid()) return QDateTime();
  return at.toUTC();
}
