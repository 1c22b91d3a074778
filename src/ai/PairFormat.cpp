/*
 * Turns the words noted beside a chain's links into text and back. The writer goes through the
 * chain's words by position and puts out one comma list per word, then the sentence hashes and a
 * closing mark. The reader takes the same order and holds every count against the chain it is
 * given, because an entry has no meaning but its place: the k-th number of a line belongs to the
 * k-th link of that word. Both tell failure by their return value, with the reason in why when the
 * caller wants it.
 */
#include "ai/PairFormat.h"

#include <QFile>
#include <QIODevice>

#include <new>

const char* const pairFileVersionLine = "zibbet pairs 1";

QString pairFilePath(const QString& chainPath) { return chainPath + QStringLiteral(".pairs"); }

bool writePairFile(QIODevice& out, const Chain& chain, const Pairs& pairs, QString* why,
                   const ChainProgress& progress) {
  const auto fail = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  constexpr qsizetype Piece = qsizetype(1) << 20;
  QByteArray buffer;
  // The buffer is looked at only after a whole line, so it can pass Piece by the length of that
  // line.
  buffer.reserve(Piece + 4096);
  // A short write counts as a failure. Emptying with resize(0) keeps the reserved room for the
  // next piece.
  const auto flush = [&]() {
    if (buffer.isEmpty()) return true;
    if (out.write(buffer) != buffer.size()) return false;
    buffer.resize(0);
    return true;
  };
  const qint32 count = chain.wordCount();
  buffer.append(pairFileVersionLine).append('\n');
  buffer.append(QByteArray::number(count)).append(' ').append(QByteArray::number(chain.linkCount()));
  buffer.append(' ').append(QByteArray::number(pairs.sentenceCount())).append('\n');
  if (progress && !progress(0, count)) return fail(chainCancelledText());
  char digits[16];
  for (qint32 pos = 1; pos <= count; ++pos) {
    const qint32 links = chain.links(pos).size();
    for (qint32 k = 0; k < links; ++k) {
      const qint32 w = pairs.next(pos, k);
      // The common "0," without a conversion.
      if (!w) {
        buffer.append("0,", 2);
        continue;
      }
      int n = 0;
      // Digits come out last first, so 305 is stored as 5, 0, 3 and then copied backwards. A
      // qint32 has at most ten, which digits holds.
      for (quint32 v = quint32(w); v; v /= 10) digits[n++] = char('0' + v % 10);
      while (n) buffer.append(digits[--n]);
      buffer.append(',');
    }
    buffer.append('\n');
    if (buffer.size() >= Piece) {
      if (!flush()) return fail(out.errorString());
      if (progress && !progress(pos, count)) return fail(chainCancelledText());
    }
  }
  // The slots are a hash table in which 0 means empty, so the hashes come out in slot order.
  for (const quint64 h : pairs.sentenceSlots()) {
    if (!h) continue;
    buffer.append(QByteArray::number(h, 16)).append('\n');
    if (buffer.size() >= Piece && !flush()) return fail(out.errorString());
  }
  // Lets the reader tell a whole file from one that ends early at a line's end.
  buffer.append("end\n");
  if (!flush()) return fail(out.errorString());
  if (progress && !progress(count, count)) return fail(chainCancelledText());
  return true;
}

namespace {

// The line without its LF (and a CR before it); false at the end of the file.
bool nextLine(QFile& in, QByteArray& line) {
  // A last line without its LF counts as cut off, even when its text is complete.
  if (in.atEnd()) return false;
  line = in.readLine();
  if (!line.endsWith('\n')) return false;
  line.chop(1);
  if (line.endsWith('\r')) line.chop(1);
  return true;
}

}  // namespace

std::optional<Pairs> readPairFile(QFile& in, const Chain& chain, qint64 memoryLimit, QString* why) {
  const auto refuse = [why](const QString& reason) -> std::optional<Pairs> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (in.isSequential()) return refuse(QStringLiteral("it is not a regular file"));
  const QString cut = QStringLiteral("it is cut short");
  try {
    // A number a link, and the reverse index a walk may build, at most.
    const qint64 size = in.size();
    // The smallest entry, "0,", takes two bytes here and four in memory. Dividing the limit keeps
    // the first comparison from overflowing.
    if (size > memoryLimit / 3 || chain.linkCount() * 12 > memoryLimit)
      return refuse(QStringLiteral("there is not enough memory for it"));
    QByteArray line;
    if (!nextLine(in, line) || line != pairFileVersionLine)
      return refuse(QStringLiteral("its first line is not \"%1\"").arg(QLatin1String(pairFileVersionLine)));
    if (!nextLine(in, line)) return refuse(cut);
    const QList<QByteArray> counts = line.split(' ');
    bool okWords = false;
    bool okLinks = false;
    bool okLines = false;
    const qint64 words = counts.value(0).toLongLong(&okWords);
    const qint64 links = counts.value(1).toLongLong(&okLinks);
    const qint64 lines = counts.value(2).toLongLong(&okLines);
    // value() gives an empty array past the end, whose conversion fails, so a short line ends here
    // too.
    if (counts.size() != 3 || !okWords || !okLinks || !okLines || lines < 0)
      return refuse(QStringLiteral("its counts line is not three numbers"));
    if (words != chain.wordCount() || links != chain.linkCount())
      return refuse(QStringLiteral("it was written for another chain (%1 words and %2 links, not %3 and %4)")
                        .arg(words)
                        .arg(links)
                        .arg(chain.wordCount())
                        .arg(chain.linkCount()));
    Pairs pairs;
    RawArray<LinkList>& next = pairs.nextLists();
    next.reserve(std::size_t(words));
    for (qint32 pos = 1; pos <= words; ++pos) {
      if (!nextLine(in, line)) return refuse(cut);
      const qint32 expected = chain.links(pos).size();
      LinkList list;
      list.reserve(expected);
      const char* p = line.constData();
      const char* const end = p + line.size();
      while (p < end) {
        // Digits are taken only while v is within words, so v stays below ten times words plus
        // ten, however long the run of digits.
        qint64 v = 0;
        const char* const start = p;
        while (p < end && *p >= '0' && *p <= '9' && v <= words) v = v * 10 + (*p++ - '0');
        // Each number needs its own comma, the last one too; an empty entry is refused.
        if (p == start || p == end || *p != ',')
          return refuse(QStringLiteral("line %1 holds something other than numbers and commas").arg(pos + 2));
        ++p;
        if (v > words)
          return refuse(QStringLiteral("line %1 names a word beyond the chain's %2").arg(pos + 2).arg(words));
        if (list.size() == expected)
          return refuse(QStringLiteral("line %1 has more pairs than its word has links").arg(pos + 2));
        list.push_back(qint32(v));
      }
      if (list.size() != expected)
        return refuse(QStringLiteral("line %1 has fewer pairs than its word has links").arg(pos + 2));
      next.push_back(std::move(list));
    }
    // No room is reserved for the stated count: one that is too high just runs out of lines.
    for (qint64 i = 0; i < lines; ++i) {
      if (!nextLine(in, line)) return refuse(cut);
      bool ok = false;
      const quint64 h = line.toULongLong(&ok, 16);
      if (!ok || !h) return refuse(QStringLiteral("a sentence's hash is not a number"));
      pairs.addSentence(h);
    }
    if (!nextLine(in, line) || line != "end") return refuse(cut);
    // The lists went in through nextLists(), past the running totals, which must be made up here.
    pairs.recount();
    return pairs;
  } catch (const std::bad_alloc&) {
    return refuse(QStringLiteral("there was not enough memory for it"));
  }
}
