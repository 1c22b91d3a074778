// A driver for instruction counts and peak memory of the word-chain model,
// where a benchmark's repetitions would blur them:
//
//   count_ai channel LINES [FILE [MEMBERS [OUT]]]  corpus lines through the bot,
//                                   1,000 members unless MEMBERS says; with OUT
//                                   the chain is written there, its pairs beside
//                                   it, to compare two builds' learning
//   count_ai generate LINES N [FILE]  N sentences from the chain of LINES lines
//   count_ai generate-pairs LINES N [FILE]  the same walked in pairs, re-walks
//                                   of learned lines included
//   count_ai learn LINES [pairs]    LINES lines learned, with their pairs or not
//   count_ai save LINES FILE OUT    the chain of LINES lines written to OUT
//
// Without FILE the corpus is the fortunes (Corpus.h); with it, the first
// LINES lines of FILE, such as the plain reference model's corpus.
//   count_ai distinct N             learn N distinct words, one link each
//   count_ai write-distinct N FILE  a chain file of N distinct words
//   count_ai write-empty N FILE     a chain file of N empty lines
//   count_ai load FILE              read a chain file
//
// Under valgrind --tool=callgrind --toggle-collect='*Measured*' only the
// measured part counts; under /usr/bin/time -v the peak RSS is the figure.
#include "BenchSupport.h"
#include "Corpus.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/PairFormat.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "app/App.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <limits>

namespace {

// A fixed sequence, so two builds walk the same sentences.
class FixedRandom : public Random {
 public:
  double next() override {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return double(m_state >> 11) * (1.0 / 9007199254740992.0);
  }
  void reseed() override {}

 private:
  quint64 m_state = 0x9e3779b97f4a7c15ull;
};

struct Program {
  CountingConnection Tcp;
  FixedRandom Rng;
  NullFiles Files;
  App Z{Tcp, Rng, Files};

  explicit Program(int members = 1000) {
    Z.session().setNick(QStringLiteral("zibbet"));
    ChannelTable& table = Z.channels();
    const int slot = table.createSlot(QString());
    Channel& chan = *table.slot(slot);
    chan.name = QStringLiteral("#zibbet");
    chan.listening = true;
    chan.aiSource = chan.name;
    chan.percent = 0;
    for (int i = 0; i < members; ++i) {
      chan.addPerson((i % 10 == 0   ? QStringLiteral("@")
                      : i % 10 == 1 ? QStringLiteral("+")
                                    : QString()) +
                     QStringLiteral("Member%1").arg(i));
    }
  }
};

__attribute__((noinline)) void MeasuredChannel(Program& p, const QStringList& messages) {
  const QString sender = QStringLiteral("Member17");
  const QString channel = QStringLiteral("#zibbet");
  for (const QString& m : messages) p.Z.bot().channelMessage(sender, channel, m);
}

// A sentence into out, as the reference model writes one into its string.
__attribute__((noinline)) bool MeasuredSentence(const Chain& chain, Random& rng, const QString& nick, QString& out) {
  return writeSentence(chain, randomStart(chain, rng), nick, true, rng, NoByteLimit, out);
}

__attribute__((noinline)) std::optional<ChainFile> MeasuredLoad(QFile& in, QString* why) {
  return readChainFile(in, std::numeric_limits<qint64>::max(), why);
}

__attribute__((noinline)) bool MeasuredSave(QIODevice& out, const Chain& chain) {
  return writeChainFile(out, QStringLiteral("#zibbet"), chain);
}

__attribute__((noinline)) bool MeasuredPairSentence(const Chain& chain, const Pairs& pairs, Random& rng,
                                                    const QString& nick, QString& out) {
  return writePairSentence(chain, pairs, 0, nick, rng, out);
}

// The memory figures of a chain and its pairs, per link and per pair.
void PrintMemory(const Chain& chain, const Pairs* pairs) {
  std::printf("chain-bytes %zu links %lld bytes/link %.2f", chain.memoryBytes(), chain.linkCount(),
              double(chain.memoryBytes()) / double(qMax<qint64>(1, chain.linkCount())));
  if (pairs) {
    const std::size_t bytes = pairs->pairBytes() + pairs->drawIndexBytes();
    std::printf(" pair-bytes %zu draw-index %zu pairs %lld bytes/pair %.2f", pairs->pairBytes(),
                pairs->drawIndexBytes(), pairs->pairCount(),
                double(bytes) / double(qMax<qint64>(1, pairs->pairCount())));
  }
  std::printf("\n");
}

__attribute__((noinline)) qint64 MeasuredLearning(Chain& chain, Pairs* pairs, const QStringList& work) {
  qint64 words = 0;
  for (const QString& w : work) words += learnText(chain, w, pairs);
  return words;
}

// What learning the corpus counts as learned words, outside the measured part.
// The chain (and its pairs, when asked) of the corpus's lines, learned as
// lines with no member in them.
Chain ChainOf(const Corpus& corpus, Pairs* pairs = nullptr) {
  Chain chain;
  for (const QString& m : corpus.Messages) learnText(chain, replaceNicks((m + QLatin1Char(' ')).toLower(), {}), pairs);
  return chain;
}

qint64 LearnedWords(const QStringList& messages, const NickRuns& runs) {
  Chain c;
  qint64 words = 0;
  for (const QString& m : messages) words += learnText(c, replaceNicks((m + QLatin1Char(' ')).toLower(), runs));
  return words;
}

QString DistinctWord(qint64 i) { return QStringLiteral("w") + QString::number(i, 36); }

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const QString mode = args.value(0);
  const qint64 n = args.value(1).toLongLong();
  const auto corpusOf = [&args, n](int at) {
    return args.size() > at ? CorpusFromFile(args.value(at), n) : MakeCorpus(std::numeric_limits<qint64>::max(), n);
  };
  if (mode == QLatin1String("channel")) {
    const Corpus corpus = corpusOf(2);
    Program p(args.size() > 3 ? args.value(3).toInt() : 1000);
    MeasuredChannel(p, corpus.Messages);
    const Chain& chain = p.Z.channels().slot(1)->chain;
    std::printf("lines %lld learned-words %lld chain-words %d links %lld\n", qint64(corpus.Messages.size()),
                LearnedWords(corpus.Messages, p.Z.channels().slot(1)->nickRuns), chain.wordCount(), chain.linkCount());
    if (args.size() > 4) {
      QFile out(args.value(4));
      QFile pairsOut(pairFilePath(args.value(4)));
      if (!out.open(QIODevice::WriteOnly) || !writeChainFile(out, QStringLiteral("#zibbet"), chain) ||
          !pairsOut.open(QIODevice::WriteOnly) || !writePairFile(pairsOut, chain, p.Z.channels().slot(1)->pairs)) {
        return 1;
      }
    }
  } else if (mode == QLatin1String("generate")) {
    const Corpus corpus = corpusOf(3);
    const Chain chain = ChainOf(corpus);
    // The program's own generator, seeded as given: its draws are inline.
    ClockRandom rng(0x9e3779b97f4a7c15ull);
    const QString nick = QStringLiteral("Bob");
    qint64 words = 0;
    qint64 made = 0;
    QString out;
    for (qint64 i = args.value(2).toLongLong(); i > 0; --i) {
      if (!MeasuredSentence(chain, rng, nick, out)) continue;
      ++made;
      words += out.count(QLatin1Char(' ')) + 1;
    }
    std::printf("sentences %lld words %lld chain-words %d\n", made, words, chain.wordCount());
    PrintMemory(chain, nullptr);
  } else if (mode == QLatin1String("save")) {
    const Corpus corpus = corpusOf(2);
    const Chain chain = ChainOf(corpus);
    QFile out(args.value(3));
    if (!out.open(QIODevice::WriteOnly) || !MeasuredSave(out, chain)) return 1;
    out.close();
    std::printf("bytes %lld words %d links %lld\n", out.size(), chain.wordCount(), chain.linkCount());
  } else if (mode == QLatin1String("generate-pairs")) {
    const Corpus corpus = corpusOf(3);
    Pairs pairs;
    const Chain chain = ChainOf(corpus, &pairs);
    ClockRandom rng(0x9e3779b97f4a7c15ull);
    const QString nick = QStringLiteral("Bob");
    qint64 words = 0;
    qint64 made = 0;
    QString out;
    for (qint64 i = args.value(2).toLongLong(); i > 0; --i) {
      if (!MeasuredPairSentence(chain, pairs, rng, nick, out)) continue;
      ++made;
      words += out.count(QLatin1Char(' ')) + 1;
    }
    std::printf("sentences %lld words %lld chain-words %d\n", made, words, chain.wordCount());
    PrintMemory(chain, &pairs);
  } else if (mode == QLatin1String("learn")) {
    const Corpus corpus = MakeCorpus(std::numeric_limits<qint64>::max(), n);
    QStringList work;
    for (const QString& m : corpus.Messages) work.append(replaceNicks((m + QLatin1Char(' ')).toLower(), {}));
    Chain chain;
    Pairs pairs;
    const bool withPairs = args.value(2) == QLatin1String("pairs");
    const qint64 words = MeasuredLearning(chain, withPairs ? &pairs : nullptr, work);
    std::printf("learned-words %lld links %lld memoryBytes %zu pairBytes %zu\n", words, chain.linkCount(),
                chain.memoryBytes(), pairs.memoryBytes());
  } else if (mode == QLatin1String("distinct")) {
    Chain chain;
    QString line;
    for (qint64 i = 0; i < n; ++i) {
      line += DistinctWord(i) + QLatin1Char(' ');
      if (i % 10 == 9 || i + 1 == n) {
        learnText(chain, line);
        line.clear();
      }
    }
    std::printf("words %d links %lld memoryBytes %zu\n", chain.wordCount(), chain.linkCount(), chain.memoryBytes());
  } else if (mode == QLatin1String("write-distinct") || mode == QLatin1String("write-empty")) {
    QByteArray bytes = "#file\n";
    for (qint64 i = 0; i < n; ++i) {
      if (mode == QLatin1String("write-empty")) {
        bytes += '\n';
      } else {
        bytes += DistinctWord(i).toLatin1() + ',' + QByteArray::number(i + 2 > n ? 1 : i + 2) + ",\n";
      }
    }
    if (!WriteFile(args.value(2), bytes)) return 1;
  } else if (mode == QLatin1String("load")) {
    QFile f(args.value(1));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    QString why;
    const std::optional<ChainFile> file = MeasuredLoad(f, &why);
    if (!file) {
      std::printf("refused: %s\n", qPrintable(why));
      return 1;
    }
    std::printf("words %d links %lld memoryBytes %zu\n", file->chain.wordCount(), file->chain.linkCount(),
                file->chain.memoryBytes());
  } else {
    std::fprintf(stderr, "usage: count_ai channel|generate|save|distinct|write-distinct|write-empty|load ...\n");
    return 2;
  }
  return 0;
}
