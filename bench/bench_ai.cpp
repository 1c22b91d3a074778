// The word-chain AI on real text: learning, generation, memory per link,
// chain files, and a burst of channel lines through the whole receive path.
//
// The corpus holds about two million words of fortunes (Corpus.h).
#include "BenchSupport.h"
#include "Corpus.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "app/App.h"
#include "irc/Connection.h"
#include "irc/Framing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <limits>
#include <random>

namespace {

// MakeCorpus checks its bounds before each draw, so the last message may carry the total a little
// past this figure: at 1,999,998 words a message of ten still goes in and the corpus ends at
// 2,000,008.
constexpr qint64 CorpusWords = 2000000;

// Drawn on the first call and kept for the whole run. The line bound is set out of reach, so the
// word count alone ends the draw.
const Corpus& TheCorpus() {
  static const Corpus corpus = MakeCorpus(CorpusWords, std::numeric_limits<qsizetype>::max());
  return corpus;
}

// The corpus as the placeholder pass hands it to learning.
const QStringList& Rewritten() {
  // Each message gets a closing blank and is lowered before the placeholders go in, here against
  // an empty roster. Doing this once, ahead of the timed loops, keeps its cost out of the learning
  // figures.
  static const QStringList texts = [] {
    QStringList out;
    for (const QString& m : TheCorpus().Messages) out.append(replaceNicks((m + QLatin1Char(' ')).toLower(), {}));
    return out;
  }();
  return texts;
}

// Learned once and shared as const; benchmarks that need it in a channel copy it into their own
// slot.
const Chain& LearnedChain() {
  static const Chain chain = [] {
    Chain c;
    for (const QString& t : Rewritten()) learnText(c, t);
    return c;
  }();
  return chain;
}

// Bytes handed out by malloc, the big blocks it maps on their own included.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A program with one channel of 1,000 members that listens.
struct Bench {
  // Z is built with references to these three, so they must stay declared above it: members are
  // constructed in this order and destroyed in reverse.
  CountingConnection Tcp;
  ClockRandom Rng;
  NullFiles Files;
  App Z{Tcp, Rng, Files};

  explicit Bench(int members = 1000) {
    Z.session().setNick(QStringLiteral("zibbet"));
    ChannelTable& table = Z.channels();
    // The benchmarks reach this channel later as slot 1, so it has to be the first one created in
    // the program.
    const int slot = table.createSlot(QString());
    Channel& chan = *table.slot(slot);
    chan.name = QStringLiteral("#zibbet");
    chan.listening = true;
    chan.aiSource = chan.name;
    chan.percent = 0;
    for (int i = 0; i < members; ++i) {
      // The last digit picks the prefix: Member0 joins as "@Member0", Member11 as "+Member11",
      // Member17 plain. With 1,000 members that gives 100, 100 and 800.
      chan.addPerson((i % 10 == 0   ? QStringLiteral("@")
                      : i % 10 == 1 ? QStringLiteral("+")
                                    : QString()) +
                     QStringLiteral("Member%1").arg(i));
    }
  }
};

void BM_Learn(benchmark::State& state) {
  const QStringList& texts = Rewritten();
  qint64 words = 0;
  for (auto _ : state) {
    // A fresh chain each pass, so every pass pays for adding the words anew. Its destruction at
    // the end of the body is timed too.
    Chain chain;
    for (const QString& t : texts) words += learnText(chain, t);
    benchmark::DoNotOptimize(chain.wordCount());
  }
  state.counters["words/s"] = benchmark::Counter(double(words), benchmark::Counter::kIsRate);
}

void BM_MemoryPerLink(benchmark::State& state) {
  const QStringList& texts = Rewritten();
  double perLink = 0;
  qint64 links = 0;
  for (auto _ : state) {
    malloc_trim(0);
    // The texts were built before the loop, so they are already in this reading and drop out of
    // the difference.
    const size_t before = HeapInUse();
    // Allocated on the heap so that the object itself counts, and deleted only after the second
    // reading.
    auto* chain = new Chain;
    for (const QString& t : texts) learnText(*chain, t);
    const size_t after = HeapInUse();
    links = chain->linkCount();
    // The growth covers the words as well as the links: 48,000,000 bytes over 2,000,000 links
    // would read as 24 bytes a link.
    perLink = double(after - before) / double(links);
    state.counters["words"] = double(chain->wordCount());
    delete chain;
  }
  state.counters["links"] = double(links);
  state.counters["bytes/link"] = perLink;
}

void BM_ChannelMessage(benchmark::State& state) {
  const QStringList& messages = TheCorpus().Messages;
  const QString sender = QStringLiteral("Member17");
  const QString channel = QStringLiteral("#zibbet");
  for (auto _ : state) {
    state.PauseTiming();
    // Learning changes the program's chain, so each pass starts from a new one, built and torn
    // down with the clock stopped.
    auto b = std::make_unique<Bench>();
    state.ResumeTiming();
    for (const QString& m : messages) b->Z.bot().channelMessage(sender, channel, m);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.counters["messages/s"] =
      benchmark::Counter(double(messages.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["words/s"] =
      benchmark::Counter(double(TheCorpus().Words) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Generate(benchmark::State& state) {
  const Chain& chain = LearnedChain();
  ClockRandom rng;
  const QString nick = QStringLiteral("Bob");
  qint64 sentences = 0;
  qint64 words = 0;
  for (auto _ : state) {
    // Picking the start word is part of the measured time. An empty result still costs time but
    // counts as no sentence.
    const std::optional<QString> s = makeSentence(chain, randomStartWord(chain, rng), nick, true, rng);
    if (s) {
      ++sentences;
      // Words are counted as blanks plus one: "a b c" holds two blanks and gives three.
      words += s->count(QLatin1Char(' ')) + 1;
    }
    benchmark::DoNotOptimize(s);
  }
  state.counters["sentences/s"] = benchmark::Counter(double(sentences), benchmark::Counter::kIsRate);
  state.counters["words/sentence"] = sentences ? double(words) / double(sentences) : 0.0;
}

void BM_SaveChain(benchmark::State& state) {
  QTemporaryDir dir;
  Bench b(0);
  b.Z.channels().slot(1)->chain = LearnedChain();
  const QString path = dir.filePath(QStringLiteral("bench.zbt"));
  for (auto _ : state) {
    if (!b.Z.chainFiles().saveChain(1, path)) state.SkipWithError("save failed");
  }
  // The chain doesn't change between passes, so the last file's size stands for each of them.
  state.SetBytesProcessed(QFileInfo(path).size() * qint64(state.iterations()));
}

void BM_LoadChain(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bench.zbt"));
  {
    // The inner scope destroys the writing program before any loading starts.
    Bench b(0);
    b.Z.channels().slot(1)->chain = LearnedChain();
    b.Z.chainFiles().saveChain(1, path);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(0);
    state.ResumeTiming();
    if (!b->Z.chainFiles().loadChain(path)) state.SkipWithError("load failed");
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(QFileInfo(path).size() * qint64(state.iterations()));
}

// 100,000 channel lines arrive at once and are handled in the steps of a tick: framing,
// parsing, dispatch, placeholders against 1,000 members, learning and the log.
void BM_BurstOneTick(benchmark::State& state) {
  constexpr int lines = 100000;
  const QStringList& messages = TheCorpus().Messages;
  QByteArray burst;
  std::mt19937 pick(7);
  qint64 words = 0;
  for (int i = 0; i < lines; ++i) {
    // The index wraps, so a corpus shorter than the burst is repeated from its first message.
    const QString& m = messages[i % messages.size()];
    words += m.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    // The sender's number stays within 0 to 999, matching the members Bench adds by default, so
    // each line comes from someone in the channel.
    burst += ":Member" + QByteArray::number(int(pick() % 1000)) + "!user@host.example PRIVMSG #zibbet :" + m.toUtf8() +
             "\r\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>();
    state.ResumeTiming();
    emit b->Tcp.DataArrived(burst);
    // Every step of it, one after the other as the event loop runs them.
    do b->Z.session().drainLines();
    while (b->Z.session().linesWaiting());
    state.PauseTiming();
    benchmark::DoNotOptimize(b->Z.channels().slot(1)->chain.wordCount());
    b.reset();
    state.ResumeTiming();
  }
  state.counters["lines/s"] =
      benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["words/s"] =
      benchmark::Counter(double(words) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(burst.size() * qint64(state.iterations()));
}

}  // namespace

BENCHMARK(BM_Learn)->Unit(benchmark::kMillisecond);
// One pass is enough, because the figures are overwritten by each pass and not summed.
BENCHMARK(BM_MemoryPerLink)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate);
// Measured by wall clock, since waiting for the disk doesn't show in CPU time; the byte rate
// follows the same clock.
BENCHMARK(BM_SaveChain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadChain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOneTick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Initialize takes the flags it knows out of argv, so whatever is left afterwards is a mistyped
  // argument and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
