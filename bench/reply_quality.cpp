// How replies read, walked classic and in pairs, from one run: a chain
// learns the first lines of a corpus (with its pairs), a few lines after
// them are messages answered once by each style, ontopic off and on, and the
// rest of the corpus, which the chain never learns, trains a Kneser-Ney
// 3-gram model that rates every reply (and the messages themselves) in bits
// per word. Prints per style: the share of messages replied to, the share of
// replies that repeat a learned sentence, the share on topic (a word of the
// message beyond the chain's 100 most frequent), the bits per word, and the
// memory of the chain's links and of its pairs; for pairs also how many
// replies were walked again for repeating a sentence or the message.
//
//   build/bench/reply_quality [CORPUS [LEARN [ANSWER [SEED]]]]
//
// CORPUS is one message a line (the reference corpus, build/ref/corpus.txt,
// see ../shared/reference/README.md); without one, the fortunes of
// bench/FortuneLines.h. LEARN lines are learned (75,000), ANSWER answered
// (2,000); the model trains on the rest.
#include "FortuneLines.h"
#include "SeededRandom.h"
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Pairs.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "bot/ReplyRules.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// The words of a text as learning cuts them, in order, and lowered.
QStringList WordsOf(const QString& text) {
  QStringList out;
  for (QString w : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    w.remove(QLatin1Char('.'));
    w.remove(QLatin1Char(','));
    w.remove(QLatin1Char('?'));
    w.remove(QLatin1Char('!'));
    w.remove(QLatin1Char('"'));
    if (w.endsWith(QLatin1Char(':'))) w.chop(1);
    if (!w.isEmpty()) out.append(w);
  }
  return out;
}

// An interpolated Kneser-Ney 3-gram model with one discount, its unigram
// level mixed with a uniform share so that a word it never saw costs a lot
// but not everything.
class KneserNey {
 public:
  void train(const QStringList& lines) {
    for (const QString& line : lines) {
      std::vector<quint32> s = ids(WordsOf(line), true);
      for (std::size_t i = 2; i < s.size(); ++i) ++m_tri[key(s[i - 2], s[i - 1], s[i])];
    }
    for (const auto& [k, c] : m_tri) {
      const quint64 uv = k >> 21;
      const quint64 vw = k & ((quint64(1) << 42) - 1);
      Ctx& ctx = m_triCtx[uv];
      ctx.total += c;
      ctx.types += 1;
      // Each distinct u before (v, w) counts once for the bigram level.
      m_biCont[vw] += 1;
    }
    for (const auto& [vw, c] : m_biCont) {
      Ctx& ctx = m_biCtx[vw >> 21];
      ctx.total += c;
      ctx.types += 1;
      m_uniCont[quint32(vw & Mask)] += 1;
      m_uniTotal += 1;
    }
  }

  // Bits per word (the sentence end included) of each line, summed, and the
  // words counted.
  void rate(const QStringList& words, double* bits, qint64* count) const {
    std::vector<quint32> s = const_cast<KneserNey*>(this)->ids(words, false);
    for (std::size_t i = 2; i < s.size(); ++i) {
      *bits -= std::log2(prob(s[i - 2], s[i - 1], s[i]));
      *count += 1;
    }
  }

 private:
  struct Ctx {
    qint64 total = 0;
    qint64 types = 0;
  };
  static constexpr quint64 Mask = (1u << 21) - 1;
  static constexpr double D = 0.75;

  static quint64 key(quint64 u, quint64 v, quint64 w) { return (u << 42) | (v << 21) | w; }
  static quint64 key(quint64 v, quint64 w) { return (v << 21) | w; }

  // Sentence start twice, the words, the sentence end; words it never saw
  // get an id of their own (when learning) or 0 (when rating).
  std::vector<quint32> ids(const QStringList& words, bool learn) {
    std::vector<quint32> out{1, 1};
    for (const QString& w : words) {
      auto it = m_ids.constFind(w);
      if (it == m_ids.cend()) {
        if (!learn) {
          out.push_back(0);
          continue;
        }
        it = m_ids.insert(w, quint32(m_ids.size()) + 3);
      }
      out.push_back(*it);
    }
    out.push_back(2);
    return out;
  }

  double uni(quint32 w) const {
    const auto it = m_uniCont.find(w);
    const double seen = it == m_uniCont.end() ? 0.0 : double(it->second) / double(m_uniTotal);
    const double uniform = 1.0 / double(m_ids.size() + 2);
    return 0.99 * seen + 0.01 * uniform;
  }
  double bi(quint32 v, quint32 w) const {
    const auto ctx = m_biCtx.find(v);
    if (ctx == m_biCtx.end()) return uni(w);
    const auto it = m_biCont.find(key(v, w));
    const double c = it == m_biCont.end() ? 0.0 : double(it->second);
    const double t = double(ctx->second.total);
    return std::max(c - D, 0.0) / t + D * double(ctx->second.types) / t * uni(w);
  }
  double prob(quint32 u, quint32 v, quint32 w) const {
    const auto ctx = m_triCtx.find(key(u, v));
    if (ctx == m_triCtx.end()) return bi(v, w);
    const auto it = m_tri.find(key(u, v, w));
    const double c = it == m_tri.end() ? 0.0 : double(it->second);
    const double t = double(ctx->second.total);
    return std::max(c - D, 0.0) / t + D * double(ctx->second.types) / t * bi(v, w);
  }

  QHash<QString, quint32> m_ids;
  std::unordered_map<quint64, qint64> m_tri;
  std::unordered_map<quint64, Ctx> m_triCtx;
  std::unordered_map<quint64, qint64> m_biCont;
  std::unordered_map<quint64, Ctx> m_biCtx;
  std::unordered_map<quint32, qint64> m_uniCont;
  qint64 m_uniTotal = 0;
};

QStringList ReadCorpus(const char* path) {
  QStringList lines;
  if (path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", path);
      std::exit(1);
    }
    for (const QByteArray& raw : f.readAll().split('\n'))
      if (!raw.isEmpty()) lines.append(QString::fromUtf8(raw));
    return lines;
  }
  // The fortunes, shuffled with a fixed seed, a line a message.
  for (const QStringList& fortune : FortuneTexts()) lines += fortune;
  std::mt19937 pick(20261222);
  std::shuffle(lines.begin(), lines.end(), pick);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const char* corpusPath = argc > 1 ? argv[1] : nullptr;
  const QStringList corpus = ReadCorpus(corpusPath);
  const qsizetype learnLines = argc > 2 ? std::atoll(argv[2]) : 75000;
  const qsizetype answerLines = argc > 3 ? std::atoll(argv[3]) : 2000;
  const quint64 seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20261222;
  // A quarter of the corpus at least is left for the rating model.
  const qsizetype answerN = std::min(answerLines, corpus.size() / 8);
  const qsizetype learnN = std::min(learnLines, corpus.size() - answerN - corpus.size() / 4);
  const QStringList learned = corpus.mid(0, learnN);
  const QStringList messages = corpus.mid(learnN, answerN);
  const QStringList unseen = corpus.mid(learnN + answerN);

  Chain chain;
  Pairs pairs;
  for (const QString& line : learned) learnText(chain, replaceNicks((line + QLatin1Char(' ')).toLower(), {}), &pairs);
  KneserNey model;
  model.train(unseen);

  // The 100 words seen most often, which tell nothing of a topic.
  std::vector<qint64> seen(std::size_t(chain.wordCount()) + 1, 0);
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos)
    for (const qint32 to : chain.links(pos)) ++seen[std::size_t(to)];
  std::vector<qint32> order;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos)
    if (chain.wordAt(pos) != QLatin1String(".")) order.push_back(pos);
  std::sort(order.begin(), order.end(),
            [&](qint32 a, qint32 b) { return seen[std::size_t(a)] > seen[std::size_t(b)]; });
  QSet<QString> common;
  for (std::size_t i = 0; i < order.size() && i < 100; ++i) common.insert(chain.wordAt(order[i]).toString());

  std::printf(
      "corpus: %s, %lld lines; learned %lld lines (%d words, %lld links, %lld pairs), answered %lld, "
      "the rating model trained on the other %lld\n",
      corpusPath ? corpusPath : "the fortunes", static_cast<long long>(corpus.size()), static_cast<long long>(learnN),
      chain.wordCount(), static_cast<long long>(chain.linkCount()), static_cast<long long>(pairs.pairCount()),
      static_cast<long long>(answerN), static_cast<long long>(unseen.size()));
  const double linkBytes = double(chain.memoryBytes()) / double(std::max<qint64>(1, chain.linkCount()));
  const double pairBytes = double(pairs.pairBytes()) / double(std::max<qint64>(1, pairs.pairCount()));
  std::printf(
      "memory: %.2f bytes per link (the chain), %.2f bytes per pair (%.2fx), sentences %lld (%.1f MB), "
      "reverse index built on first use\n",
      linkBytes, pairBytes, pairBytes / linkBytes, static_cast<long long>(pairs.sentenceCount()),
      double(pairs.memoryBytes() - pairs.pairBytes()) / 1e6);

  double humanBits = 0;
  qint64 humanWords = 0;
  for (const QString& m : messages) model.rate(WordsOf(m), &humanBits, &humanWords);
  std::printf("%-28s %9s %9s %9s %9s %10s %10s\n", "replies", "bits/word", "replied", "on topic", "repeats", "words",
              "re-walked");
  std::printf("%-28s %9.2f %9s %9s %9s %10.1f %10s\n", "the messages themselves", humanBits / double(humanWords), "-",
              "-", "-", double(humanWords) / double(messages.size()) - 1, "-");

  const QString nick = QStringLiteral("bob");
  for (const bool pairStyle : {false, true}) {
    for (const bool onTopic : {false, true}) {
      SeededRandom rng(seed);
      qint64 replied = 0, topical = 0, repeats = 0, words = 0, rewalked = 0;
      double bits = 0;
      qint64 rated = 0;
      for (const QString& line : messages) {
        const QString work = (line + QLatin1Char(' ')).toLower();
        std::optional<QString> reply;
        if (pairStyle) {
          qint32 topic = 0;
          if (onTopic) {
            const QString w = topicStartWord(chain, work, rng);
            if (!w.isEmpty()) topic = chain.find(w);
          }
          int walks = 0;
          reply = makePairSentence(chain, pairs, topic, nick, rng, NoByteLimit, sentenceHashes(work), &walks);
          rewalked += walks > 1;
        } else {
          QString start = onTopic ? topicStartWord(chain, work, rng) : QString();
          if (start.isEmpty()) start = randomStartWord(chain, rng);
          reply = makeSentence(chain, start, nick, true, rng);
        }
        if (!reply) continue;
        ++replied;
        const QStringList said = WordsOf(*reply);
        words += said.size();
        model.rate(said, &bits, &rated);
        const QList<quint64> hashes = sentenceHashes(reply->toLower() + QLatin1Char(' '));
        if (!hashes.isEmpty() && pairs.knowsSentence(hashes.first())) ++repeats;
        const QStringList asked = WordsOf(line);
        for (const QString& w : said) {
          if (!common.contains(w) && asked.contains(w)) {
            ++topical;
            break;
          }
        }
      }
      const auto pct = [](qint64 part, qint64 whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
      const QByteArray name = QByteArray(pairStyle ? "pairs" : "classic") + (onTopic ? ", ontopic on" : "");
      const QByteArray again = pairStyle ? QByteArray::number(pct(rewalked, replied), 'f', 1) + '%' : "-";
      std::printf("%-28s %9.2f %8.1f%% %8.1f%% %8.1f%% %10.1f %10s\n", name.constData(), bits / double(rated),
                  pct(replied, messages.size()), pct(topical, replied), pct(repeats, replied),
                  double(words) / double(std::max<qint64>(1, replied)), again.constData());
    }
  }
  // The walks back from the message built the reverse index.
  std::printf("memory with the reverse index built: pairs, index and sentences %.2f bytes per link (%.1f MB)\n",
              double(pairs.memoryBytes()) / double(std::max<qint64>(1, chain.linkCount())),
              double(pairs.memoryBytes()) / 1e6);
  return 0;
}
