#include "bot/WorkingText.h"

#include "ai/Placeholders.h"
#include "bot/ReplyRules.h"

#include <QChar>
#include <QtAlgorithms>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What the pass needs of each ASCII character, one lookup each.
struct AsciiChars {
  char16_t lower[128] = {};
  bool nick[128] = {};
  // "$", ":" and ".", the separators that need a closer look.
  bool special[128] = {};
  // What a character is to learning: WordEndDropped for one it drops, and a
  // separator's bit for the blank and LF that end its words.
  quint8 learn[128] = {};
  static constexpr quint8 LearnSeparator = 4;
  constexpr AsciiChars() {
    for (int c = 0; c < 128; ++c) {
      learn[c] = c == ' ' || c == '\n' ? LearnSeparator
                 : c == '\r' || c == '.' || c == ',' || c == '?' || c == '!' || c == '"' || c == 1
                     ? quint8(WordEndDropped)
                     : 0;
      lower[c] = char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      nick[c] = placeholders_detail::asciiNickChars.is[c];
      special[c] = c == '$' || c == ':' || c == '.';
    }
  }
};
constexpr AsciiChars Ascii{};

// The characters holdsUrl takes for a scheme's last one, lower-cased.
bool IsSchemeChar(char16_t u) {
  return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

#if defined(__SSE2__)
// Eight characters at src lowered into work when all are ASCII, with a bit
// in separators for each that is no nick character: most lines go eight at
// a time, and the loop stops only where a run ends.
Q_ALWAYS_INLINE bool EightAscii(const char16_t* src, char16_t* work, unsigned& separators) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xff80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xffff) return false;
  const auto within = [](__m128i x, char16_t lo, char16_t hi) {
    return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(lo - 1))),
                         _mm_cmplt_epi16(x, _mm_set1_epi16(short(hi + 1))));
  };
  const __m128i lower = _mm_add_epi16(v, _mm_and_si128(within(v, 'A', 'Z'), _mm_set1_epi16(0x20)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(work), lower);
  // The nick characters, lowered: a-z 0-9 ^ _ ` - |.
  const __m128i nick =
      _mm_or_si128(_mm_or_si128(within(lower, 'a', 'z'), within(lower, '0', '9')),
                   _mm_or_si128(within(lower, '^', '`'), _mm_or_si128(_mm_cmpeq_epi16(lower, _mm_set1_epi16('-')),
                                                                      _mm_cmpeq_epi16(lower, _mm_set1_epi16('|')))));
  separators = ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(nick, nick))) & 0xffu;
  return true;
}
#endif

// The one character whose lower case is two (U+0069 U+0307).
constexpr char32_t CapitalIWithDot = 0x130;

}  // namespace

void WorkingText::read(QStringView text, const NickRuns* runs) {
  if (readFast(text, runs)) return;
  m_endsFound = false;
  const qsizetype n = text.size();
  m_work.resize(n + 1);
  std::copy(text.begin(), text.end(), m_work.data());
  m_work[n] = QLatin1Char(' ');
  m_work = std::move(m_work).toLower();
  m_url = ::holdsUrl(m_work);
  m_changed = runs && replaceNicksInto(m_work, *runs, m_out);
}

bool WorkingText::readFast(QStringView text, const NickRuns* runs) {
  const qsizetype n = text.size();
  const char16_t* const src = text.utf16();
  m_work.resize(n + 1);
  char16_t* const work = reinterpret_cast<char16_t*>(m_work.data());
  m_url = false;
  m_changed = false;
  const bool rewrite = runs != nullptr;
  m_ends.clear();
  // Positions times 4 must fit the numbers learning takes.
  m_endsFound = rewrite && n < qsizetype(1) << 29;
  // What the word being read holds, for its end (WordEnds).
  quint32 wordHolds = 0;
  const bool lookUp = rewrite && !runs->isEmpty();
  // Nothing goes to m_out until the first change: then the text before it,
  // and from there on every character.
  char16_t* dst = nullptr;
  char16_t* outStart = nullptr;
  const auto startWriting = [&](qsizetype from) {
    if (dst) return;
    // Each character gives at most four: an empty run turned into "$n",
    // then a "$" written as "$$".
    m_out.resize(4 * (n + 1) + 2);
    outStart = reinterpret_cast<char16_t*>(m_out.data());
    dst = std::copy(work, work + from, outStart);
  };
  qsizetype runStart = 0;
  // The width characters at i, in work already, end the run of nick
  // characters before them; ch is the first of them, special when it is one
  // of "$:.".
  const auto separator = [&](qsizetype i, qsizetype width, char16_t ch, bool special) __attribute__((always_inline)) {
    if (rewrite) {
      const QStringView run(work + runStart, i - runStart);
      if (lookUp && runs->mayHold(run) && runs->contains(run)) {
        startWriting(runStart);
        *dst++ = u'$';
        *dst++ = u'n';
      } else if (dst) {
        dst = std::copy(work + runStart, work + i, dst);
      }
      if (special && ch == u'$') {
        startWriting(i);
        *dst++ = u'$';
      }
      // Where the separator goes in the rewritten text: before the first
      // change, where it stands.
      const quint8 learn = ch < 128 ? Ascii.learn[ch] : 0;
      if (learn & AsciiChars::LearnSeparator) {
        m_ends.push_back(quint32(dst ? dst - outStart : i) * 4 | wordHolds);
        wordHolds = 0;
      } else {
        wordHolds |= learn;
      }
      if (dst) dst = std::copy(work + i, work + i + width, dst);
    }
    // As holdsUrl: "scheme://", or "www." at the start of a word.
    if (!special) {
      // Most separators are none of them.
    } else if (ch == u':') {
      m_url = m_url || (i > 0 && i + 2 < n && src[i + 1] == u'/' && src[i + 2] == u'/' && IsSchemeChar(work[i - 1]));
    } else if (ch == u'.' && i >= 3 && work[i - 1] == u'w' && work[i - 2] == u'w' && work[i - 3] == u'w') {
      const char16_t before = i == 3 ? u' ' : work[i - 4];
      m_url = m_url || before == u' ' || before == u'\n' || before == u'(' || before == u'<';
    }
    runStart = i + width;
  };
  // Where a block of eight was found not all ASCII, one at a time up to here.
  [[maybe_unused]] qsizetype oneByOne = 0;
  for (qsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
    if (i >= oneByOne && n - i >= 8) {
      unsigned separators;
      if (EightAscii(src + i, work + i, separators)) {
        for (; separators; separators &= separators - 1) {
          const qsizetype at = i + qCountTrailingZeroBits(separators);
          separator(at, 1, work[at], Ascii.special[work[at]]);
        }
        i += 7;
        continue;
      }
      oneByOne = i + 8;
    }
#endif
    const char16_t u = src[i];
    if (u < 0x80) {
      const char16_t lower = Ascii.lower[u];
      work[i] = lower;
      if (!Ascii.nick[u]) separator(i, 1, lower, Ascii.special[u]);
      continue;
    }
    // Beyond ASCII a character is lowered alone, as QString::toLower does
    // it, and the lowered one is looked at as the nick pass would.
    wordHolds |= WordEndBeyondAscii;
    if (QChar::isSurrogate(u)) {
      if (!QChar::isHighSurrogate(u) || i + 1 >= n || !QChar::isLowSurrogate(src[i + 1])) return false;
      const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(u, src[i + 1]));
      if (!QChar::requiresSurrogates(lower)) return false;
      work[i] = QChar::highSurrogate(lower);
      work[i + 1] = QChar::lowSurrogate(lower);
      if (!isNickCharBeyondAscii(lower)) separator(i, 2, work[i], false);
      ++i;
      continue;
    }
    if (u == CapitalIWithDot) return false;
    const char32_t lower = QChar::toLower(char32_t(u));
    if (lower > 0xffff || QChar::isSurrogate(lower)) return false;
    work[i] = char16_t(lower);
    if (!isNickChar(lower)) separator(i, 1, char16_t(lower), lower == u'$' || lower == u':' || lower == u'.');
  }
  work[n] = u' ';
  separator(n, 1, u' ', false);
  if (dst) {
    m_out.truncate(qsizetype(dst - reinterpret_cast<const char16_t*>(m_out.constData())));
    m_changed = true;
  }
  return true;
}
