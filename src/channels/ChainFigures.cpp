/*
 * Puts a channel's figures into the lines the operator reads, without changing the chain or the
 * channel. chainStatsText always gives four lines: size, file, counts and most linked words.
 * wordInspectText gives three lines about one word, or a single line when the chain does not have
 * it. Both print words through wordText, which is where the sentence mark and the summed rest get
 * their names.
 */
#include "channels/ChainFigures.h"

#include "ai/Chain.h"
#include "channels/ChainTableModel.h"
#include "channels/Channel.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

// How many of the most linked words /stats names, and how many successors
// and predecessors /inspect WORD names before it sums up the rest.
constexpr int TopWords = 10;
constexpr int TopLinks = 10;

QString number(qint64 n) { return QLocale::c().toString(n); }

// A word as the operator reads it: the sentence mark is named, not shown
// as a lone dot.
QString wordText(const Chain& chain, qint32 pos) {
  // Words are counted from position 1, which leaves 0 free for an entry that sums up several
  // words.
  if (pos == 0) return QStringLiteral("(others)");
  const QStringView word = chain.wordAt(pos);
  if (word == QLatin1String(".")) return QStringLiteral("(end)");
  return word.toString();
}

// Divisions round down, so 119 seconds reads "1 min ago". Hours run on to 47, and days begin at
// 172800 seconds with "2 days ago", so the plural always fits.
QString agoText(qint64 seconds) {
  if (seconds < 60) return QStringLiteral("just now");
  if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" min ago");
  if (seconds < 2 * 86400) return QString::number(seconds / 3600) + QStringLiteral(" h ago");
  return QString::number(seconds / 86400) + QStringLiteral(" days ago");
}

QString sizeLine(const Chain& chain) {
  const qint64 words = chain.wordCount();
  const qint64 links = chain.linkCount();
  // An empty chain would divide by zero, so it shows "0"; 10 words with 25 links show "2.5".
  const QString perWord = words ? QString::number(double(links) / double(words), 'f', 1) : QStringLiteral("0");
  return QStringLiteral("%1 words, %2 links (%3 per word), %4 in memory")
      .arg(number(words), number(links), perWord, sizeText(qint64(chain.memoryBytes())));
}

QString fileLine(const Channel& chan, qint64 fileBytes, const QDateTime& now) {
  QString line = fileBytes < 0 ? QStringLiteral("No file yet")
                               : QStringLiteral("File: ") + sizeText(fileBytes) + QStringLiteral(" on disk");
  if (!chan.chainSavedAt.isValid()) return line + QStringLiteral(", never saved");
  // A save time later than now, as after the clock was set back, counts as zero seconds and reads
  // "just now".
  const qint64 ago = qMax<qint64>(0, chan.chainSavedAt.secsTo(now));
  return line + QStringLiteral(", last saved ") + chan.chainSavedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
         QStringLiteral(" (") + agoText(ago) + QStringLiteral(")");
}

// day is a Julian day number, and it picks the "today" figures. The rate uses the totals: 8
// replies to 200 lines heard give "4.0", and with nothing heard it is "0" rather than a division
// by zero.
QString countsLine(const ChannelCounts& counts, qint64 day) {
  const ChannelCounts::Figures heard = counts.heardOn(day);
  const ChannelCounts::Figures learned = counts.learnedOn(day);
  const ChannelCounts::Figures replied = counts.repliedOn(day);
  const QString rate =
      heard.total ? QString::number(100.0 * double(replied.total) / double(heard.total), 'f', 1) : QStringLiteral("0");
  return QStringLiteral(
             "Since the start: %1 lines heard, %2 learned, %3 replies (%4 % of lines); today: %5 heard, "
             "%6 learned, %7 replies")
      .arg(number(heard.total), number(learned.total), number(replied.total), rate, number(heard.today),
           number(learned.today), number(replied.today));
}

QString topWordsLine(const Chain& chain) {
  std::vector<qint32> positions;
  positions.reserve(std::size_t(chain.wordCount()));
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    // A word only ever said last links nowhere: no figure to show.
    if (chain.wordAt(pos) != QLatin1String(".") && chain.links(pos).size() > 0) positions.push_back(pos);
  }
  // Equal link counts fall back to the lower position, so the order is fixed and the same chain
  // gives the same line each time.
  const auto more = [&chain](qint32 a, qint32 b) {
    const qint32 la = chain.links(a).size();
    const qint32 lb = chain.links(b).size();
    return la != lb ? la > lb : a < b;
  };
  // The sort below needs a middle inside the vector: with 3 candidates n is 3, not 10. Only these
  // first n places end up in order, which spares sorting a big chain whole.
  const std::size_t n = std::min<std::size_t>(TopWords, positions.size());
  std::partial_sort(positions.begin(), positions.begin() + qsizetype(n), positions.end(), more);
  QStringList words;
  for (std::size_t i = 0; i < n; ++i) {
    const qint32 pos = positions[i];
    words << wordText(chain, pos) + QStringLiteral(" (") + number(chain.links(pos).size()) + QLatin1Char(')');
  }
  return QStringLiteral("Most linked: ") +
         (words.isEmpty() ? QStringLiteral("none yet") : words.join(QStringLiteral(", ")));
}

// Percentages are of the sum of the entries passed in: counts 3 and 1 give 75.0 and 25.0. A caller
// that cuts its list must add the rest as an entry, or the shares come out too high.
QString sharesText(const Chain& chain, const std::vector<SuccessorShare>& shares) {
  qint64 all = 0;
  for (const SuccessorShare& s : shares) all += s.count;
  QStringList parts;
  for (const SuccessorShare& s : shares) {
    const double share = all ? 100.0 * double(s.count) / double(all) : 0.0;
    // Both values go in with one arg call, so a word that itself holds "%2" is printed as it is.
    // Chained calls would fill it in.
    parts << QStringLiteral("%1 %2 %").arg(wordText(chain, s.pos), QString::number(share, 'f', 1));
  }
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

}  // namespace

// Units are decimal, so 1500 bytes read "1.5 kB". The unit is chosen before rounding: 999999 bytes
// read "1000.0 kB".
QString sizeText(qint64 bytes) {
  if (bytes >= 1000000000) return QString::number(double(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
  if (bytes >= 1000000) return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
  if (bytes >= 1000) return QString::number(double(bytes) / 1e3, 'f', 1) + QStringLiteral(" kB");
  return QString::number(bytes) + QStringLiteral(" bytes");
}

QStringList chainStatsText(const Channel& chan, qint64 fileBytes, const QDateTime& now) {
  const QString where =
      chan.name.isEmpty() ? QStringLiteral("This chain") : QStringLiteral("The chain of ") + chan.name;
  return {where + QStringLiteral(": ") + sizeLine(chan.chain), fileLine(chan, fileBytes, now),
          countsLine(chan.counts, now.date().toJulianDay()), topWordsLine(chan.chain)};
}

QStringList wordInspectText(const Chain& chain, const QString& word, const QString& where) {
  const qint32 pos = chain.find(word);
  if (pos < 1) return {QStringLiteral("\"%1\" is not in %2.").arg(word, where)};
  const qint32 links = chain.links(pos).size();
  // The list shown is limited to TopLinks, so the number of different successors comes from a
  // separate call with -1 as the limit.
  const std::size_t distinct = successorShares(chain, pos, -1).size();
  const std::vector<SuccessorShare> next = successorShares(chain, pos, TopLinks);
  std::vector<SuccessorShare> before = predecessorsOf(chain, pos);
  if (before.size() > std::size_t(TopLinks)) {
    SuccessorShare rest;
    // The tail is summed before resize drops it: of 13 predecessors, entries 10 to 12 become one,
    // and the list ends with 11.
    for (std::size_t i = TopLinks; i < before.size(); ++i) rest.count += before[i].count;
    before.resize(TopLinks);
    before.push_back(rest);
  }
  return {
      QStringLiteral("\"%1\" in %2: %3 links to %4 words").arg(word, where, number(links), number(qint64(distinct))),
      QStringLiteral("Followed by: ") + sharesText(chain, next),
      QStringLiteral("Follows: ") + sharesText(chain, before)};
}
