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
                                    Random& rng) {
  // The walk goes by position: in a chain without repeated words the entry a
  // link names is the one a lookup of its text would find.
  const qint32 from = chain.FindWithLinks(start);
  if (!from) return std::nullopt;
  qint32 pos = DrawSuccessor(chain, from, rng);
  const QString* current = WordAt(chain, pos);
  if (!current) return std::nullopt;
  QString first;
  AppendExpanded(first, *current, nick);
  if (first.isEmpty()) return std::nullopt;

  QString sentence;
  sentence.reserve(256);
  if (expandStart) {
    AppendExpanded(sentence, UpperFirst(start), nick);
  } else {
    sentence = UpperFirst(start);
  }
  int count = 0;
  while (current && !EndsWalk(*current) && count < MaxWalk) {
    ++count;
    sentence.append(QLatin1Char(' '));
    AppendExpanded(sentence, *current, nick);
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
