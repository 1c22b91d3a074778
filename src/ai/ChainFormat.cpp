#include "ai/ChainFormat.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace {

// "00" to "99", for numbers written two digits at a time.
constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes value in decimal at out and returns the end.
char* putNumber(char* out, qint32 value) {
  quint32 v = quint32(value);
  if (value < 0) {
    *out++ = '-';
    v = 0u - v;
  }
  int n = 1;
  for (quint32 rest = v; rest >= 10; rest /= 10) ++n;
  char* const end = out + n;
  char* at = end;
  while (v >= 100) {
    const quint32 pair = (v % 100) * 2;
    v /= 100;
    *--at = DigitPairs[pair + 1];
    *--at = DigitPairs[pair];
  }
  if (v >= 10) {
    *--at = DigitPairs[v * 2 + 1];
    *--at = DigitPairs[v * 2];
  } else {
    *--at = char('0' + v);
  }
  return end;
}

// Writes one entry's line at out and returns its end; out has room for the
// word's UTF-8, two bytes and 12 per link.
char* putEntry(char* out, QStringView word, const LinkList& links, QStringEncoder& utf8) {
  const char16_t* units = word.utf16();
  const qsizetype size = word.size();
  char16_t high = 0;
  for (qsizetype i = 0; i < size; ++i) high |= units[i];
  if (high < 0x80) {
    for (qsizetype i = 0; i < size; ++i) out[i] = char(units[i]);
    out += size;
  } else {
    out = utf8.appendToBuffer(out, word);
  }
  *out++ = ',';
  for (const qint32 link : links) {
    out = putNumber(out, link);
    *out++ = ',';
  }
  *out++ = '\n';
  return out;
}

// Windows-1252 for 0x80..0x9f; the five codes it leaves open keep their
// ISO-8859-1 meaning, so no byte is lost.
constexpr char16_t Cp1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

QString fromCp1252(const char* data, qsizetype size) {
  QString out(size, Qt::Uninitialized);
  QChar* dst = out.data();
  for (qsizetype i = 0; i < size; ++i) {
    const uchar b = uchar(data[i]);
    dst[i] = QChar(b >= 0x80 && b < 0xa0 ? Cp1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

QString decode(const char* data, qsizetype size, bool utf8) {
  // An empty word is a null text, which takes no allocation.
  if (size == 0) return QString();
  return utf8 ? QString::fromUtf8(data, size) : fromCp1252(data, size);
}

QString quoted(const char* data, qsizetype size, bool utf8) {
  constexpr qsizetype shown = 20;
  QString text = decode(data, qMin(size, shown), utf8);
  if (size > shown) text += QStringLiteral("...");
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// Decodes one word after another into the same buffer: the chain copies
// each into its arena, so no word needs a string of its own.
class WordDecoder {
 public:
  explicit WordDecoder(bool utf8) : m_utf8(utf8) {}
  QStringView decode(const char* data, qsizetype size) {
    // Every byte gives at most one UTF-16 unit.
    if (m_buffer.size() < size) m_buffer.resize(size);
    QChar* out = m_buffer.data();
    if (m_utf8) return QStringView(out, m_decoder.appendToBuffer(out, QByteArrayView(data, size)) - out);
    for (qsizetype i = 0; i < size; ++i) {
      const uchar b = uchar(data[i]);
      out[i] = QChar(b >= 0x80 && b < 0xa0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return QStringView(out, size);
  }

 private:
  bool m_utf8;
  QStringDecoder m_decoder{QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
  QString m_buffer;
};

}  // namespace

QByteArray chainFileBytes(const QString& name, const Chain& chain) {
  QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  const qint32 count = chain.wordCount();
  qsizetype size = utf8.requiredSpace(name.size()) + 1;
  for (qint32 pos = 1; pos <= count; ++pos) {
    size += utf8.requiredSpace(chain.wordAt(pos).size()) + 2 + qsizetype(chain.links(pos).size()) * 12;
  }
  QByteArray out(size, Qt::Uninitialized);
  char* p = out.data();
  p = utf8.appendToBuffer(p, name);
  *p++ = '\n';
  for (qint32 pos = 1; pos <= count; ++pos) p = putEntry(p, chain.wordAt(pos), chain.links(pos), utf8);
  out.truncate(p - out.constData());
  return out;
}

namespace {

// What one pass over the bytes tells before anything is built.
struct Survey {
  qint64 lines = 0;  // line ends
  qint64 named = 0;  // lines whose word is not empty
  bool ascii = true;
  bool utf8 = true;

  void join(const Survey& piece) {
    lines += piece.lines;
    named += piece.named;
    ascii = ascii && piece.ascii;
    utf8 = utf8 && piece.utf8;
  }
};

// The bytes survey looks at for any top bit at once.
constexpr qint64 SurveyChunk = qint64(16) << 20;

// What a reader must know before it builds: how many entries, how many
// named ones, and whether the bytes are ASCII or valid UTF-8. Pieces of a
// file that each end at a line end can be surveyed one by one and joined:
// no character of valid UTF-8 spans a line end.
Survey survey(const char* begin, const char* end) {
  Survey s;
  const char* p = begin;
  // Validity is checked from one line end to another, which no character
  // of valid UTF-8 spans, and only where a byte has its top bit set.
  const char* checkedTo = begin;
  bool unchecked = false;
  for (const char* chunk = begin; chunk < end;) {
    const char* const chunkEnd = chunk + std::min<qint64>(SurveyChunk, end - chunk);
    quint64 high = 0;
    const char* q = chunk;
    for (; chunkEnd - q >= 32; q += 32) {
      quint64 w[4];
      std::memcpy(w, q, sizeof w);
      high |= w[0] | w[1] | w[2] | w[3];
    }
    for (; q < chunkEnd; ++q) high |= uchar(*q);
    if (high & 0x8080808080808080ull) {
      s.ascii = false;
      unchecked = true;
    }
    while (p < chunkEnd) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      if (!lf) {
        p = end;
        break;
      }
      ++s.lines;
      if (p != lf && *p != ',' && !(*p == '\r' && p + 1 == lf)) ++s.named;
      p = lf + 1;
    }
    if (unchecked && s.utf8) s.utf8 = QByteArrayView(checkedTo, p - checkedTo).isValidUtf8();
    checkedTo = p;
    if (p >= chunkEnd) unchecked = false;
    chunk = chunkEnd;
  }
  if (unchecked && s.utf8) s.utf8 = QByteArrayView(checkedTo, end - checkedTo).isValidUtf8();
  return s;
}

// Tells progress of the parse every Step bytes at most a few hundred times a
// file: done counts from base, each parsed byte weighing share.
class ParseProgress {
 public:
  // Offsets count bytes from the start of the data.
  ParseProgress(const ChainProgress& progress, qint64 size, qint64 base, double share)
      : m_progress(progress), m_base(base), m_share(share), m_total(size) {
    m_step = std::max<qint64>(qint64(1) << 20, size / 200);
    m_next = m_progress ? std::min<qint64>(m_step, size) : Never;
  }
  // False when asked to stop.
  bool reached(qint64 at) {
    if (!m_progress || at < m_next) return true;
    m_next = at + m_step;
    return m_progress(doneAt(at), m_total);
  }
  bool finished(qint64 end) { return !m_progress || m_progress(doneAt(end), m_total); }
  // Where the next report is due; never, without a listener.
  qint64 next() const { return m_next; }

 private:
  static constexpr qint64 Never = std::numeric_limits<qint64>::max();
  qint64 doneAt(qint64 at) const { return std::min(m_total, m_base + qint64(double(at) * m_share)); }

  const ChainProgress& m_progress;
  qint64 m_base;
  double m_share;
  qint64 m_total;
  qint64 m_step = 0;
  qint64 m_next;
};

// The bits 0x80 of the bytes of w that are no decimal digit.
inline quint64 nonDigits(quint64 w) {
  constexpr quint64 Low7 = 0x7f7f7f7f7f7f7f7full;
  const quint64 x = w & Low7;
  const quint64 above = x + 0x4646464646464646ull;           // top bit when x >= '9' + 1
  const quint64 below = (Low7 - x) + 0x3030303030303030ull;  // top bit when x < '0'
  return (above | below | w) & 0x8080808080808080ull;
}

// The number written by the n (1 to 8) digits at the start of w.
inline quint32 digitsValue(quint64 w, int n) {
  w = (w & 0x0f0f0f0f0f0f0f0full) << (8 * (8 - n));
  w = (w * 2561) >> 8;
  w = ((w & 0x00ff00ff00ff00ffull) * 6553601) >> 16;
  return quint32(((w & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32);
}

// How many "," lie between from and to, eight bytes at a time.
qint64 countCommas(const char* from, const char* to) {
  constexpr quint64 Low7 = 0x7f7f7f7f7f7f7f7full;
  qint64 n = 0;
  for (; to - from >= 8; from += 8) {
    quint64 w;
    std::memcpy(&w, from, sizeof w);
    const quint64 x = w ^ 0x2c2c2c2c2c2c2c2cull;
    // The top bit of each byte that was a ",", and of no other.
    n += qint64((((~(((x & Low7) + Low7) | x | Low7)) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; from < to; ++from) n += *from == ',';
  return n;
}

enum class ParseEnd { Done, Failed, Stopped };

// Builds a chain file's chain from its bytes, given piece by piece: each
// piece but the last ends just after a line end, and text after the last
// line end of the last piece is no line.
class Parser {
 public:
  Parser(ChainFile& file, const Survey& s, ParseProgress& progress, QString* why)
      : m_file(file), m_utf8(s.utf8), m_ascii(s.ascii), m_word(s.utf8), m_progress(progress), m_why(why) {
    Chain& chain = file.chain;
    // One entry per line after the name: reserved at once, the table never
    // grows (and never holds its old and new storage together) while it fills.
    chain.reserve(qint32(std::clamp<qint64>(s.lines - 1, 0, std::numeric_limits<qint32>::max())));
    chain.reserveIndex(qint32(std::clamp<qint64>(s.named, 0, std::numeric_limits<qint32>::max())));
    // Nothing is looked up while the words come in.
    chain.deferIndex();
  }
  // The lines of [begin, end), which starts offset bytes into the data.
  ParseEnd feed(const char* begin, const char* end, qint64 offset);
  // After the last piece, which ended offset bytes into the data.
  ParseEnd finish(qint64 offset);

 private:
  ChainFile& m_file;
  const bool m_utf8;
  const bool m_ascii;
  WordDecoder m_word;
  ParseProgress& m_progress;
  QString* m_why;
  bool m_haveName = false;
  qint64 m_lineNo = 0;
  // The first link out of range, and the greatest: the links to words past
  // the last are known only once the word count is.
  qint64 m_badLine = 0;
  qint64 m_badLink = 0;
  qint32 m_greatest = 0;
};

ParseEnd Parser::feed(const char* const begin, const char* const end, qint64 offset) {
  Chain& chain = m_file.chain;
  // The links of a line, handed to the chain in one piece, or in pieces of
  // Batch for a line so long that its links were counted first.
  constexpr qint32 Batch = 4096;
  qint32 links[Batch];
  const char* p = begin;
  for (;;) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    // Text after the last line end is no line.
    if (!lf) break;
    ++m_lineNo;
    const char* lineEnd = lf;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    if (!m_haveName) {
      m_file.name = decode(p, lineEnd - p, m_utf8);
      m_haveName = true;
      p = lf + 1;
      continue;
    }
    if (offset + (lf - begin) >= m_progress.next() && !m_progress.reached(offset + (lf - begin)))
      return ParseEnd::Stopped;
    const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(lineEnd - p)));
    if (!comma) {
      // A line without any "," is an entry with an empty word.
      chain.append(QStringView());
      p = lf + 1;
      continue;
    }
    bool plain = m_ascii;
    if (!plain) {
      quint32 high = 0;
      for (const char* q = p; q < comma; ++q) high |= uchar(*q);
      plain = high < 0x80;
    }
    const qint32 pos = plain ? chain.appendLatin1(p, comma - p) : chain.append(m_word.decode(p, comma - p));
    qint32 held = 0;
    if (lineEnd - comma > 2 * Batch)
      chain.reserveLinks(pos,
                         qint32(std::min<qint64>(countCommas(comma + 1, lineEnd), std::numeric_limits<qint32>::max())));
    const auto add = [&](qint32 link) {
      links[held++] = link;
      if (held == Batch) {
        chain.addLinks(pos, links, held);
        held = 0;
      }
    };
    // Fields are taken at their closing ","; text after the last one is
    // ignored, whatever it holds.
    const char* field = comma + 1;
    while (field < lineEnd) {
      // Up to eight digits and their "," at once, where eight bytes can be
      // read; the line end is no digit, so the "," lies within the line.
      if (end - field >= 8) {
        quint64 w;
        std::memcpy(&w, field, sizeof w);
        const quint64 stops = nonDigits(w);
        if (stops) {
          const int n = qCountTrailingZeroBits(stops) >> 3;
          if (n && field[n] == ',') {
            const quint32 value = digitsValue(w, n);
            if (value == 0 && !m_badLine) {
              m_badLine = m_lineNo;
              m_badLink = 0;
            }
            m_greatest = std::max(m_greatest, qint32(value));
            add(qint32(value));
            field += n + 1;
            continue;
          }
        }
      }
      const char* close = static_cast<const char*>(std::memchr(field, ',', size_t(lineEnd - field)));
      if (!close) break;
      qint64 value = 0;
      bool digits = close > field;
      for (const char* q = field; q < close; ++q) {
        const char ch = *q;
        if (ch < '0' || ch > '9') {
          digits = false;
          break;
        }
        if (value <= 0x7fffffff) value = value * 10 + (ch - '0');
      }
      if (!digits) {
        if (m_why) {
          *m_why = QStringLiteral("line %1 holds the link %2, which is not a number")
                       .arg(m_lineNo)
                       .arg(quoted(field, close - field, m_utf8));
        }
        return ParseEnd::Failed;
      }
      if ((value < 1 || value > 0x7fffffff) && !m_badLine) {
        m_badLine = m_lineNo;
        m_badLink = value;
      }
      const qint32 link = qint32(qMin<qint64>(value, 0x7fffffff));
      m_greatest = std::max(m_greatest, link);
      add(link);
      field = close + 1;
    }
    if (held) chain.addLinks(pos, links, held);
    p = lf + 1;
  }
  return ParseEnd::Done;
}

ParseEnd Parser::finish(qint64 offset) {
  Chain& chain = m_file.chain;
  chain.indexDeferred();
  const qint32 count = chain.wordCount();
  if (!m_badLine && m_greatest > count) {
    for (qint32 pos = 1; pos <= count && !m_badLine; ++pos) {
      for (const qint32 link : chain.links(pos)) {
        if (link > count) {
          m_badLine = pos + 1;
          m_badLink = link;
          break;
        }
      }
    }
  }
  if (m_badLine) {
    if (m_why) {
      *m_why = m_badLink > 0x7fffffff ? QStringLiteral("line %1 links to a word number beyond any file").arg(m_badLine)
                                      : QStringLiteral("line %1 links to word %2, but the file holds %3 words")
                                            .arg(m_badLine)
                                            .arg(m_badLink)
                                            .arg(count);
    }
    return ParseEnd::Failed;
  }
  return m_progress.finished(offset) ? ParseEnd::Done : ParseEnd::Stopped;
}

}  // namespace

std::optional<ChainFile> parseChainFile(const QByteArray& bytes, QString* why) {
  const char* const begin = bytes.constData();
  const char* const end = begin + bytes.size();
  ChainFile file;
  const ChainProgress none;
  ParseProgress progress(none, bytes.size(), 0, 1.0);
  Parser parser(file, survey(begin, end), progress, why);
  if (parser.feed(begin, end, 0) != ParseEnd::Done || parser.finish(bytes.size()) != ParseEnd::Done)
    return std::nullopt;
  return file;
}

namespace {

constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

// What one entry may cost beyond its text and links: its share of the word
// index (kept at most three quarters full and doubled when it grows, or a
// later copy's place in the list of copies) and the tables' room to grow.
constexpr qint64 IndexPerWord = 40;
// A long link list has an allocation of its own, with the heap's
// bookkeeping; the texts share one arena, which the file's size bounds. Kept
// generous, as the limit is a refusal and never a crash.
constexpr qint64 PerNamedWord = 64;

qint64 megabytes(qint64 bytes) { return (bytes + (1 << 20) - 1) >> 20; }

QString noRoom(qint64 needed, qint64 limit) {
  return QStringLiteral("its chain would need about %1 MB of memory, but only %2 MB can be had")
      .arg(megabytes(needed))
      .arg(megabytes(std::max<qint64>(limit, 0)));
}

// The number after key in a text such as /proc/meminfo, or -1.
qint64 fieldOf(const QByteArray& text, const QByteArray& key) {
  const qsizetype at = text.startsWith(key) ? 0 : text.indexOf("\n" + key);
  if (at < 0) return -1;
  const qsizetype from = at + (at ? 1 : 0) + key.size();
  const qsizetype end = text.indexOf('\n', from);
  bool ok = false;
  QByteArray value = text.mid(from, end < 0 ? -1 : end - from).trimmed();
  if (value.endsWith(" kB")) value.chop(3);
  const qint64 n = value.trimmed().toLongLong(&ok);
  return ok ? n : -1;
}

QByteArray readSmallFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.read(64 * 1024);
}

// What a process limit leaves once what it counts is taken off.
qint64 limitLeft(int resource, qint64 inUse) {
  rlimit rl{};
  if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return Unlimited;
  return qint64(rl.rlim_cur) - inUse;
}

// What the memory controller of our cgroup (v2) leaves, where there is one.
qint64 cgroupLeft() {
  const QByteArray self = readSmallFile(QStringLiteral("/proc/self/cgroup"));
  for (const QByteArray& line : self.split('\n')) {
    if (!line.startsWith("0::")) continue;
    const QString dir = QStringLiteral("/sys/fs/cgroup") + QString::fromUtf8(line.mid(3).trimmed());
    bool ok = false;
    const qint64 most = readSmallFile(dir + QStringLiteral("/memory.max")).trimmed().toLongLong(&ok);
    if (!ok) return Unlimited;  // "max", or no controller
    const qint64 now = readSmallFile(dir + QStringLiteral("/memory.current")).trimmed().toLongLong(&ok);
    return ok ? most - now : most;
  }
  return Unlimited;
}

#if defined(__SANITIZE_ADDRESS__)
#define ZIBBET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIBBET_ASAN 1
#endif
#endif

qint64 systemMemoryLimit() {
  qint64 limit = Unlimited;
  const qint64 availableKb = fieldOf(readSmallFile(QStringLiteral("/proc/meminfo")), "MemAvailable:");
  if (availableKb >= 0) limit = std::min(limit, availableKb * 1024);
  limit = std::min(limit, cgroupLeft());
  // /proc/self/statm: total, resident, shared, text, lib, data (pages).
  const QList<QByteArray> statm = readSmallFile(QStringLiteral("/proc/self/statm")).split(' ');
  const qint64 page = sysconf(_SC_PAGESIZE);
  const qint64 total = statm.size() > 5 ? statm[0].toLongLong() * page : 0;
  const qint64 data = statm.size() > 5 ? statm[5].toLongLong() * page : 0;
  limit = std::min({limit, limitLeft(RLIMIT_AS, total), limitLeft(RLIMIT_DATA, data)});
#ifdef ZIBBET_ASAN
  // The sanitizer's redzones, shadow and quarantine take about twice what
  // the program asked for, and it ends the program where an allocation fails.
  limit /= 3;
#endif
  return std::max<qint64>(limit, 0);
}

std::function<qint64()>& limitOverride() {
  static std::function<qint64()> limit;
  return limit;
}

}  // namespace

namespace {

qint64 footprint(qint64 size, const Survey& s) {
  // The bytes are held while they are read. Every byte of a word becomes at
  // most one UTF-16 unit (2 bytes), and every link, at least two bytes
  // ("1,"), becomes 4: neither takes more than twice its bytes.
  return 3 * size + s.lines * (qint64(Chain::entryBytes()) + IndexPerWord) + s.named * PerNamedWord;
}

}  // namespace

qint64 chainFileFootprint(const QByteArray& bytes) {
  return footprint(bytes.size(), survey(bytes.constData(), bytes.constData() + bytes.size()));
}

QString chainCancelledText() { return QStringLiteral("cancelled"); }

bool writeChainFile(QIODevice& out, const QString& name, const Chain& chain, QString* why,
                    const ChainProgress& progress) {
  const auto fail = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  // Pieces of about this many bytes go to the device at a time.
  constexpr qsizetype Piece = qsizetype(4) << 20;
  QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  const qint32 count = chain.wordCount();
  QByteArray buffer;
  const auto flush = [&]() {
    if (buffer.isEmpty()) return true;
    if (out.write(buffer) != buffer.size()) return false;
    buffer.resize(0);
    return true;
  };
  const auto room = [&](qsizetype more) {
    const qsizetype used = buffer.size();
    if (buffer.capacity() < used + more) buffer.reserve(std::max(used + more, Piece + Piece / 4));
    buffer.resize(used + more);
    return buffer.data() + used;
  };
  char* start = room(utf8.requiredSpace(name.size()) + 1);
  char* p = utf8.appendToBuffer(start, name);
  *p++ = '\n';
  buffer.truncate(p - buffer.constData());
  if (progress && !progress(0, count)) return fail(chainCancelledText());
  for (qint32 pos = 1; pos <= count; ++pos) {
    const QStringView word = chain.wordAt(pos);
    const LinkList& links = chain.links(pos);
    start = room(utf8.requiredSpace(word.size()) + 2 + qsizetype(links.size()) * 12);
    p = putEntry(start, word, links, utf8);
    buffer.truncate(p - buffer.constData());
    if (buffer.size() >= Piece) {
      if (!flush()) return fail(out.errorString());
      if (progress && !progress(pos, count)) return fail(chainCancelledText());
    }
  }
  if (!flush()) return fail(out.errorString());
  if (progress && !progress(count, count)) return fail(chainCancelledText());
  return true;
}

std::optional<ChainFile> readChainFile(QFile& in, qint64 memoryLimit, QString* why, const ChainProgress& progress) {
  const auto refuse = [why](const QString& reason) -> std::optional<ChainFile> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (in.isSequential()) return refuse(QStringLiteral("it is not a regular file"));
  try {
    // The chain takes at least three times the file (see chainFileFootprint),
    // so a file too big for that is refused unread.
    const qint64 from = in.pos();
    const qint64 size = std::max<qint64>(in.size() - from, 0);
    if (size > memoryLimit / 3) return refuse(noRoom(3 * size, memoryLimit));
    if (progress && !progress(0, size)) return refuse(chainCancelledText());
    // Read twice, a piece at a time, rather than held whole or mapped: a
    // mapped file that another program cuts short while it is read (a copy
    // over it) would end the program. The survey goes through the file once
    // (about a fifth of the time, so progress gives it that share), and the
    // parse once more.
    constexpr double SurveyShare = 0.2;
    bool readFailed = false;
    QByteArray buffer;
    const auto eachPiece = [&](const std::function<bool(const char*, const char*, qint64)>& take) {
      if (!in.seek(from)) {
        readFailed = true;
        return false;
      }
      constexpr qsizetype Piece = qsizetype(8) << 20;
      qint64 offset = 0;  // where the buffer's first byte lies in the data
      qsizetype held = 0;
      qint64 read = 0;
      for (;;) {
        // A line longer than the buffer (the sentence mark of a big chain
        // has one link per sentence) makes it grow until the line fits.
        if (buffer.size() < held + Piece) buffer.resize(std::max<qsizetype>(held + Piece, buffer.size() * 2));
        const qint64 n =
            read < size ? in.read(buffer.data() + held, std::min<qint64>(buffer.size() - held, size - read)) : 0;
        if (n < 0 || in.error() != QFileDevice::NoError) {
          readFailed = true;
          return false;
        }
        read += n;
        held += qsizetype(n);
        // A file that shrank while it was read ends where its bytes do.
        const bool last = n == 0 || read >= size;
        const char* const b = buffer.constData();
        const char* lf = last ? b + held : static_cast<const char*>(memrchr(b, '\n', size_t(held)));
        const qsizetype cut = lf ? qsizetype(lf - b) + (last ? 0 : 1) : 0;
        if ((cut > 0 || last) && !take(b, b + cut, offset)) return false;
        if (last) return true;
        if (cut > 0) {
          std::memmove(buffer.data(), b + cut, size_t(held - cut));
          held -= cut;
          offset += cut;
        }
      }
    };
    const auto readFailure = [&in] {
      return in.errorString().isEmpty() ? QStringLiteral("the file could not be read") : in.errorString();
    };
    Survey s;
    qint64 length = 0;
    bool stopped = false;
    const bool surveyed = eachPiece([&](const char* b, const char* e, qint64 offset) {
      s.join(survey(b, e));
      length = offset + (e - b);
      if (progress && !progress(qint64(double(length) * SurveyShare), size)) {
        stopped = true;
        return false;
      }
      return true;
    });
    if (stopped) return refuse(chainCancelledText());
    if (!surveyed) return refuse(readFailure());
    const qint64 needed = footprint(length, s);
    if (needed > memoryLimit) return refuse(noRoom(needed, memoryLimit));
    ChainFile file;
    ParseProgress parse(progress, size, qint64(double(size) * SurveyShare), 1.0 - SurveyShare);
    Parser parser(file, s, parse, why);
    ParseEnd result = ParseEnd::Done;
    qint64 parsed = 0;
    const bool done = eachPiece([&](const char* b, const char* e, qint64 offset) {
      // Only as far as the survey went: a file that grew in between keeps
      // the size it had.
      e = std::min(e, b + std::max<qint64>(length - offset, 0));
      result = parser.feed(b, e, offset);
      parsed = offset + (e - b);
      return result == ParseEnd::Done && parsed < length;
    });
    if (result == ParseEnd::Done && !done && readFailed) return refuse(readFailure());
    if (result == ParseEnd::Done) result = parser.finish(parsed);
    switch (result) {
      case ParseEnd::Done:
        return file;
      case ParseEnd::Stopped:
        return refuse(chainCancelledText());
      case ParseEnd::Failed:
        break;
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return refuse(QStringLiteral("there was not enough memory for its chain"));
  }
}

qint64 chainMemoryLimit() {
  const std::function<qint64()>& limit = limitOverride();
  return limit ? limit() : systemMemoryLimit();
}

void setChainMemoryLimit(std::function<qint64()> limit) { limitOverride() = std::move(limit); }
