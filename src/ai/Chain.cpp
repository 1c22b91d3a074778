#include "ai/Chain.h"

#include "ai/Placeholders.h"
#include "core/Random.h"

namespace {

constexpr int MaxWalk = 50;

// Position of a random successor of the entry at from (which has links).
qint32 DrawSuccessor(const ChainRec& chain, qint32 from, Random& rng) {
  const LinkList& links = chain.Words[std::size_t(from) - 1].Links;
  return links[DrawIndex(rng, links.size()) - 1];
}

// A link read from a file may name no entry; the walk then ends there.
const QString* WordAt(const ChainRec& chain, qint32 pos) {
  if (pos < 1 || pos > chain.WordCount()) return nullptr;
  return &chain.Words[std::size_t(pos) - 1].Word;
}

bool EndsWalk(const QString& word) {
  return word.isEmpty() || word == QLatin1String(".") || word == QLatin1String(" ");
}

// The control characters a sentence keeps are IRC's formatting codes.
constexpr quint32 FormattingCodes = (1u << 0x02) | (1u << 0x03) | (1u << 0x0f) | (1u << 0x11) | (1u << 0x16) |
                                    (1u << 0x1d) | (1u << 0x1e) | (1u << 0x1f);

// Whether ch (below 0x80) may not go into a sentence: it could frame a CTCP
// request or end the line.
bool Unwanted(char16_t ch) { return ch == 0x7f || (ch < 0x20 && !((FormattingCodes >> ch) & 1u)); }

bool HasUnwanted(const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80 && Unwanted(ch.unicode())) return true;
  }
  return false;
}

// UTF-8 bytes of the character at text[i] (a surrogate pair counts once, at
// its first half, and sets wide); a lone surrogate goes out as U+FFFD.
int Utf8Width(const QChar* text, qsizetype i, qsizetype n, bool* wide) {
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
qsizetype CleanTail(QString& text, qsizetype from) {
  const qsizetype n = text.size();
  const QChar* src = text.constData();
  qsizetype bytes = 0;
  qsizetype i = from;
  for (; i < n; ++i) {
    const char16_t u = src[i].unicode();
    if (u < 0x80) {
      if (Unwanted(u)) break;
      ++bytes;
      continue;
    }
    bool wide;
    bytes += Utf8Width(src, i, n, &wide);
    i += wide;
  }
  if (i == n) return bytes;
  QChar* data = text.data();
  qsizetype kept = i;
  for (; i < n; ++i) {
    const char16_t u = data[i].unicode();
    if (u < 0x80) {
      if (Unwanted(u)) continue;
      ++bytes;
      data[kept++] = data[i];
      continue;
    }
    bool wide;
    bytes += Utf8Width(data, i, n, &wide);
    data[kept++] = data[i];
    if (wide) data[kept++] = data[++i];
  }
  text.truncate(kept);
  return bytes;
}

// Characters of text[from..] that fit in maxBytes of UTF-8, whole characters
// only.
qsizetype FittingPrefix(const QString& text, qsizetype from, qsizetype maxBytes) {
  const qsizetype n = text.size();
  const QChar* src = text.constData();
  qsizetype bytes = 0;
  qsizetype i = from;
  while (i < n) {
    bool wide;
    const int w = Utf8Width(src, i, n, &wide);
    if (bytes + w > maxBytes) break;
    bytes += w;
    i += 1 + wide;
  }
  return i - from;
}

QString UpperFirst(const QString& word) {
  if (word.isEmpty()) return word;
  const QChar first = word[0];
  if (first.isHighSurrogate() && word.size() > 1 && word[1].isLowSurrogate()) {
    const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(first, word[1]));
    return QString::fromUcs4(&upper, 1) + word.mid(2);
  }
  return first.toUpper() + word.mid(1);
}

}  // namespace

void AddLink(ChainRec& chain, const QString& predecessor, const QString& successor) {
  const qint32 from = chain.FindOrAppend(predecessor.toLower());
  const qint32 to = chain.FindOrAppend(successor.toLower());
  chain.Words[std::size_t(from) - 1].Links.push_back(to);
}

QString NextWord(const ChainRec& chain, const QString& word, Random& rng) {
  const qint32 from = chain.FindWithLinks(word);
  if (!from) return QString();
  const QString* next = WordAt(chain, DrawSuccessor(chain, from, rng));
  return next ? *next : QString();
}

std::optional<QString> MakeSentence(const ChainRec& chain, const QString& start, const QString& nick, bool expandStart,
                                    Random& rng, qsizetype maxUtf8Bytes) {
  // The walk goes by position: in a chain without repeated words the entry a
  // link names is the one a lookup of its text would find.
  const qint32 from = chain.FindWithLinks(start);
  if (!from) return std::nullopt;
  qint32 pos = DrawSuccessor(chain, from, rng);
  const QString* current = WordAt(chain, pos);
  if (!current) return std::nullopt;
  QString first;
  AppendExpanded(first, *current, nick);
  if (first.isEmpty() || maxUtf8Bytes < 1) return std::nullopt;
  // Room for everything before the closing ".".
  const qsizetype room = maxUtf8Bytes - 1;

  // Every piece is cleaned as it is added, which also counts its bytes, so
  // the sentence is never encoded to measure it. The start word is cleaned
  // before its first letter is raised as well, so a dropped character does
  // not keep that letter small.
  QString sentence;
  sentence.reserve(256);
  QString cleanStart;
  const QString* head = &start;
  if (HasUnwanted(start)) {
    cleanStart = start;
    CleanTail(cleanStart, 0);
    head = &cleanStart;
  }
  if (expandStart) {
    AppendExpanded(sentence, UpperFirst(*head), nick);
  } else {
    sentence.append(UpperFirst(*head));
  }
  qsizetype used = CleanTail(sentence, 0);
  if (used > room) {
    sentence.truncate(FittingPrefix(sentence, 0, room));
    sentence.append(QLatin1Char('.'));
    return sentence;
  }
  int count = 0;
  while (current && !EndsWalk(*current) && count < MaxWalk) {
    ++count;
    const qsizetype mark = sentence.size();
    sentence.append(QLatin1Char(' '));
    AppendExpanded(sentence, *current, nick);
    const qsizetype bytes = CleanTail(sentence, mark);
    if (bytes > room - used) {
      // Only whole words go out; the sentence ends with the last that fits.
      sentence.truncate(mark);
      break;
    }
    used += bytes;
    const qint32 next = chain.WalkFrom(pos);
    if (!next) break;
    pos = DrawSuccessor(chain, next, rng);
    current = WordAt(chain, pos);
  }
  sentence.append(QLatin1Char('.'));
  return sentence;
}

QString RandomStartWord(const ChainRec& chain, Random& rng) {
  if (chain.WordCount() == 0) return QString();
  return chain.Words[std::size_t(DrawIndex(rng, chain.WordCount())) - 1].Word;
}
