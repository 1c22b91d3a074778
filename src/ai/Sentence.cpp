#include "ai/Sentence.h"

#include "ai/Random.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int MaxWalk = 50;

// Position of a random successor of the entry at from (which has links).
template <typename Draws>
qint32 drawSuccessor(const Chain& chain, qint32 from, Draws draw) {
  const LinkList& links = chain.links(from);
  return links[draw(links.size())];
}

// A link read from a file may name no entry; the walk then ends there.
bool entryAt(const Chain& chain, qint32 pos, QStringView* word) {
  if (pos < 1 || pos > chain.wordCount()) return false;
  *word = chain.wordAt(pos);
  return true;
}

bool endsWalk(QStringView word) {
  return word.isEmpty() || (word.size() == 1 && (word.front() == u'.' || word.front() == u' '));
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

// The UTF-8 length of [p, end), and where its first unwanted character is
// (end when there is none). Most words are printable ASCII, which is checked
// four units at a time, the last four overlapping.
qsizetype scanTail(const char16_t* p, const char16_t* const end, const char16_t** firstUnwanted) {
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
    *firstUnwanted = end;
    return n;
  }
  return scanSlowly(p, end, firstUnwanted);
}

// The UTF-8 length of a word that goes into the sentence as it is: one with
// neither a "$" (which expansion would change) nor an unwanted character;
// -1 for any other.
qsizetype plainLength(QStringView word) {
  const char16_t* const begin = word.utf16();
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
  // A short plain tail (printable ASCII without "$") is one byte a unit.
  const char16_t* q = p;
  while (q < end && char16_t(*q - 0x20) < 0x5f && *q != u'$') ++q;
  if (q == end) return end - begin;
  // The rest, character by character, as any other text is measured.
  if (std::find(p, end, u'$') != end) return -1;
  const char16_t* unwantedAt;
  const qsizetype tail = scanSlowly(p, end, &unwantedAt);
  if (unwantedAt != end) return -1;
  return (p - begin) + tail;
}

bool hasUnwanted(QStringView text) {
  const char16_t* const end = text.utf16() + text.size();
  const char16_t* at;
  scanTail(text.utf16(), end, &at);
  return at != end;
}

// UTF-8 bytes of the character at text[i] (a surrogate pair counts once, at
// its first half, and sets wide); a lone surrogate goes out as U+FFFD.
int utf8Width(const char16_t* text, qsizetype i, qsizetype n, bool* wide) {
  const char16_t u = text[i];
  *wide = false;
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
    *wide = true;
    return 4;
  }
  return 3;
}

// Copies n units; up to eight as two overlapping moves of four.
void copyUnits(char16_t* to, const char16_t* from, qsizetype n) {
  if (n >= 4 && n <= 8) {
    quint64 head;
    quint64 tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - 4, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - 4, &tail, sizeof tail);
  } else if (n < 4) {
    for (qsizetype i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, std::size_t(n) * sizeof(char16_t));
  }
}

// The sentence as it is built: a string with room to spare, written in place
// and cut to its length once, at the end, so adding a word costs a copy of
// its units and no allocation.
class SentenceBuffer {
 public:
  SentenceBuffer() : SentenceBuffer(m_own) {}
  // Written into storage, whose room is kept from one sentence to the next.
  explicit SentenceBuffer(QString& storage) : m_text(storage) {
    m_text.resize(std::max<qsizetype>(m_text.capacity(), 256));
    m_data = reinterpret_cast<char16_t*>(m_text.data());
  }
  SentenceBuffer(const SentenceBuffer&) = delete;
  SentenceBuffer& operator=(const SentenceBuffer&) = delete;

  qsizetype size() const { return m_size; }
  char16_t* data() { return m_data; }
  void truncate(qsizetype n) { m_size = n; }

  void put(char16_t ch) {
    if (m_size == m_text.size()) makeRoom(1);
    m_data[m_size++] = ch;
  }
  void put(const char16_t* from, qsizetype n) {
    if (m_size + n > m_text.size()) makeRoom(n);
    copyUnits(m_data + m_size, from, n);
    m_size += n;
  }
  // A blank and a word: one check for room, and a short word copied
  // without a call.
  void putWord(QStringView word) {
    const qsizetype n = word.size();
    if (m_size + n + 1 > m_text.size()) makeRoom(n + 1);
    m_data[m_size] = u' ';
    copyUnits(m_data + m_size + 1, word.utf16(), n);
    m_size += n + 1;
  }
  void put(QStringView text) { put(text.utf16(), text.size()); }
  // text with "$n" as nick and "$$" as "$"; any other "$" stays but the
  // last character's.
  void putExpanded(QStringView text, QStringView nick) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (;;) {
      const char16_t* dollar = std::find(p, end, u'$');
      put(p, dollar - p);
      if (dollar == end) return;
      // A "$" that ends the text is dropped.
      if (end - dollar == 1) return;
      const char16_t next = dollar[1];
      if (next == u'n') {
        put(nick);
      } else if (next == u'$') {
        put(u'$');
      } else {
        put(dollar, 2);
      }
      p = dollar + 2;
    }
  }

  // Drops the unwanted characters from [from, size()) and returns the UTF-8
  // length of what is left there. Moves nothing when there is nothing to
  // drop, which is nearly always.
  qsizetype cleanTail(qsizetype from) {
    const char16_t* const end = m_data + m_size;
    const char16_t* at;
    const qsizetype bytes = scanTail(m_data + from, end, &at);
    if (at == end) return bytes;
    // Unwanted characters are single units, so dropping them splits no pair.
    qsizetype kept = at - m_data;
    for (qsizetype i = kept; i < m_size; ++i) {
      const char16_t u = m_data[i];
      if (u >= 0x80 || !unwanted(u)) m_data[kept++] = u;
    }
    m_size = kept;
    return scanTail(m_data + from, m_data + m_size, &at);
  }

  // Units of [from, size()) that fit in maxBytes of UTF-8, whole characters
  // only.
  qsizetype fittingPrefix(qsizetype from, qsizetype maxBytes) const {
    qsizetype bytes = 0;
    qsizetype i = from;
    while (i < m_size) {
      bool wide;
      const int w = utf8Width(m_data, i, m_size, &wide);
      if (bytes + w > maxBytes) break;
      bytes += w;
      i += 1 + wide;
    }
    return i - from;
  }

  // Raises the first character, in place where its capital takes as many
  // units.
  void raiseFirst() {
    if (m_size == 0) return;
    const char16_t first = m_data[0];
    if (QChar::isHighSurrogate(first) && m_size > 1 && QChar::isLowSurrogate(m_data[1])) {
      const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(first, m_data[1]));
      if (QChar::requiresSurrogates(upper)) {
        m_data[0] = QChar::highSurrogate(upper);
        m_data[1] = QChar::lowSurrogate(upper);
      } else {
        m_data[0] = char16_t(upper);
        std::memmove(m_data + 1, m_data + 2, std::size_t(m_size - 2) * sizeof(char16_t));
        --m_size;
      }
      return;
    }
    m_data[0] = QChar::toUpper(first);
  }

  QString take() && {
    finish();
    return std::move(m_text);
  }
  // Cuts the storage to the sentence, its room kept.
  void finish() { m_text.truncate(m_size); }

 private:
  void makeRoom(qsizetype n) {
    m_text.resize(std::max(m_text.size() * 2, m_size + n));
    m_data = reinterpret_cast<char16_t*>(m_text.data());
  }

  QString m_own;
  QString& m_text;
  char16_t* m_data = nullptr;
  qsizetype m_size = 0;
};

// The word at pos after a blank, when it fits in what room leaves after
// used (which it then counts); false, the sentence as it was, when it does
// not. width: the word's UTF-8 bytes when it goes out as it is, 0 or less
// when it must be expanded and cleaned.
Q_ALWAYS_INLINE bool putFitting(SentenceBuffer& sentence, const Chain& chain, qint32 pos, qint32 width,
                                QStringView nick, qsizetype room, qsizetype& used) {
  if (width > 0) {
    if (width + 1 > room - used) return false;
    sentence.putWord(chain.wordAt(pos));
    used += width + 1;
    return true;
  }
  const qsizetype mark = sentence.size();
  sentence.put(u' ');
  sentence.putExpanded(chain.wordAt(pos), nick);
  const qsizetype bytes = sentence.cleanTail(mark);
  if (bytes > room - used) {
    sentence.truncate(mark);
    return false;
  }
  used += bytes;
  return true;
}

// What wordNotes() holds for a word: its UTF-8 length when it goes into a
// sentence as it is (plainLength), EndsWalk for a word a walk stops at, or
// NotPlain for one to expand or clean as it goes in.
constexpr qint32 EndsWalk = 0;
constexpr qint32 NotPlain = -1;

// The chain's notes, made for the words that have none yet: each word is
// measured once, not at every sentence it goes into.
const qint32* notesOf(const Chain& chain) {
  RawArray<qint32>& notes = chain.wordNotes();
  const std::size_t count = std::size_t(chain.wordCount());
  if (notes.size() < count) {
    const std::size_t from = notes.size();
    qint32* out = notes.extend(count - from);
    for (std::size_t i = from; i < count; ++i) {
      const QStringView word = chain.wordAt(qint32(i + 1));
      const qsizetype plain = endsWalk(word) ? EndsWalk : plainLength(word);
      *out++ = plain < 0 ? NotPlain : qint32(qMin<qsizetype>(plain, std::numeric_limits<qint32>::max()));
    }
  }
  return notes.data();
}

// Whether text expands to nothing, which only a text that starts with "$"
// can, besides the empty one.
bool expandsToNothing(QStringView text, QStringView nick) {
  if (text.isEmpty()) return true;
  if (text.front() != u'$') return false;
  SentenceBuffer out;
  out.putExpanded(text, nick);
  return out.size() == 0;
}

}  // namespace

QString nextWord(const Chain& chain, const QString& word, Random& rng) {
  const qint32 from = chain.findWithLinks(word);
  if (!from) return QString();
  QStringView next;
  return entryAt(chain, drawSuccessor(chain, from, CalledDraws{rng}), &next) ? next.toString() : QString();
}

namespace {

// The note of the entry at pos, EndsWalk for a link that names none.
qint32 noteAt(const Chain& chain, const qint32* notes, qint32 pos) {
  return pos >= 1 && pos <= chain.wordCount() ? notes[pos - 1] : EndsWalk;
}

// makeSentence from the entry at from (one with links), into out.
template <typename Draws>
bool walkSentence(const Chain& chain, qint32 from, const QString& nick, bool expandStart, Draws draw,
                  qsizetype maxUtf8Bytes, QString& out) {
  const qint32* const notes = notesOf(chain);
  const bool copies = chain.hasDuplicates();
  qint32 startPos = from;
  qint32 pos = drawSuccessor(chain, from, draw);
  bool have = pos >= 1 && pos <= chain.wordCount();
  qint32 note = have ? notes[pos - 1] : EndsWalk;
  QStringView start = chain.wordAt(from);
  // From the sentence mark, the sentence starts with the word drawn after
  // it, rather than with ". ".
  if (start.size() == 1 && start.front() == u'.' && have && note != EndsWalk) {
    startPos = pos;
    start = chain.wordAt(pos);
    expandStart = true;
    const qint32 next = chain.walkFrom(pos);
    if (next) {
      pos = drawSuccessor(chain, next, draw);
      have = pos >= 1 && pos <= chain.wordCount();
    } else {
      have = false;
    }
    if (have) {
      note = notes[pos - 1];
    } else {
      // A word that ends the walk: the sentence is that word alone.
      note = EndsWalk;
      pos = 0;
      have = true;
    }
  }
  // Only a word that is not plain can expand to nothing, the empty one too.
  if (!have || (note <= 0 && pos && expandsToNothing(chain.wordAt(pos), nick)) || maxUtf8Bytes < 1) return false;
  // Room for everything before the closing ".".
  const qsizetype room = maxUtf8Bytes - 1;

  // Every piece is measured (and cleaned where needed) as it is added, so
  // the sentence is never encoded to measure it. The start word is cleaned
  // before its first letter is raised as well, so a dropped character does
  // not keep that letter small.
  SentenceBuffer sentence(out);
  QString cleanStart;
  QStringView head = start;
  if (notes[startPos - 1] == NotPlain && hasUnwanted(start)) {
    SentenceBuffer cleaned;
    cleaned.put(start);
    cleaned.cleanTail(0);
    cleanStart = std::move(cleaned).take();
    head = cleanStart;
  }
  if (expandStart) {
    sentence.putExpanded(head, nick);
    // The first letter is raised before the nick goes in: one that starts
    // the word stays as it is.
    if (!head.isEmpty() && head.front() != u'$') sentence.raiseFirst();
  } else {
    sentence.put(head);
    sentence.raiseFirst();
  }
  qsizetype used = sentence.cleanTail(0);
  if (used > room) {
    sentence.truncate(sentence.fittingPrefix(0, room));
    sentence.put(u'.');
    sentence.finish();
    return true;
  }
  int count = 0;
  while (note != EndsWalk && count < MaxWalk) {
    ++count;
    // Only whole words go out; the sentence ends with the last that fits.
    if (!putFitting(sentence, chain, pos, note, nick, room, used)) break;
    // Where the walk goes on: the entry itself, unless the chain holds a
    // word twice and another copy has the links.
    qint32 next = pos;
    if (copies) {
      next = chain.walkFrom(pos);
      if (!next) break;
    } else if (chain.links(pos).empty()) {
      break;
    }
    pos = drawSuccessor(chain, next, draw);
    note = noteAt(chain, notes, pos);
  }
  sentence.put(u'.');
  sentence.finish();
  return true;
}

}  // namespace

std::optional<QString> makeSentence(const Chain& chain, const QString& givenStart, const QString& nick,
                                    bool expandStart, Random& rng, qsizetype maxUtf8Bytes) {
  // The walk goes by position: in a chain without repeated words the entry a
  // link names is the one a lookup of its text would find.
  const qint32 from = chain.findWithLinks(givenStart);
  if (!from) return std::nullopt;
  QString out;
  if (!withDraws(rng, [&](auto draw) { return walkSentence(chain, from, nick, expandStart, draw, maxUtf8Bytes, out); }))
    return std::nullopt;
  return out;
}

bool writeSentence(const Chain& chain, qint32 start, const QString& nick, bool expandStart, Random& rng,
                   qsizetype maxUtf8Bytes, QString& out) {
  const qint32 from = chain.walkFrom(start);
  const bool made = from && withDraws(rng, [&](auto draw) {
                      return walkSentence(chain, from, nick, expandStart, draw, maxUtf8Bytes, out);
                    });
  if (!made) out.truncate(0);
  return made;
}

QString randomStartWord(const Chain& chain, Random& rng) {
  const qint32 pos = randomStart(chain, rng);
  return pos ? chain.wordAt(pos).toString() : QString();
}

qint32 randomStart(const Chain& chain, Random& rng) {
  if (chain.isEmpty()) return 0;
  return withDraws(rng, [&](auto draw) { return qint32(draw(chain.wordCount())) + 1; });
}

namespace {

// Words a pairs walk may hold, the first included.
constexpr int MaxWords = MaxWalk + 1;
// Words walked back from a word of the message before the walk goes on.
constexpr int MaxBack = MaxWalk / 2;
// Walks made for one reply before the best of them is taken.
constexpr int MaxWalks = 5;

// The words of one walk, by position.
struct Walk {
  qint32 words[MaxWords];
  int size = 0;
};

// The words of one walk into walk: from a sentence start, or (topic) from
// back before that word to a sentence start and on. False when it gave none.
template <typename Draws>
bool walkPairs(const Chain& chain, const Pairs& pairs, const qint32* notes, qint32 dot, qint32 topic, Draws draw,
               Walk& walk) {
  qint32* const words = walk.words;
  int size = 0;
  qint32 a = 0;
  qint32 b = 0;
  // The word after a and b when the link that led to b is known, else 0.
  qint32 known = 0;
  if (topic) {
    words[size++] = topic;
    // Back to a sentence start, one predecessor at a time, each weighted by
    // use; the words so far go in backwards and are turned at the end.
    qint32 cur = topic;
    while (size < MaxBack) {
      const LinkList& before = pairs.before(chain, cur);
      if (before.empty()) break;
      const qint32 p = before[draw(before.size())];
      if (p == dot || noteAt(chain, notes, p) == EndsWalk) break;
      words[size++] = p;
      cur = p;
    }
    std::reverse(words, words + size);
    b = topic;
    a = size > 1 ? words[size - 2] : dot;
  } else {
    const qint32 from = dot ? chain.walkFrom(dot) : 0;
    if (!from) {
      walk.size = 0;
      return false;
    }
    const LinkList& links = chain.links(from);
    const qint32 k = draw(links.size());
    b = links[k];
    if (noteAt(chain, notes, b) == EndsWalk) {
      walk.size = 0;
      return false;
    }
    words[size++] = b;
    a = from;
    known = pairs.next(from, k);
  }
  while (size < MaxWords) {
    qint32 c = known;
    known = 0;
    if (!c && a) {
      const qint32 from = chain.walkFrom(a);
      if (from) c = pairs.drawAfterWith(chain, from, b, draw);
    }
    if (!c) {
      // A pair never seen: the first-order successor.
      const qint32 from = chain.walkFrom(b);
      if (!from) break;
      c = drawSuccessor(chain, from, draw);
    }
    if (noteAt(chain, notes, c) == EndsWalk) break;
    words[size++] = c;
    a = b;
    b = c;
  }
  walk.size = size;
  return true;
}

// The sentence of the walk's words into out, as makeSentence writes a walk's:
// the first letter raised, "$n" as nick, unwanted characters dropped, and
// the words that fit in maxUtf8Bytes with the closing "."; gives how many
// did, 0 when none could.
int renderWords(const Chain& chain, const qint32* notes, const Walk& walk, const QString& nick, qsizetype maxUtf8Bytes,
                QString& out) {
  if (walk.size == 0 || maxUtf8Bytes < 1) return 0;
  const qsizetype room = maxUtf8Bytes - 1;
  SentenceBuffer sentence(out);
  const QStringView head = chain.wordAt(walk.words[0]);
  sentence.putExpanded(head, nick);
  // Cleaned before the first letter is raised, so a dropped character does
  // not keep that letter small; a "$n" that starts it stays as the nick is.
  qsizetype used = sentence.cleanTail(0);
  if (!head.isEmpty() && head.front() != u'$') sentence.raiseFirst();
  int fitted = 1;
  if (used > room) {
    sentence.truncate(sentence.fittingPrefix(0, room));
    sentence.put(u'.');
    sentence.finish();
    return fitted;
  }
  for (int i = 1; i < walk.size; ++i) {
    const qint32 pos = walk.words[i];
    const qint32 plain = notes[pos - 1];
    if (!putFitting(sentence, chain, pos, plain, nick, room, used)) break;
    fitted = i + 1;
  }
  sentence.put(u'.');
  sentence.finish();
  return fitted;
}

template <typename Draws>
bool walkPairSentence(const Chain& chain, const Pairs& pairs, qint32 topic, const QString& nick, Draws draw,
                      qsizetype maxUtf8Bytes, const QList<quint64>& avoid, int* walksMade, QString& out) {
  const qint32* const notes = notesOf(chain);
  const qint32 dot = chain.find(u".");
  Walk walk;
  Walk best;
  // How bad the best so far is: 2 repeats the message, 1 a learned line.
  int bestRepeat = 3;
  // Whether out holds the best walk's sentence: a walk that is no better
  // is written over it, and the best is written again at the end.
  bool outIsBest = false;
  int walks = 0;
  while (walks < MaxWalks && bestRepeat > 0) {
    ++walks;
    if (!walkPairs(chain, pairs, notes, dot, topic, draw, walk)) continue;
    const int fitted = renderWords(chain, notes, walk, nick, maxUtf8Bytes, out);
    outIsBest = false;
    if (!fitted) continue;
    const quint64 hash = lineHashOf(chain, walk.words, fitted);
    const int repeat = avoid.contains(hash) ? 2 : pairs.knowsSentence(hash) ? 1 : 0;
    if (repeat < bestRepeat) {
      best = walk;
      bestRepeat = repeat;
      outIsBest = true;
    }
  }
  if (walksMade) *walksMade = walks;
  if (bestRepeat == 3) {
    out.truncate(0);
    return false;
  }
  if (!outIsBest) renderWords(chain, notes, best, nick, maxUtf8Bytes, out);
  return true;
}

}  // namespace

bool writePairSentence(const Chain& chain, const Pairs& pairs, qint32 topic, const QString& nick, Random& rng,
                       QString& out, qsizetype maxUtf8Bytes, const QList<quint64>& avoid, int* walksMade) {
  return withDraws(rng, [&](auto draw) {
    return walkPairSentence(chain, pairs, topic, nick, draw, maxUtf8Bytes, avoid, walksMade, out);
  });
}

std::optional<QString> makePairSentence(const Chain& chain, const Pairs& pairs, qint32 topic, const QString& nick,
                                        Random& rng, qsizetype maxUtf8Bytes, const QList<quint64>& avoid,
                                        int* walksMade) {
  QString out;
  if (!writePairSentence(chain, pairs, topic, nick, rng, out, maxUtf8Bytes, avoid, walksMade)) return std::nullopt;
  return out;
}

bool holdsSentence(const Chain& chain) {
  const qint32 dot = chain.find(u".");
  return dot && chain.walkFrom(dot);
}
