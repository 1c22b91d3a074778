#include "ai/LogImport.h"

#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Pairs.h"
#include "ai/Placeholders.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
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

// Cuts a log into batches of whole lines, reading it a piece at a time:
// each batch holds one or more lines, each ended by its LF (the last line of
// the log may have none), and none longer than the cap. A longer line is
// counted and left out as it is read, so no more than the cap of it is ever
// held however long it runs.
class LineBatches {
 public:
  enum class Next { Batch, End, ReadFailed, NotText };

  // Reads in from where it stands, length bytes at most.
  LineBatches(QIODevice& in, qint64 length, const LogReading& reading)
      : m_in(in),
        m_length(length),
        m_piece(std::max<qsizetype>(1, reading.pieceBytes)),
        m_cap(std::max<qsizetype>(0, reading.maxLineBytes)) {
    // An unfinished line of up to the cap and a CR, and a piece after it
    // (or the whole log, when that is less).
    m_buffer.resize(m_cap + 1 + qsizetype(std::clamp<qint64>(length, 0, m_piece)));
  }

  // The next batch, valid until the next call; or why there is none.
  Next next(QByteArrayView* batch) {
    for (;;) {
      const char* const b = m_buffer.constData();
      if (m_skipping) {
        const void* lf = std::memchr(b + m_from, '\n', std::size_t(m_held - m_from));
        m_from = lf ? static_cast<const char*>(lf) - b + 1 : m_held;
        m_skipping = !lf;
      }
      qsizetype at = m_from;
      while (!m_skipping && at < m_held) {
        const char* lf = static_cast<const char*>(std::memchr(b + at, '\n', std::size_t(m_held - at)));
        const qsizetype end = lf ? lf - b : m_held;
        qsizetype length = end - at;
        if (!lf && !m_atEnd) {
          // It may go on in the next piece, and a CR at its end may be the
          // start of its line end.
          if (length <= m_cap + 1) break;
        } else if (length > 0 && b[end - 1] == '\r') {
          --length;
        }
        if (length > m_cap) {
          // The lines before it go first, so that it is counted once.
          if (at > m_from) break;
          ++m_longLines;
          m_from = at = lf ? end + 1 : m_held;
          m_skipping = !lf && !m_atEnd;
          continue;
        }
        at = lf ? end + 1 : m_held;
      }
      if (at > m_from) {
        *batch = QByteArrayView(b + m_from, at - m_from);
        m_batchOffset = m_base + m_from;
        m_from = at;
        return Next::Batch;
      }
      if (m_atEnd) return Next::End;
      // What is left is an unfinished line within the cap, or nothing.
      if (m_from > 0) {
        std::memmove(m_buffer.data(), b + m_from, std::size_t(m_held - m_from));
        m_held -= m_from;
        m_base += m_from;
        m_from = 0;
      }
      const qint64 want = std::min<qint64>(m_piece, m_length - m_read);
      const qint64 n = want > 0 ? m_in.read(m_buffer.data() + m_held, want) : 0;
      if (n < 0) return Next::ReadFailed;
      // No chat log holds a NUL; a file that does is something else (or
      // UTF-16) and would teach the chain nothing but noise.
      if (std::memchr(m_buffer.constData() + m_held, '\0', std::size_t(n))) return Next::NotText;
      m_held += qsizetype(n);
      m_read += n;
      if (n == 0 || m_read >= m_length) m_atEnd = true;
    }
  }

  // Where the last batch began in the log.
  qint64 batchOffset() const { return m_batchOffset; }
  // The bytes read so far.
  qint64 read() const { return m_read; }
  qint64 longLines() const { return m_longLines; }

 private:
  QIODevice& m_in;
  const qint64 m_length;
  const qsizetype m_piece;
  const qsizetype m_cap;
  QByteArray m_buffer;
  qsizetype m_from = 0;  // the first byte not yet handed on
  qsizetype m_held = 0;  // the bytes in the buffer
  qint64 m_base = 0;     // where the buffer's first byte lies in the log
  qint64 m_read = 0;
  qint64 m_batchOffset = 0;
  qint64 m_longLines = 0;
  bool m_skipping = false;  // within a long line's rest
  bool m_atEnd = false;
};

// Decodes batches of a log's lines into a buffer kept for the next batch.
// No character of valid UTF-8 spans a line end, so a log is valid UTF-8 when
// each of its batches is.
class BatchDecoder {
 public:
  // False when UTF-8 met bytes that are not.
  bool decode(QByteArrayView bytes, bool latin1, QString& text) {
    QStringDecoder& d = latin1 ? m_latin1 : m_utf8;
    text.resize(d.requiredSpace(bytes.size()));
    const QChar* end = d.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    const bool ok = !d.hasError();
    d.resetState();
    return ok;
  }

 private:
  // The log's own byte order mark is taken off by hand: each batch would
  // lose one here.
  QStringDecoder m_utf8{QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
  QStringDecoder m_latin1{QStringDecoder::Latin1, QStringDecoder::Flag::Stateless};
};

enum class PassEnd { Done, Stopped, ReadFailed, NotText, NotUtf8 };

struct Pass {
  PassEnd end = PassEnd::Done;
  qint64 read = 0;
  qint64 longLines = 0;
};

// Hands each line of in's first length bytes (without its line end) to
// eachLine, decoded as latin1 says, with about where in the log it begins;
// onBatch hears where each batch begins. Either returning false stops the
// pass. With checkUtf8, bytes that are not UTF-8 end it too.
template <class EachLine, class OnBatch>
Pass ReadLines(QIODevice& in, qint64 length, const LogReading& reading, bool latin1, bool checkUtf8,
               EachLine&& eachLine, OnBatch&& onBatch) {
  Pass pass;
  if (!in.seek(0)) {
    pass.end = PassEnd::ReadFailed;
    return pass;
  }
  LineBatches batches(in, length, reading);
  BatchDecoder decoder;
  QString text;
  QByteArrayView batch;
  for (;;) {
    const LineBatches::Next next = batches.next(&batch);
    pass.read = batches.read();
    pass.longLines = batches.longLines();
    if (next == LineBatches::Next::End) return pass;
    if (next != LineBatches::Next::Batch) {
      pass.end = next == LineBatches::Next::NotText ? PassEnd::NotText : PassEnd::ReadFailed;
      return pass;
    }
    if (!onBatch(batches.batchOffset())) {
      pass.end = PassEnd::Stopped;
      return pass;
    }
    if (!latin1 && batches.batchOffset() == 0 && batch.startsWith("\xef\xbb\xbf")) batch = batch.sliced(3);
    if (!decoder.decode(batch, latin1, text) && checkUtf8) {
      pass.end = PassEnd::NotUtf8;
      return pass;
    }
    const QStringView all(text);
    // Characters to bytes, near enough for telling progress.
    const double bytesPerChar = double(batch.size()) / double(qMax<qsizetype>(1, all.size()));
    for (qsizetype at = 0; at < all.size();) {
      qsizetype end = all.indexOf(QLatin1Char('\n'), at);
      if (end < 0) end = all.size();
      QStringView line = all.sliced(at, end - at);
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      const qint64 offset = batches.batchOffset() + qint64(double(at) * bytesPerChar);
      at = end + 1;
      if (!eachLine(line, offset)) {
        pass.end = PassEnd::Stopped;
        return pass;
      }
    }
  }
}

QString LongLinesNote(const QString& label, qint64 count, qsizetype cap) {
  return count == 1 ? QStringLiteral("%1: 1 line longer than %2 bytes was skipped.").arg(label).arg(cap)
                    : QStringLiteral("%1: %2 lines longer than %3 bytes were skipped.").arg(label).arg(count).arg(cap);
}

// The head a log's format is judged by: its first lines that are not blank,
// as many as both bounds allow, whatever the pieces it is read in.
constexpr qsizetype SampleLines = 200;
constexpr qsizetype SampleChars = qsizetype(1) << 20;

QString NoMemoryText() { return QStringLiteral("there was not enough memory"); }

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

void mergeChain(Chain& into, const Chain& from, Pairs* intoPairs, const Pairs* fromPairs) {
  ChainMerger merger(from, fromPairs);
  while (!merger.step(into, std::numeric_limits<qint32>::max(), intoPairs)) {
  }
}

ChainMerger::ChainMerger(const Chain& from, const Pairs* fromPairs)
    : m_from(from), m_fromPairs(fromPairs), m_map(std::size_t(from.wordCount()) + 1, 0) {}

bool ChainMerger::done() const { return m_next > 2 * qint64(m_from.wordCount()); }

bool ChainMerger::step(Chain& into, qint32 budget, Pairs* intoPairs) {
  const qint64 n = m_from.wordCount();
  const qint64 end = qMin(2 * n + 1, m_next + qMax<qint64>(1, budget));
  const Pairs* fromPairs = intoPairs ? m_fromPairs : nullptr;
  // A small chain taking in a big one grows once, not in many steps that
  // each move every word so far.
  if (m_next == 1 && into.wordCount() < n) into.reserve(qint32(qMin<qint64>(into.wordCount() + n, INT32_MAX)));
  if (m_next == 1 && fromPairs) intoPairs->addSentencesOf(*fromPairs);
  // Words first, all of them, so every link finds its successor mapped.
  for (; m_next <= n && m_next < end; ++m_next)
    m_map[std::size_t(m_next)] = into.findOrAppend(m_from.wordAt(qint32(m_next)));
  for (; m_next > n && m_next < end; ++m_next) {
    const qint32 p = qint32(m_next - n);
    const qint32 to = m_map[std::size_t(p)];
    const LinkList& links = m_from.links(p);
    for (qint32 k = 0; k < links.size(); ++k) {
      const qint32 link = links[k];
      if (link < 1 || link > n) continue;
      const qint32 target = m_map[std::size_t(link)];
      into.addLink(to, target);
      if (!intoPairs) continue;
      // The link's pair comes along, its word renumbered as the words were.
      const qint32 index = into.links(to).size() - 1;
      intoPairs->linked(to, index, target);
      const qint32 noted = fromPairs ? fromPairs->next(p, k) : 0;
      if (noted >= 1 && noted <= n) intoPairs->setNext(to, index, m_map[std::size_t(noted)]);
    }
  }
  return done();
}

LogImporter::LogImporter(QString ownNick, LogReading reading) : m_ownNick(std::move(ownNick)), m_reading(reading) {}

LogImporter::Result LogImporter::importBytes(Chain& chain, const QByteArray& bytes, const QString& name,
                                             const Progress& progress, Pairs* pairs) {
  Result result;
  try {
    result.firstName = BaseName(name);
    QBuffer in;
    in.setData(bytes);
    if (!in.open(QIODevice::ReadOnly)) {
      result.why = QStringLiteral("%1: %2").arg(name, in.errorString());
      return result;
    }
    Chain learned;
    Pairs learnedPairs;
    if (!teach(learned, pairs ? &learnedPairs : nullptr, in, name, result, 0, bytes.size(), bytes.size(), progress))
      return result;
    result.ok = finish(chain, pairs, std::move(learned), std::move(learnedPairs), result, bytes.size(), progress);
  } catch (const std::bad_alloc&) {
    result = Result();
    result.why = QStringLiteral("%1: %2").arg(name, NoMemoryText());
  }
  return result;
}

LogImporter::Result LogImporter::importFiles(Chain& chain, const QStringList& paths, const Progress& progress,
                                             Pairs* pairs) {
  Result result;
  QString current;
  try {
    qint64 total = 0;
    for (const QString& p : paths) total += QFileInfo(p).size();
    qint64 done = 0;
    Chain learned;
    Pairs learnedPairs;
    for (const QString& path : paths) {
      current = path;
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
      const qint64 size = file.size();
      if (result.formats.isEmpty()) result.firstName = BaseName(info.fileName());
      if (!teach(learned, pairs ? &learnedPairs : nullptr, file, path, result, done, size, qMax(total, done + size),
                 progress))
        return result;
      done += size;
    }
    current.clear();
    result.ok = finish(chain, pairs, std::move(learned), std::move(learnedPairs), result, qMax(total, done), progress);
  } catch (const std::bad_alloc&) {
    result = Result();
    result.why = current.isEmpty() ? NoMemoryText() : QStringLiteral("%1: %2").arg(current, NoMemoryText());
  }
  return result;
}

bool LogImporter::finish(Chain& into, Pairs* intoPairs, Chain&& learned, Pairs&& learnedPairs, Result& result,
                         qint64 total, const Progress& progress) {
  if (into.isEmpty()) {
    into = std::move(learned);
    if (intoPairs) *intoPairs = std::move(learnedPairs);
  } else {
    try {
      mergeChain(into, learned, intoPairs, &learnedPairs);
    } catch (const std::bad_alloc&) {
      result.why = QStringLiteral("%1 to add what the logs taught to the chain").arg(NoMemoryText());
      return false;
    }
  }
  // The merge cannot be undone halfway, so the last call only tells.
  if (progress) progress(total, total);
  return true;
}

bool LogImporter::teach(Chain& learned, Pairs* learnedPairs, QIODevice& in, const QString& label, Result& result,
                        qint64 doneBefore, qint64 fileBytes, qint64 total, const Progress& progress) {
  // Never backwards, even when the nicks are read again as Latin-1.
  qint64 told = doneBefore;
  auto report = [&](double part) {
    if (!progress) return true;
    told = qMax(told, doneBefore + qint64(part * double(fileBytes)));
    return progress(told, total);
  };
  auto cancelled = [&result] {
    result.cancelled = true;
    result.why = QStringLiteral("The import was cancelled.");
    return false;
  };
  auto failed = [&](PassEnd end) {
    if (end == PassEnd::Stopped) return cancelled();
    result.why =
        QStringLiteral("%1: %2").arg(label, end == PassEnd::NotText      ? QStringLiteral("not a text file")
                                            : in.errorString().isEmpty() ? QStringLiteral("the file could not be read")
                                                                         : in.errorString());
    return false;
  };
  const double size = double(qMax<qint64>(1, fileBytes));
  const bool firstFile = result.formats.isEmpty();
  const QString fileName = result.firstName;

  // The first pass, the cheap one (a tenth of the file's share): the format
  // the head shows, then every nick the log shows, as the placeholder pass
  // looks them up. Bytes that are not UTF-8 start it again as Latin-1.
  bool latin1 = false;
  LogFormat format = LogFormat::Plain;
  NickRuns nickRuns;
  QString nickBuffer;
  Pass survey;
  for (;;) {
    QStringList sample;
    qsizetype sampleChars = 0;
    // Mostly a piece, but a head of blank or long lines may run far: it
    // can be cancelled as the rest can.
    bool full = false;
    const Pass head = ReadLines(
        in, fileBytes, m_reading, latin1, !latin1,
        [&](QStringView line, qint64) {
          if (line.trimmed().isEmpty()) return true;
          sample.append(line.toString());
          sampleChars += line.size();
          full = sample.size() >= SampleLines || sampleChars >= SampleChars;
          return !full;
        },
        [&](qint64) { return report(0); });
    if (head.end == PassEnd::Stopped && !full) return cancelled();
    if (head.end == PassEnd::NotUtf8) {
      latin1 = true;
      continue;
    }
    if (head.end != PassEnd::Done && head.end != PassEnd::Stopped) return failed(head.end);
    format = detectLogFormat(sample);
    sample.clear();

    nickRuns.clear();
    // Our own nick is a member's to the channel, named or not in the log.
    if (!m_ownNick.isEmpty()) AddNick(nickRuns, nickBuffer, m_ownNick);
    result.firstName = fileName;
    bool named =
        firstFile && (result.firstName.startsWith(QLatin1Char('#')) || result.firstName.startsWith(QLatin1Char('&')));
    qint64 count = 0;
    survey = ReadLines(
        in, fileBytes, m_reading, latin1, !latin1,
        [&](QStringView line, qint64 at) {
          if ((++count & 0xFFF) == 0 && !report(0.1 * double(at) / size)) return false;
          const LogLine l = parseLogLine(format, line);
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
          return true;
        },
        [&](qint64 at) { return report(0.1 * double(at) / size); });
    if (survey.end == PassEnd::NotUtf8) {
      latin1 = true;
      continue;
    }
    if (survey.end != PassEnd::Done) return failed(survey.end);
    // A log kept under a network's name ("net.#chan", "net-#chan") names
    // its channel after the network.
    if (firstFile && !named) {
      const qsizetype hash = result.firstName.indexOf(QLatin1Char('#'));
      if (hash > 0) result.firstName = result.firstName.mid(hash);
    }
    break;
  }
  result.formats.append(format);

  // The second pass learns the lines, only as far as the first went: a log
  // that grew in between keeps the size it had.
  qint64 lineCount = 0;
  qint64 words = 0;
  qint64 skipped = 0;
  qint64 count = 0;
  const double length = double(qMax<qint64>(1, survey.read));
  QString work;
  const Pass learn = ReadLines(
      in, survey.read, m_reading, latin1, false,
      [&](QStringView line, qint64 at) {
        if ((++count & 0xFFF) == 0 && !report(0.1 + 0.9 * double(at) / length)) return false;
        const LogLine l = parseLogLine(format, line);
        if (l.kind == LogLine::Kind::Said &&
            (m_ownNick.isEmpty() || l.nick.compare(m_ownNick, Qt::CaseInsensitive) != 0)) {
          Working(work, l.text);
          const qint64 n = learnText(learned, replaceNicks(work, nickRuns), learnedPairs);
          if (n > 0) {
            ++lineCount;
            words += n;
          }
        } else if (!line.trimmed().isEmpty()) {
          ++skipped;
        }
        return true;
      },
      [&](qint64 at) { return report(0.1 + 0.9 * double(at) / length); });
  if (learn.end != PassEnd::Done) return failed(learn.end);
  result.lines += lineCount;
  result.words += words;
  result.skipped += skipped;
  if (survey.longLines > 0) {
    result.longLines += survey.longLines;
    result.notes.append(LongLinesNote(label, survey.longLines, m_reading.maxLineBytes));
  }
  return true;
}
