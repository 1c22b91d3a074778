#include "ai/Sentence.h"

#include "ai/Placeholders.h"
#include "ai/Random.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int MaxWalk = 50;

// Position of a random successor of the entry at from (which has links).
qint32 drawSuccessor(const Chain& chain, qint32 from, Random& rng) {
  const LinkList& links = chain.links(from);
  return links[drawIndex(rng, links.size()) - 1];
}

// A link read from a file may name no entry; the walk then ends there.
const QString* entryAt(const Chain& chain, qint32 pos) {
  if (pos < 1 || pos > chain.wordCount()) return nullptr;
  return &chain.wordAt(pos);
}

bool endsWalk(const QString& word) {
  return word.isEmpty() || word == QLatin1String(".") || word == QLatin1String(" ");
}

// The control characters a sentence keeps are IRC's formatting codes.
constexpr quint32 FormattingCodes = (1u << 0x02) | (1u << 0x03) | (1u << 0x0f) | (1u << 0x11) | (1u << 0x16) |
                                    (1u << 0x1d) | (1u << 0x1e) | (1u << 0x1f);

// Whether ch (below 0x80) may not go into a sentence: it could frame a CTCP
// request or end the line.
bool unwanted(char16_t ch) { return ch == 0x7f || (ch < 0x20 && !((FormattingCodes >> ch) & 1u)); }

// The UTF-8 length of text[p..end), and where its first unwanted character
// is (end when there is none), one character at a time.
qsizetype scanSlowly(const char16_t* p, const char16_t* const end, const char16_t** firstUnwanted) {
  const char16_t* const from = p;
  // Bytes beyond one per UTF-16 unit.
  qsizetype extra = 0;
  for (; p < end; ++p) {
    const char16_t u = *p;
    if (u < 0x80) {
      if (unwanted(u)) break;
    } else if (u < 0x800) {
      extra += 1;
    } else if (QChar::isHighSurrogate(u) && end - p > 1 && QChar::isLowSurrogate(p[1])) {
      // Two units, four bytes.
      extra += 2;
      ++p;
    } else {
      // Three bytes; a lone surrogate goes out as U+FFFD, also three.
      extra += 2;
    }
  }
  *firstUnwanted = p;
  return (p - from) + extra;
}

// Whether the four units at p are all printable ASCII (0x20 to 0x7e).
bool printableFour(const char16_t* p) {
  constexpr quint64 Lanes = 0x0001000100010001ull;
  constexpr quint64 Tops = Lanes * 0x8000;
  quint64 v;
  std::memcpy(&v, p, sizeof v);
  // A lane below 0x20, or above 0x7e, sets a top bit in one of these.
  const quint64 below = (v - Lanes * 0x20) & ~v & Tops;
  const quint64 above = ((v + Lanes * (0x7fff - 0x7e)) | v) & Tops;
  return !(below | above);
}

// The UTF-8 length of text[from..], and where its first unwanted character
// is (text.size() when there is none). Most words are printable ASCII, which
// is checked four units at a time, the last four overlapping.
qsizetype scanTail(const QString& text, qsizetype from, qsizetype* firstUnwanted) {
  const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* const end = begin + text.size();
  const char16_t* p = begin + from;
  const qsizetype n = end - p;
  bool plain = true;
  if (n >= 4) {
    const char16_t* q = p;
    for (; plain && end - q >= 4; q += 4) plain = printableFour(q);
    if (plain && q != end) plain = printableFour(end - 4);
  } else {
    for (const char16_t* q = p; q < end; ++q) plain = plain && char16_t(*q - 0x20) < 0x5f;
  }
  if (plain) {
    *firstUnwanted = text.size();
    return n;
  }
  const char16_t* at;
  const qsizetype bytes = scanSlowly(p, end, &at);
  *firstUnwanted = at - begin;
  return bytes;
}

// The UTF-8 length of a word that goes into the sentence as it is: one with
// neither a "$" (which expansion would change) nor an unwanted character;
// -1 for any other.
qsizetype plainLength(const QString& word) {
  const char16_t* const begin = reinterpret_cast<const char16_t*>(word.constData());
  const char16_t* const end = begin + word.size();
  constexpr quint64 Lanes = 0x0001000100010001ull;
  constexpr quint64 Tops = Lanes * 0x8000;
  const char16_t* p = begin;
  for (; end - p >= 4; p += 4) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    const quint64 dollar = v ^ (Lanes * '$');
    if (!printableFour(p) || ((dollar - Lanes) & ~dollar & Tops)) break;
  }
  // The rest, character by character, as any other text is measured.
  if (std::find(p, end, u'$') != end) return -1;
  const char16_t* unwantedAt;
  const qsizetype tail = scanSlowly(p, end, &unwantedAt);
  if (unwantedAt != end) return -1;
  return (p - begin) + tail;
}

bool hasUnwanted(const QString& text) {
  qsizetype at;
  scanTail(text, 0, &at);
  return at != text.size();
}

// UTF-8 bytes of the character at text[i] (a surrogate pair counts once, at
// its first half, and sets wide); a lone surrogate goes out as U+FFFD.
int utf8Width(const QChar* text, qsizetype i, qsizetype n, bool* wide) {
  const char16_t u = text[i].unicode();
  *wide = false;
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
    *wide = true;
    return 4;
  }
  return 3;
}

// Drops the unwanted characters from text[from..] and returns the UTF-8
// length of what is left there. Copies nothing when there is nothing to drop,
// which is nearly always.
qsizetype cleanTail(QString& text, qsizetype from) {
  qsizetype at;
  const qsizetype bytes = scanTail(text, from, &at);
  if (at == text.size()) return bytes;
  // Unwanted characters are single units, so dropping them splits no pair.
  QChar* data = text.data();
  qsizetype kept = at;
  for (qsizetype i = at; i < text.size(); ++i) {
    const char16_t u = data[i].unicode();
    if (u >= 0x80 || !unwanted(u)) data[kept++] = data[i];
  }
  text.truncate(kept);
  return scanTail(text, from, &at);
}

// Characters of text[from..] that fit in maxBytes of UTF-8, whole characters
// only.
qsizetype fittingPrefix(const QString& text, qsizetype from, qsizetype maxBytes) {
  const qsizetype n = text.size();
  const QChar* src = text.constData();
  qsizetype bytes = 0;
  qsizetype i = from;
  while (i < n) {
    bool wide;
    const int w = utf8Width(src, i, n, &wide);
    if (bytes + w > maxBytes) break;
    bytes += w;
    i += 1 + wide;
  }
  return i - from;
}

QString upperFirst(const QString& word) {
  if (word.isEmpty()) return word;
  const QChar first = word[0];
  if (first.isHighSurrogate() && word.size() > 1 && word[1].isLowSurrogate()) {
    const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(first, word[1]));
    return QString::fromUcs4(&upper, 1) + word.mid(2);
  }
  return first.toUpper() + word.mid(1);
}

}  // namespace

QString nextWord(const Chain& chain, const QString& word, Random& rng) {
  const qint32 from = chain.findWithLinks(word);
  if (!from) return QString();
  const QString* next = entryAt(chain, drawSuccessor(chain, from, rng));
  return next ? *next : QString();
}

std::optional<QString> makeSentence(const Chain& chain, const QString& start, const QString& nick, bool expandStart,
                                    Random& rng, qsizetype maxUtf8Bytes) {
  // The walk goes by position: in a chain without repeated words the entry a
  // link names is the one a lookup of its text would find.
  const qint32 from = chain.findWithLinks(start);
  if (!from) return std::nullopt;
  qint32 pos = drawSuccessor(chain, from, rng);
  const QString* current = entryAt(chain, pos);
  if (!current) return std::nullopt;
  QString first;
  appendExpanded(first, *current, nick);
  if (first.isEmpty() || maxUtf8Bytes < 1) return std::nullopt;
  // Room for everything before the closing ".".
  const qsizetype room = maxUtf8Bytes - 1;

  // Every piece is measured (and cleaned where needed) as it is added, so
  // the sentence is never encoded to measure it. The start word is cleaned
  // before its first letter is raised as well, so a dropped character does
  // not keep that letter small.
  QString sentence;
  sentence.reserve(256);
  QString cleanStart;
  const QString* head = &start;
  if (hasUnwanted(start)) {
    cleanStart = start;
    cleanTail(cleanStart, 0);
    head = &cleanStart;
  }
  if (expandStart) {
    appendExpanded(sentence, upperFirst(*head), nick);
  } else {
    sentence.append(upperFirst(*head));
  }
  qsizetype used = cleanTail(sentence, 0);
  if (used > room) {
    sentence.truncate(fittingPrefix(sentence, 0, room));
    sentence.append(QLatin1Char('.'));
    return sentence;
  }
  int count = 0;
  while (current && !endsWalk(*current) && count < MaxWalk) {
    ++count;
    // Only whole words go out; the sentence ends with the last that fits.
    const qsizetype plain = plainLength(*current);
    if (plain >= 0) {
      if (plain + 1 > room - used) break;
      sentence.append(QLatin1Char(' '));
      sentence.append(*current);
      used += plain + 1;
    } else {
      const qsizetype mark = sentence.size();
      sentence.append(QLatin1Char(' '));
      appendExpanded(sentence, *current, nick);
      const qsizetype bytes = cleanTail(sentence, mark);
      if (bytes > room - used) {
        sentence.truncate(mark);
        break;
      }
      used += bytes;
    }
    const qint32 next = chain.walkFrom(pos);
    if (!next) break;
    pos = drawSuccessor(chain, next, rng);
    current = entryAt(chain, pos);
  }
  sentence.append(QLatin1Char('.'));
  return sentence;
}

QString randomStartWord(const Chain& chain, Random& rng) {
  if (chain.isEmpty()) return QString();
  return chain.wordAt(drawIndex(rng, chain.wordCount()));
}
