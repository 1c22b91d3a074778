// What the bot's filters cost on every channel message, next to what
// learning the message costs, on the lines of the fortunes corpus: the URL,
// command and CTCP checks, the ignore list and the named check, against the
// placeholder pass and learning into a chain that already knows the corpus,
// and the bot's one pass over a line against the steps it stands for.
#include "FortuneLines.h"
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "bot/ReplyRules.h"
#include "bot/WorkingText.h"
#include "channels/ChannelOptions.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace {

struct Corpus {
  QStringList Lines;
  NickRuns Roster;
  ChannelOptions Options;   // three ignore masks, answer when named
  ChannelOptions Defaults;  // as a new channel starts
};

const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    for (const QStringList& fortune : FortuneTexts()) c.Lines += fortune;
    // A channel of 50 members, three of them ignored.
    for (int i = 0; i < 50; ++i) c.Roster.insert(QStringLiteral("member%1").arg(i));
    for (const char* mask : {"+otherbot", "+*!*@*.bots.example.net", "+spam?*!~*@*"}) c.Options.set("ignore", mask);
    c.Options.named = true;
    return c;
  }();
  return corpus;
}

const QString Nick = QStringLiteral("Member17");
const QString User = QStringLiteral("~member");
const QString Host = QStringLiteral("host.example.org");
const QString Ours = QStringLiteral("zibbet");

// Everything the bot asks of a message before it learns or answers it.
int FilterOne(const ChannelOptions& o, const QString& text, const QString& work) {
  int out = 0;
  out += o.ignores(Nick, User, Host);
  if (o.filterCommands) out += startsWithCommandPrefix(text);
  if (o.filterCtcp) out += isCtcpRequest(text);
  if (o.filterUrls) out += holdsUrl(work);
  if (o.named) out += namesNick(work, Ours);
  return out;
}

qint64 LearnOne(const Corpus& c, Chain& chain, const QString& work) {
  return learnText(chain, replaceNicks(work, c.Roster));
}

QStringList WorkingTexts(const QStringList& lines) {
  QStringList out;
  for (const QString& l : lines) out.append((l + QLatin1Char(' ')).toLower());
  return out;
}

void BM_Filters(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const ChannelOptions& options = c.Options;
  const QStringList work = WorkingTexts(c.Lines);
  int hits = 0;
  for (auto _ : state) {
    for (qsizetype i = 0; i < c.Lines.size(); ++i) hits += FilterOne(options, c.Lines[i], work[i]);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["messages/s"] =
      benchmark::Counter(double(c.Lines.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One check alone, by number in the order FilterOne makes them.
void BM_OneFilter(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const QStringList work = WorkingTexts(c.Lines);
  const int which = int(state.range(0));
  int hits = 0;
  for (auto _ : state) {
    for (qsizetype i = 0; i < c.Lines.size(); ++i) {
      const QString& text = c.Lines[i];
      switch (which) {
        case 0:
          hits += c.Options.ignores(Nick, User, Host);
          break;
        case 1:
          hits += startsWithCommandPrefix(text);
          break;
        case 2:
          hits += isCtcpRequest(text);
          break;
        case 3:
          hits += holdsUrl(work[i]);
          break;
        default:
          hits += namesNick(work[i], Ours);
          break;
      }
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetLabel(std::array<const char*, 5>{"ignore list", "command", "ctcp", "url", "named"}[std::size_t(which)]);
}

void BM_Learn(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const QStringList work = WorkingTexts(c.Lines);
  Chain chain;
  for (const QString& w : work) LearnOne(c, chain, w);
  for (auto _ : state) {
    for (const QString& w : work) LearnOne(c, chain, w);
  }
  state.counters["messages/s"] =
      benchmark::Counter(double(c.Lines.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// What a line costs before learning: lowered with its blank, looked over for
// a URL and given its placeholders, as separate steps (0) or in the one pass
// the bot makes (1).
void BM_LinePass(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const bool onePass = state.range(0) != 0;
  state.SetLabel(onePass ? "one pass" : "three steps");
  WorkingText pass;
  qint64 out = 0;
  for (auto _ : state) {
    for (const QString& line : c.Lines) {
      if (onePass) {
        pass.read(line, &c.Roster);
        out += pass.holdsUrl() + pass.rewritten().size();
      } else {
        const QString work = (line + QLatin1Char(' ')).toLower();
        out += holdsUrl(work) + replaceNicks(work, c.Roster).size();
      }
    }
  }
  benchmark::DoNotOptimize(out);
  state.counters["messages/s"] =
      benchmark::Counter(double(c.Lines.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Both in one run, in the order the bot takes them; the ratio is what the
// filters add to learning. The messages go in blocks that are read once
// untimed first: in the bot a message arrives fresh from the parser, so
// neither part should pay for fetching it from memory.
void BM_FilterShareOfLearning(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr qsizetype Block = 256;
  const Corpus& c = TheCorpus();
  const ChannelOptions& options = state.range(0) ? c.Options : c.Defaults;
  state.SetLabel(state.range(0) ? "three ignore masks, named on" : "a new channel's options");
  const QStringList work = WorkingTexts(c.Lines);
  Chain chain;
  for (const QString& w : work) LearnOne(c, chain, w);
  Clock::duration filters{}, learning{};
  int hits = 0;
  qint64 touched = 0;
  for (auto _ : state) {
    for (qsizetype from = 0; from < c.Lines.size(); from += Block) {
      const qsizetype to = qMin(c.Lines.size(), from + Block);
      for (qsizetype i = from; i < to; ++i) {
        for (const QChar ch : c.Lines[i]) touched += ch.unicode();
        for (const QChar ch : work[i]) touched += ch.unicode();
      }
      const auto t0 = Clock::now();
      for (qsizetype i = from; i < to; ++i) hits += FilterOne(options, c.Lines[i], work[i]);
      const auto t1 = Clock::now();
      for (qsizetype i = from; i < to; ++i) LearnOne(c, chain, work[i]);
      const auto t2 = Clock::now();
      filters += t1 - t0;
      learning += t2 - t1;
    }
  }
  benchmark::DoNotOptimize(hits);
  benchmark::DoNotOptimize(touched);
  const double n = double(c.Lines.size()) * double(state.iterations());
  state.counters["filter_ns/msg"] = std::chrono::duration<double, std::nano>(filters).count() / n;
  state.counters["learn_ns/msg"] = std::chrono::duration<double, std::nano>(learning).count() / n;
  state.counters["filters/learning"] = double(filters.count()) / double(learning.count());
}

}  // namespace

BENCHMARK(BM_Filters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFilter)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Learn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterShareOfLearning)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
