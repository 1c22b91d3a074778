#include "ai/Learn.h"

#include "ai/Chain.h"

#include <QString>

#include <iterator>

namespace {

// Bits for the ASCII characters learning treats apart: the blank and LF that
// separate words, and the characters dropped from them (CR . , ? ! " and
// \x01).
constexpr quint64 bit(char16_t ch) { return quint64(1) << ch; }
constexpr quint64 Separators = bit(' ') | bit('\n');
constexpr quint64 Dropped = bit(13) | bit('.') | bit(',') | bit('?') | bit('!') | bit('"') | bit(1);

bool isDropped(char16_t ch) { return ch < 64 && ((Dropped >> ch) & 1u); }

bool endsSentence(QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char('?') || ch == QLatin1Char('!'); }

}  // namespace

qint64 learnText(Chain& chain, QStringView text) {
  static const QString marker = QStringLiteral(".");
  qint64 learned = 0;
  // The previous word is kept as its position: an earlier lookup of the same
  // text gave it, and positions never move.
  qint32 previous = 0;
  qint32 dot = 0;
  // Only a word with dropped characters in it is copied; the others are
  // looked up where they stand.
  char16_t shortBuilt[256];
  QString built;
  QString lowered;
  const char16_t* const data = text.utf16();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype start = i;
    bool dropped = false;
    // Words are stored lower-cased. Text from the placeholder pass already
    // is, so the common case only looks.
    bool upper = false;
    for (; i < n; ++i) {
      const char16_t u = data[i];
      if (u < 64) {
        if ((Separators >> u) & 1u) break;
        dropped |= (Dropped >> u) & 1u;
      } else {
        upper |= u >= 0x80 || (u >= 'A' && u <= 'Z');
      }
    }
    if (i == start || i == n) {
      // Two separators in a row, or text after the last separator, which
      // ends no word.
      ++i;
      continue;
    }
    const QChar last = QChar(data[i - 1]);
    ++i;
    QStringView word(data + start, i - 1 - start);
    if (dropped) {
      char16_t* out = shortBuilt;
      if (word.size() > qsizetype(std::size(shortBuilt))) {
        if (built.size() < word.size()) built.resize(word.size());
        out = reinterpret_cast<char16_t*>(built.data());
      }
      qsizetype kept = 0;
      for (qsizetype k = start; k < i - 1; ++k) {
        if (!isDropped(data[k])) out[kept++] = data[k];
      }
      word = QStringView(out, kept);
    }
    if (word.endsWith(QLatin1Char(':'))) word.chop(1);
    if (word.isEmpty()) continue;
    if (upper) {
      lowered = word.toString().toLower();
      word = lowered;
    }
    if (!previous) {
      if (!dot) dot = chain.findOrAppend(marker);
      previous = dot;
    }
    const qint32 current = chain.findOrAppend(word);
    chain.addLink(previous, current);
    ++learned;
    if (endsSentence(last)) {
      if (!dot) dot = chain.findOrAppend(marker);
      chain.addLink(current, dot);
      previous = dot;
    } else {
      previous = current;
    }
  }
  return learned;
}
