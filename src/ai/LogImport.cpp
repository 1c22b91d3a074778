#include "ai/LogImport.h"

#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

// A nick column without its channel-mode mark; empty when what is left is
// no nick (a client's own markers, such as "=!=").
QStringView Nick(QStringView column) {
  column = column.trimmed();
  if (column.size() > 1 && ModeMark(column[0])) column = column.mid(1);
  if (column.isEmpty()) return {};
  for (const QChar c : column)
    if (!isNickChar(c.unicode())) return {};
  return column;
}

QStringView FirstWord(QStringView s) {
  const qsizetype blank = s.indexOf(QLatin1Char(' '));
  return blank < 0 ? s : s.left(blank);
}

QStringView LastWord(QStringView s) {
  s = s.trimmed();
  const qsizetype blank = s.lastIndexOf(QLatin1Char(' '));
  return blank < 0 ? s : s.mid(blank + 1);
}

// An event's text: who it is about, and a join's channel or a nick change's
// new nick.
LogLine Event(QStringView text) {
  LogLine out;
  out.kind = LogLine::Kind::Event;
  out.nick = Nick(FirstWord(text));
  out.text = text;
  static const QString joined = QStringLiteral(" has joined ");
  static const QString known = QStringLiteral(" is now known as ");
  if (const qsizetype at = text.indexOf(joined); at >= 0) {
    out.extra = FirstWord(text.mid(at + joined.size()).trimmed());
  } else if (text.contains(known)) {
    out.extra = Nick(LastWord(text));
  }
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
  if (line.startsWith(QLatin1Char('<'))) {
    const qsizetype close = line.indexOf(QLatin1String(">\t"));
    if (close > 1) return Said(line.mid(1, close - 1), line.mid(close + 2));
    return {};
  }
  for (const QLatin1String mark :
       {QLatin1String("*\t"), QLatin1String("-->\t"), QLatin1String("<--\t"), QLatin1String("--\t")}) {
    if (line.startsWith(mark)) return Event(line.mid(mark.size()));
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

// The working text the placeholder pass takes: lower-cased, one blank after.
QString Working(QStringView text) {
  QString work;
  work.reserve(text.size() + 1);
  work.append(text);
  work.append(QLatin1Char(' '));
  return std::move(work).toLower();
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
  const qint32 n = from.wordCount();
  std::vector<qint32> map(std::size_t(n) + 1, 0);
  for (qint32 p = 1; p <= n; ++p) map[std::size_t(p)] = into.findOrAppend(from.wordAt(p));
  for (qint32 p = 1; p <= n; ++p) {
    const qint32 to = map[std::size_t(p)];
    for (const qint32 link : from.links(p))
      if (link >= 1 && link <= n) into.addLink(to, map[std::size_t(link)]);
  }
}

LogImporter::LogImporter(QString ownNick) : m_ownNick(std::move(ownNick)) {}

LogImporter::Result LogImporter::importText(Chain& chain, QStringView text, const QString& name,
                                            const Progress& progress) {
  Result result;
  result.firstName = BaseName(name);
  if (!teach(chain, text, result, 0, text.size(), progress)) return result;
  result.ok = true;
  return result;
}

LogImporter::Result LogImporter::importFiles(Chain& chain, const QStringList& paths, const Progress& progress) {
  Result result;
  qint64 total = 0;
  for (const QString& p : paths) total += QFileInfo(p).size();
  qint64 done = 0;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile()) {
      result.why = QStringLiteral("%1: %2").arg(
          path, info.exists() ? QStringLiteral("it is not a regular file") : QStringLiteral("no such file"));
      return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
      result.why = QStringLiteral("%1: %2").arg(path, file.errorString());
      return result;
    }
    const QString text = Decoded(file.readAll());
    if (file.error() != QFileDevice::NoError) {
      result.why = QStringLiteral("%1: %2").arg(path, file.errorString());
      return result;
    }
    if (result.firstName.isEmpty()) result.firstName = BaseName(info.fileName());
    if (!teach(chain, text, result, done, total, progress)) return result;
    done += info.size();
  }
  result.ok = true;
  return result;
}

bool LogImporter::teach(Chain& into, QStringView text, Result& result, qint64 doneBefore, qint64 total,
                        const Progress& progress) {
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
  result.formats.append(format);

  const qint64 textSize = qMax<qint64>(1, text.size());
  const qint64 fileSize = total > 0 ? qMax<qint64>(0, total - doneBefore) : textSize;
  auto report = [&](std::size_t i, int pass) {
    if (!progress) return true;
    // The first pass is the cheap one: a tenth of the way.
    const double part =
        pass == 0 ? 0.1 * double(i) / double(lines.size()) : 0.1 + 0.9 * double(i) / double(lines.size());
    return progress(doneBefore + qint64(part * double(qMin(fileSize, textSize * 4))), total);
  };

  // Every nick the log shows, as the placeholder pass looks them up.
  QSet<QString> nickRuns;
  bool named = !result.firstName.isEmpty() && result.firstName.startsWith(QLatin1Char('#'));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if ((i & 0xFFF) == 0 && !report(i, 0)) {
      result.cancelled = true;
      result.why = QStringLiteral("The import was cancelled.");
      return false;
    }
    const LogLine l = parseLogLine(format, lines[i]);
    if (!l.nick.isEmpty()) nickRuns.insert(l.nick.toString().toLower());
    if (l.kind == LogLine::Kind::Event && !l.extra.isEmpty()) {
      if (l.extra.startsWith(QLatin1Char('#')) || l.extra.startsWith(QLatin1Char('&'))) {
        if (!named && result.formats.size() == 1) {
          result.firstName = l.extra.toString();
          named = true;
        }
      } else {
        nickRuns.insert(l.extra.toString().toLower());
      }
    }
  }

  Chain learned;
  qint64 lineCount = 0;
  qint64 words = 0;
  qint64 skipped = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if ((i & 0xFFF) == 0 && !report(i, 1)) {
      result.cancelled = true;
      result.why = QStringLiteral("The import was cancelled.");
      return false;
    }
    const LogLine l = parseLogLine(format, lines[i]);
    if (l.kind != LogLine::Kind::Said ||
        (!m_ownNick.isEmpty() && l.nick.compare(m_ownNick, Qt::CaseInsensitive) == 0)) {
      if (!lines[i].trimmed().isEmpty()) ++skipped;
      continue;
    }
    const qint64 n = learnText(learned, replaceNicks(Working(l.text), nickRuns));
    if (n > 0) {
      ++lineCount;
      words += n;
    }
  }
  if (into.isEmpty())
    into = std::move(learned);
  else
    mergeChain(into, learned);
  result.lines += lineCount;
  result.words += words;
  result.skipped += skipped;
  return true;
}
