#include "ai/Learn.h"

#include "ai/Chain.h"
#include "ai/Pairs.h"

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

// Cuts text into the words learning takes, calling word(view, endsSentence)
// for each, in order. The view lasts until the next call.
template <typename OnWord>
void forEachWord(QStringView text, OnWord&& word) {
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
    QStringView w(data + start, i - 1 - start);
    if (dropped) {
      char16_t* out = shortBuilt;
      if (w.size() > qsizetype(std::size(shortBuilt))) {
        if (built.size() < w.size()) built.resize(w.size());
        out = reinterpret_cast<char16_t*>(built.data());
      }
      qsizetype kept = 0;
      for (qsizetype k = start; k < i - 1; ++k) {
        if (!isDropped(data[k])) out[kept++] = data[k];
      }
      w = QStringView(out, kept);
    }
    if (w.endsWith(QLatin1Char(':'))) w.chop(1);
    if (w.isEmpty()) continue;
    if (upper) {
      lowered = w.toString().toLower();
      w = lowered;
    }
    word(w, endsSentence(last));
  }
}

}  // namespace

qint64 learnText(Chain& chain, QStringView text, Pairs* pairs) {
  static const QString marker = QStringLiteral(".");
  qint64 learned = 0;
  // The previous word is kept as its position: an earlier lookup of the same
  // text gave it, and positions never move.
  qint32 previous = 0;
  qint32 dot = 0;
  // For the pairs: the link that led to the previous word (its entry and
  // index), and the hash of the sentence so far.
  qint32 lastFrom = 0;
  qint32 lastIndex = 0;
  quint64 hash = lineHashStart;
  forEachWord(text, [&](QStringView word, bool ends) {
    if (!previous) {
      if (!dot) dot = chain.findOrAppend(marker);
      previous = dot;
    }
    const qint32 current = chain.findOrAppend(word);
    chain.addLink(previous, current);
    ++learned;
    if (pairs) {
      const qint32 index = chain.links(previous).size() - 1;
      pairs->linked(previous, index, current);
      if (lastFrom) pairs->setNext(lastFrom, lastIndex, current);
      lastFrom = previous;
      lastIndex = index;
      hash = lineHashAdd(hash, word);
    }
    if (ends) {
      if (!dot) dot = chain.findOrAppend(marker);
      chain.addLink(current, dot);
      if (pairs) {
        pairs->linked(current, chain.links(current).size() - 1, dot);
        pairs->setNext(lastFrom, lastIndex, dot);
        pairs->addSentence(lineHashEnd(hash));
        lastFrom = 0;
        hash = lineHashStart;
      }
      previous = dot;
    } else {
      previous = current;
    }
  });
  // A line's end ends its last sentence for the pairs.
  if (pairs && lastFrom) {
    pairs->setNext(lastFrom, lastIndex, dot);
    pairs->addSentence(lineHashEnd(hash));
  }
  return learned;
}

QList<quint64> sentenceHashes(QStringView text) {
  QList<quint64> out;
  quint64 hash = lineHashStart;
  bool open = false;
  forEachWord(text, [&](QStringView word, bool ends) {
    hash = lineHashAdd(hash, word);
    open = true;
    if (ends) {
      out.append(lineHashEnd(hash));
      hash = lineHashStart;
      open = false;
    }
  });
  if (open) out.append(lineHashEnd(hash));
  return out;
}
