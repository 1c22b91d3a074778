#include "ai/LogImport.h"

#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>
#include <vector>

namespace {

bool Digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// "dd:dd" or "dd:dd:dd" at from; the length matched, or 0.
qsizetype Clock(QStringView s, qsizetype from, bool seconds) {
  const qsizetype len = seconds ? 8 : 5;
  if (s.size() < from + len) return 0;
  for (qsizetype i = 0; i < len; ++i) {
    const QChar c = s[from + i];
    if (i % 3 == 2 ? c != QLatin1Char(':') : !Digit(c)) return 0;
  }
  return len;
}

// HexChat's "Dec 22 13:00:01 " (the day may be padded with a blank); the
// length of the stamp with its blank, or 0.
qsizetype HexChatStamp(QStringView s) {
  if (s.size() < 16) return 0;
  for (int i = 0; i < 3; ++i)
    if (!s[i].isLetter()) return 0;
  if (s[3] != QLatin1Char(' ')) return 0;
  qsizetype i = 4;
  if (s[i] == QLatin1Char(' ')) ++i;
  const qsizetype dayStart = i;
  while (i < s.size() && Digit(s[i]) && i - dayStart < 2) ++i;
  if (i == dayStart || i >= s.size() || s[i] != QLatin1Char(' ')) return 0;
  const qsizetype c = Clock(s, i + 1, true);
  if (!c || i + 1 + c >= s.size() || s[i + 1 + c] != QLatin1Char(' ')) return 0;
  return i + 2 + c;
}

// irssi's "13:00 " or "13:00:01 ".
qsizetype IrssiStamp(QStringView s) {
  for (bool seconds : {true, false}) {
    const qsizetype c = Clock(s, 0, seconds);
    if (c && s.size() > c && s[c] == QLatin1Char(' ')) return c + 1;
  }
  return 0;
}

// WeeChat's "2026-12-22 13:00:01" and its tab.
qsizetype WeeChatStamp(QStringView s) {
  if (s.size() < 20) return 0;
  for (int i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != QLatin1Char('-') : !Digit(s[i])) return 0;
  }
  if (s[10] != QLatin1Char(' ') || !Clock(s, 11, true) || s[19] != QLatin1Char('\t')) return 0;
  return 20;
}

bool ModeMark(QChar c) {
  switch (c.unicode()) {
    case '@':
    case '+':
    case '%':
    case '&':
    case '~':
    case '!':
      return true;
    default:
      return false;
  }
}

// The characters IRC allows in a nick: a speaker named "[bob]" is a speaker
// all the same, even though the placeholder pass can never match him.
bool IrcNickChar(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return c.isLetterOrNumber();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
         QByteArrayView("-_[]\\`^{}|").contains(char(u));
}

// A nick column without its channel-mode mark; empty when what is left is
// no nick (a client's own markers, such as "=!=" or " *").
QStringView Nick(QStringView column) {
  column = column.trimmed();
  if (column.size() > 1 && ModeMark(column[0])) column = column.mid(1);
  if (column.isEmpty()) return {};
  for (const QChar c : column)
    if (!IrcNickChar(c)) return {};
  return column;
}

QStringView FirstWord(QStringView s) {
  const qsizetype blank = s.indexOf(QLatin1Char(' '));
  return blank < 0 ? s : s.left(blank);
}

// An event's text: who it is about, and a join's channel, a nick change's
// new nick or a kick's victim. Only the events that name a member as their
// first word give a nick: "Topic for #chan ..." or "Mode #chan ..." name
// none, and taking their first word would turn common words into the
// placeholder.
LogLine Event(QStringView text) {
  LogLine out;
  out.kind = LogLine::Kind::Event;
  out.text = text;
  const QStringView who = Nick(FirstWord(text));
  if (who.isEmpty()) return out;
  QStringView rest = text.mid(FirstWord(text).size());
  // The user and host after a join, part or quit: "(~a@host)" or "[~a@host]".
  if (rest.startsWith(QLatin1String(" (")) || rest.startsWith(QLatin1String(" ["))) {
    const QChar close = rest[1] == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
    const qsizetype end = rest.indexOf(close);
    if (end < 0) return out;
    rest = rest.mid(end + 1);
  }
  static const QLatin1String joined(" has joined ");
  static const QLatin1String known(" is now known as ");
  static const QLatin1String kicked(" has kicked ");
  if (rest.startsWith(joined)) {
    out.extra = FirstWord(rest.mid(joined.size()).trimmed());
  } else if (rest.startsWith(known)) {
    out.extra = Nick(FirstWord(rest.mid(known.size()).trimmed()));
  } else if (rest.startsWith(kicked)) {
    out.extra = Nick(FirstWord(rest.mid(kicked.size()).trimmed()));
  } else if (!rest.startsWith(QLatin1String(" has left")) && !rest.startsWith(QLatin1String(" has quit")) &&
             !rest.startsWith(QLatin1String(" was kicked from "))) {
    return out;
  }
  out.nick = who;
  return out;
}

LogLine Said(QStringView nickColumn, QStringView text) {
  LogLine out;
  out.nick = Nick(nickColumn);
  if (out.nick.isEmpty()) return out;
  out.kind = LogLine::Kind::Said;
  out.text = text;
  return out;
}

LogLine HexChatLine(QStringView line) {
  line = line.mid(HexChatStamp(line));
  // Before the nick column: a part's "<--" starts as a nick would.
  for (const QLatin1String mark : {QLatin1String("*\t"), QLatin1String("-->\t"), QLatin1String("<--\t"),
                                   QLatin1String("---\t"), QLatin1String("--\t")}) {
    if (line.startsWith(mark)) return Event(line.mid(mark.size()));
  }
  if (line.startsWith(QLatin1Char('<'))) {
    const qsizetype close = line.indexOf(QLatin1String(">\t"));
    if (close > 1) return Said(line.mid(1, close - 1), line.mid(close + 2));
  }
  return {};
}

LogLine IrssiLine(QStringView line) {
  line = line.mid(IrssiStamp(line));
  if (line.startsWith(QLatin1Char('<'))) {
    const qsizetype close = line.indexOf(QLatin1String("> "));
    if (close > 1) return Said(line.mid(1, close - 1), line.mid(close + 2));
    return {};
  }
  if (line.startsWith(QLatin1String("-!- "))) return Event(line.mid(4));
  return {};
}

LogLine WeeChatLine(QStringView line) {
  line = line.mid(WeeChatStamp(line));
  const qsizetype tab = line.indexOf(QLatin1Char('\t'));
  if (tab < 0) return {};
  const QStringView prefix = line.left(tab);
  const QStringView text = line.mid(tab + 1);
  if (prefix == QLatin1String("-->") || prefix == QLatin1String("<--") || prefix == QLatin1String("--"))
    return Event(text);
  return Said(prefix, text);
}

// Whether a line shows the format's own marks.
bool LooksLike(LogFormat format, QStringView line) {
  switch (format) {
    case LogFormat::HexChat:
      return line.startsWith(QLatin1String("**** ")) ||
             (HexChatStamp(line) > 0 && HexChatLine(line).kind != LogLine::Kind::Other);
    case LogFormat::Irssi:
      return line.startsWith(QLatin1String("--- Log ")) || line.startsWith(QLatin1String("--- Day changed")) ||
             (IrssiStamp(line) > 0 && IrssiLine(line).kind != LogLine::Kind::Other) ||
             (IrssiStamp(line) > 0 && line.mid(IrssiStamp(line)).startsWith(QLatin1String(" * ")));
    case LogFormat::WeeChat:
      return WeeChatStamp(line) > 0;
    case LogFormat::Plain:
      break;
  }
  return false;
}

// Lower-cases text in place: ASCII directly, Unicode's tables only when a
// character beyond ASCII shows up.
void Lower(QString& text) {
  QChar* data = text.data();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = data[i].unicode();
    if (u >= 0x80) {
      text = std::move(text).toLower();
      return;
    }
    if (u >= 'A' && u <= 'Z') data[i] = QChar(char16_t(u + ('a' - 'A')));
  }
}

// The working text the placeholder pass takes: lower-cased, one blank after.
void Working(QString& work, QStringView text) {
  work.resize(0);
  work.append(text);
  work.append(QLatin1Char(' '));
  Lower(work);
}

// Adds a nick to the runs the placeholder pass looks up, lower-cased; most
// lines name a nick already there, which costs a lookup and no allocation.
void AddNick(NickRuns& runs, QString& buffer, QStringView nick) {
  buffer.resize(0);
  buffer.append(nick);
  Lower(buffer);
  if (!runs.contains(buffer)) runs.insert(buffer);
}

QString Decoded(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

QString BaseName(const QString& name) {
  const QString base = QFileInfo(name).completeBaseName();
  return base.isEmpty() ? name : base;
}

}  // namespace

QString logFormatName(LogFormat format) {
  switch (format) {
    case LogFormat::HexChat:
      return QStringLiteral("HexChat log");
    case LogFormat::Irssi:
      return QStringLiteral("irssi log");
    case LogFormat::WeeChat:
      return QStringLiteral("WeeChat log");
    case LogFormat::Plain:
      break;
  }
  return QStringLiteral("plain text");
}

LogFormat detectLogFormat(const QStringList& sample) {
  LogFormat best = LogFormat::Plain;
  qsizetype bestCount = 0;
  qsizetype lines = 0;
  for (const QString& l : sample)
    if (!l.trimmed().isEmpty()) ++lines;
  for (const LogFormat f : {LogFormat::HexChat, LogFormat::Irssi, LogFormat::WeeChat}) {
    qsizetype count = 0;
    for (const QString& l : sample)
      if (LooksLike(f, l)) ++count;
    if (count > bestCount) {
      best = f;
      bestCount = count;
    }
  }
  // Most lines must show the marks: a few stamps in prose make no log.
  return bestCount * 2 > lines ? best : LogFormat::Plain;
}

LogLine parseLogLine(LogFormat format, QStringView line) {
  switch (format) {
    case LogFormat::HexChat:
      return HexChatLine(line);
    case LogFormat::Irssi:
      return IrssiLine(line);
    case LogFormat::WeeChat:
      return WeeChatLine(line);
    case LogFormat::Plain:
      break;
  }
  LogLine out;
  if (!line.trimmed().isEmpty()) {
    out.kind = LogLine::Kind::Said;
    out.text = line;
  }
  return out;
}

void mergeChain(Chain& into, const Chain& from) {
  ChainMerger merger(from);
  while (!merger.step(into, std::numeric_limits<qint32>::max())) {
  }
}

ChainMerger::ChainMerger(const Chain& from) : m_from(from), m_map(std::size_t(from.wordCount()) + 1, 0) {}

bool ChainMerger::done() const { return m_next > 2 * qint64(m_from.wordCount()); }

bool ChainMerger::step(Chain& into, qint32 budget) {
  const qint64 n = m_from.wordCount();
  const qint64 end = qMin(2 * n + 1, m_next + qMax<qint64>(1, budget));
  // A small chain taking in a big one grows once, not in many steps that
  // each move every word so far.
  if (m_next == 1 && into.wordCount() < n) into.reserve(qint32(qMin<qint64>(into.wordCount() + n, INT32_MAX)));
  // Words first, all of them, so every link finds its successor mapped.
  for (; m_next <= n && m_next < end; ++m_next)
    m_map[std::size_t(m_next)] = into.findOrAppend(m_from.wordAt(qint32(m_next)));
  for (; m_next > n && m_next < end; ++m_next) {
    const qint32 p = qint32(m_next - n);
    const qint32 to = m_map[std::size_t(p)];
    for (const qint32 link : m_from.links(p))
      if (link >= 1 && link <= n) into.addLink(to, m_map[std::size_t(link)]);
  }
  return done();
}

LogImporter::LogImporter(QString ownNick) : m_ownNick(std::move(ownNick)) {}

LogImporter::Result LogImporter::importText(Chain& chain, QStringView text, const QString& name,
                                            const Progress& progress) {
  Result result;
  result.firstName = BaseName(name);
  Chain learned;
  if (!teach(learned, text, result, 0, text.size(), text.size(), progress)) return result;
  finish(chain, std::move(learned), text.size(), progress);
  result.ok = true;
  return result;
}

LogImporter::Result LogImporter::importFiles(Chain& chain, const QStringList& paths, const Progress& progress) {
  Result result;
  qint64 total = 0;
  for (const QString& p : paths) total += QFileInfo(p).size();
  qint64 done = 0;
  Chain learned;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
      result.why = QStringLiteral("%1: %2").arg(
          path, info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
      return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      result.why = QStringLiteral("%1: %2").arg(path, file.errorString());
      return result;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      result.why = QStringLiteral("%1: %2").arg(path, file.errorString());
      return result;
    }
    // No chat log holds a NUL; a file that does is something else (or
    // UTF-16) and would teach the chain nothing but noise.
    if (bytes.contains('\0')) {
      result.why = QStringLiteral("%1: not a text file").arg(path);
      return result;
    }
    const qint64 size = bytes.size();
    const QString text = Decoded(bytes);
    bytes = QByteArray();
    if (result.formats.isEmpty()) result.firstName = BaseName(info.fileName());
    if (!teach(learned, text, result, done, size, qMax(total, done + size), progress)) return result;
    done += size;
  }
  finish(chain, std::move(learned), qMax(total, done), progress);
  result.ok = true;
  return result;
}

void LogImporter::finish(Chain& into, Chain&& learned, qint64 total, const Progress& progress) {
  if (into.isEmpty())
    into = std::move(learned);
  else
    mergeChain(into, learned);
  // The merge cannot be undone halfway, so the last call only tells.
  if (progress) progress(total, total);
}

bool LogImporter::teach(Chain& learned, QStringView text, Result& result, qint64 doneBefore, qint64 fileBytes,
                        qint64 total, const Progress& progress) {
  // The lines as views into text, so both passes cut it once.
  std::vector<QStringView> lines;
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), at);
    if (end < 0) end = text.size();
    QStringView line = text.mid(at, end - at);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    lines.push_back(line);
    at = end + 1;
  }
  QStringList sample;
  for (std::size_t i = 0; i < lines.size() && sample.size() < 200; ++i)
    if (!lines[i].trimmed().isEmpty()) sample.append(lines[i].toString());
  const LogFormat format = detectLogFormat(sample);
  const bool firstFile = result.formats.isEmpty();
  result.formats.append(format);

  const double count = double(qMax<std::size_t>(1, lines.size()));
  // The first pass is the cheap one: a tenth of the file's share.
  auto report = [&](double part) {
    return !progress || progress(doneBefore + qint64(part * double(fileBytes)), total);
  };
  auto cancelled = [&result] {
    result.cancelled = true;
    result.why = QStringLiteral("The import was cancelled.");
    return false;
  };

  // Every nick the log shows, as the placeholder pass looks them up, and the
  // lines to learn.
  NickRuns nickRuns;
  QString nickBuffer;
  std::vector<QStringView> said;
  said.reserve(lines.size());
  bool named =
      firstFile && (result.firstName.startsWith(QLatin1Char('#')) || result.firstName.startsWith(QLatin1Char('&')));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if ((i & 0xFFF) == 0 && !report(0.1 * double(i) / count)) return cancelled();
    const LogLine l = parseLogLine(format, lines[i]);
    if (!l.nick.isEmpty()) AddNick(nickRuns, nickBuffer, l.nick);
    if (l.kind == LogLine::Kind::Event && !l.extra.isEmpty()) {
      if (l.extra.startsWith(QLatin1Char('#')) || l.extra.startsWith(QLatin1Char('&'))) {
        if (firstFile && !named) {
          result.firstName = l.extra.toString();
          named = true;
        }
      } else {
        AddNick(nickRuns, nickBuffer, l.extra);
      }
    }
    if (l.kind == LogLine::Kind::Said && (m_ownNick.isEmpty() || l.nick.compare(m_ownNick, Qt::CaseInsensitive) != 0)) {
      said.push_back(l.text);
    } else if (!lines[i].trimmed().isEmpty()) {
      ++result.skipped;
    }
  }
  // A log kept under a network's name ("net.#chan", "net-#chan") names
  // its channel after the network.
  if (firstFile && !named) {
    const qsizetype hash = result.firstName.indexOf(QLatin1Char('#'));
    if (hash > 0) result.firstName = result.firstName.mid(hash);
  }

  qint64 lineCount = 0;
  qint64 words = 0;
  const double saidCount = double(qMax<std::size_t>(1, said.size()));
  QString work;
  for (std::size_t i = 0; i < said.size(); ++i) {
    if ((i & 0xFFF) == 0 && !report(0.1 + 0.9 * double(i) / saidCount)) return cancelled();
    Working(work, said[i]);
    const qint64 n = learnText(learned, replaceNicks(work, nickRuns));
    if (n > 0) {
      ++lineCount;
      words += n;
    }
  }
  result.lines += lineCount;
  result.words += words;
  return true;
}
