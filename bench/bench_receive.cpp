// Framing plus parsing of a burst of channel lines handled in one tick.
#include "irc/Framing.h"
#include "irc/IrcMessage.h"
#include "irc/LineFramer.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Builds a repeatable burst of channel messages from a fixed seed, then times LineFramer cutting
// it into lines and parseLine reading each one. Both benchmarks draw their input here, so equal
// line counts give identical bytes and comparable times. One keeps handing over the bytes out of
// the timing, the other counts it, piece by piece.
QByteArray Burst(int lines) {
  static const char* const words[] = {"the", "goat", "is",  "on",  "the", "roof",  "again",    "who",    "let",
                                      "it",  "out",  "lol", "yes", "no",  "maybe", "tomorrow", "coffee", "please"};
  std::mt19937 rng(42);
  QByteArray out;
  out.reserve(lines * 80);
  for (int i = 0; i < lines; ++i) {
    out += ":nick" + QByteArray::number(int(rng() % 500)) + "!user@host" + QByteArray::number(int(rng() % 97)) +
           ".example.net PRIVMSG #zibbet :";
    const int n = 3 + int(rng() % 10);
    for (int w = 0; w < n; ++w) {
      if (w) out += ' ';
      // "the" stands twice in the table, so it is drawn about twice as often as any other word.
      out += words[rng() % (sizeof words / sizeof *words)];
    }
    out += "\r\n";
  }
  return out;
}

void BM_FrameAndParseBurst(benchmark::State& state) {
  const int lines = int(state.range(0));
  const QByteArray burst = Burst(lines);
  // Summing the parameter counts gives the parsing a result that is used, so it cannot be
  // optimised away.
  qint64 params = 0;
  LineFramer framer;
  for (auto _ : state) {
    // Only the tick's work is measured; the arrival is BM_ArriveFrameAndParse.
    state.PauseTiming();
    framer.append(burst);
    state.ResumeTiming();
    framer.drainLines([&](QByteArrayView line) {
      const IrcMessage m = parseLine(DecodeLine(line));
      params += m.paramCount();
    });
    benchmark::DoNotOptimize(params);
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * burst.size());
  state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate);
}
// If the cost is linear, four times the lines take four times as long and lines_per_s stays level.
BENCHMARK(BM_FrameAndParseBurst)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The same burst arriving in socket-sized reads, each measured against the
// line limit, then cut and parsed.
void BM_ArriveFrameAndParse(benchmark::State& state) {
  const int lines = int(state.range(0));
  const QByteArray burst = Burst(lines);
  constexpr qsizetype Read = 16 * 1024;
  qint64 params = 0;
  LineFramer framer;
  for (auto _ : state) {
    // Reads end mid-line, and mid() shortens the last: 40,000 bytes arrive as 16,384, 16,384 and
    // 7,232.
    for (qsizetype at = 0; at < burst.size(); at += Read) framer.append(burst.mid(at, Read));
    framer.drainLines([&](QByteArrayView line) {
      const IrcMessage m = parseLine(DecodeLine(line));
      params += m.paramCount();
    });
    benchmark::DoNotOptimize(params);
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * burst.size());
}
BENCHMARK(BM_ArriveFrameAndParse)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
