#include "ai/Learn.h"

#include "ai/Chain.h"
#include "ai/Pairs.h"

#include <QString>
#include <QtAlgorithms>

#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bits for the ASCII characters learning treats apart: the blank and LF that
// separate words, and the characters dropped from them (CR . , ? ! " and
// \x01).
constexpr quint64 bit(char16_t ch) { return quint64(1) << ch; }
constexpr quint64 Separators = bit(' ') | bit('\n');
constexpr quint64 Dropped = bit(13) | bit('.') | bit(',') | bit('?') | bit('!') | bit('"') | bit(1);

bool isDropped(char16_t ch) { return ch < 64 && ((Dropped >> ch) & 1u); }

bool endsSentence(QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char('?') || ch == QLatin1Char('!'); }

// Whether the pass below must look at a character: one below 64 (separators,
// dropped characters, and digits and the like, which it lets through), an
// upper-case letter or one beyond ASCII. Lower-case letters, most of a
// line, go by unlooked at.
bool notable(char16_t u) { return u < 64 || u >= 0x80 || (u >= 'A' && u <= 'Z'); }

#if defined(__SSE2__)
// A bit for each of the eight characters at p that notable() takes.
Q_ALWAYS_INLINE unsigned notableEight(const char16_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed: a character from 0x8000 on is below 64 here, and notable.
  const __m128i plain = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(63)), _mm_cmplt_epi16(v, _mm_set1_epi16(128)));
  const __m128i upper =
      _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('A' - 1)), _mm_cmplt_epi16(v, _mm_set1_epi16('Z' + 1)));
  const __m128i look = _mm_andnot_si128(_mm_andnot_si128(upper, plain), _mm_set1_epi16(-1));
  return unsigned(_mm_movemask_epi8(_mm_packs_epi16(look, look))) & 0xffu;
}
#endif

// Makes the word learning takes of the units from start to the separator
// at i, calling word(view, endsSentence) unless nothing is left of it. Only
// a word with dropped characters in it is copied; the others are looked up
// where they stand.
class WordCutter {
 public:
  template <typename OnWord>
  Q_ALWAYS_INLINE void cut(const char16_t* data, qsizetype start, qsizetype i, bool dropped, bool upper,
                           OnWord&& word) {
    if (i == start) return;  // two separators in a row
    const QChar last = QChar(data[i - 1]);
    QStringView w(data + start, i - start);
    if (dropped) {
      char16_t* out = m_short;
      if (w.size() > qsizetype(std::size(m_short))) {
        if (m_built.size() < w.size()) m_built.resize(w.size());
        out = reinterpret_cast<char16_t*>(m_built.data());
      }
      qsizetype kept = 0;
      for (qsizetype k = start; k < i; ++k) {
        if (!isDropped(data[k])) out[kept++] = data[k];
      }
      w = QStringView(out, kept);
    }
    if (w.endsWith(QLatin1Char(':'))) w.chop(1);
    if (w.isEmpty()) return;
    if (upper) {
      m_lowered = w.toString().toLower();
      w = m_lowered;
    }
    word(w, endsSentence(last));
  }

 private:
  char16_t m_short[256];
  QString m_built;
  QString m_lowered;
};

// Cuts text into the words learning takes, calling word(view, endsSentence)
// for each, in order. The view lasts until the next call.
template <typename OnWord>
Q_ALWAYS_INLINE void forEachWord(QStringView text, OnWord&& word) {
  WordCutter cutter;
  const char16_t* const data = text.utf16();
  const qsizetype n = text.size();
  qsizetype start = 0;
  bool dropped = false;
  // Words are stored lower-cased. Text from the placeholder pass already
  // is, so the common case only looks.
  bool upper = false;
  // A separator ends the word from start; text after the last separator
  // ends no word.
  const auto look = [&](qsizetype i) __attribute__((always_inline)) {
    const char16_t u = data[i];
    if (u >= 64) {
      upper = true;
    } else if ((Separators >> u) & 1u) {
      cutter.cut(data, start, i, dropped, upper, word);
      start = i + 1;
      dropped = false;
      upper = false;
    } else {
      dropped |= (Dropped >> u) & 1u;
    }
  };
  qsizetype i = 0;
#if defined(__SSE2__)
  for (; n - i >= 8; i += 8) {
    for (unsigned bits = notableEight(data + i); bits; bits &= bits - 1) look(i + qCountTrailingZeroBits(bits));
  }
#endif
  for (; i < n; ++i) {
    if (notable(data[i])) look(i);
  }
}

// forEachWord with the separators found already (WordEnds).
template <typename OnWord>
Q_ALWAYS_INLINE void forEachWordAt(QStringView text, const WordEnds& ends, OnWord&& word) {
  WordCutter cutter;
  const char16_t* const data = text.utf16();
  qsizetype start = 0;
  for (const quint32 end : ends) {
    const qsizetype i = qsizetype(end >> 2);
    cutter.cut(data, start, i, end & WordEndDropped, end & WordEndBeyondAscii, word);
    start = i + 1;
  }
}

// A word's hash for the chain's index (Chain::hashOf with seed) and the
// sentence hash with it added (lineHashAdd), in one pass over its units.
struct WordHashes {
  quint32 chain;
  quint64 line;
};
Q_ALWAYS_INLINE WordHashes hashWord(QStringView word, quint64 seed, quint64 line) {
  const char16_t* p = word.utf16();
  qsizetype n = word.size();
  quint64 c = Chain::hashStart(seed, n);
  quint64 l = Chain::hashMix(line, quint64(n) * Chain::HashMul2 + 1);
  for (; n >= 4; n -= 4, p += 4) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    c = Chain::hashMix(c, v);
    l = Chain::hashMix(l, v);
  }
  if (n) {
    quint64 v = p[0];
    if (n > 1) v |= quint64(p[1]) << 16;
    if (n > 2) v |= quint64(p[2]) << 32;
    c = Chain::hashMix(c, v);
    l = Chain::hashMix(l, v);
  }
  return {Chain::hashFinish(c), l};
}

}  // namespace

namespace {

// What learnText does with the words that words(onWord) gives.
template <typename Words>
Q_ALWAYS_INLINE qint64 learnWords(Chain& chain, Pairs* pairs, Words&& words) {
  static const QString marker = QStringLiteral(".");
  const quint64 seed = Chain::hashSeed();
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
  words([&](QStringView word, bool ends) __attribute__((always_inline)) {
    if (!previous) {
      if (!dot) dot = chain.findOrAppend(marker);
      previous = dot;
    }
    const WordHashes h = hashWord(word, seed, hash);
    const qint32 current = chain.findOrAppend(word, h.chain);
    const qint32 index = chain.addLinkAt(previous, current);
    ++learned;
    if (pairs) {
      pairs->learnedLink(previous, index, current);
      if (lastFrom) pairs->learnedNext(lastFrom, lastIndex, current);
      lastFrom = previous;
      lastIndex = index;
      hash = h.line;
    }
    if (ends) {
      if (!dot) dot = chain.findOrAppend(marker);
      const qint32 toDot = chain.addLinkAt(current, dot);
      if (pairs) {
        pairs->learnedLink(current, toDot, dot);
        pairs->learnedNext(lastFrom, lastIndex, dot);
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
    pairs->learnedNext(lastFrom, lastIndex, dot);
    pairs->addSentence(lineHashEnd(hash));
  }
  return learned;
}

}  // namespace

qint64 learnText(Chain& chain, QStringView text, Pairs* pairs) {
  return learnWords(
      chain, pairs, [&](auto&& onWord) __attribute__((always_inline)) { forEachWord(text, onWord); });
}

qint64 learnText(Chain& chain, QStringView text, const WordEnds& ends, Pairs* pairs) {
  return learnWords(
      chain, pairs, [&](auto&& onWord) __attribute__((always_inline)) { forEachWordAt(text, ends, onWord); });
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
