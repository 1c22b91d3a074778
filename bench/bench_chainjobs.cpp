// A big chain file loaded and saved on the chain files' worker while the
// calling thread runs its event loop with a 5 ms heartbeat: the time a file
// takes, and the longest the heartbeat had to wait meanwhile.
// ZIBBET_BENCH_CHAIN_MB sets the file's size (500 MB unless told).
#include "BenchSupport.h"
#include "ai/Random.h"
#include "app/App.h"
#include "channels/ChainFiles.h"
#include "support/BigChainFile.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

qint64 Megabytes() {
  const int told = qEnvironmentVariableIntValue("ZIBBET_BENCH_CHAIN_MB");
  return told > 0 ? told : 500;
}

const QString& BigFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("big.zbt"));
    WriteBigChainFile(p, Megabytes(), 4242);
    return p;
  }();
  return path;
}

struct Program {
  CountingConnection Tcp;
  ClockRandom Rng;
  NullFiles Files;
  App Z{Tcp, Rng, Files};
};

// Runs the event loop with a 5 ms heartbeat until the jobs are through;
// returns the longest gap between two beats.
qint64 RunUntilIdle(ChainJobs& jobs, const std::function<void()>& start) {
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer beat;
  beat.setInterval(5);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = qMax(longest, now - last);
    last = now;
  });
  QObject::connect(&jobs, &ChainJobs::idle, &loop, &QEventLoop::quit);
  clock.start();
  beat.start();
  start();
  if (jobs.busy()) loop.exec();
  return qMax(longest, clock.elapsed() - last);
}

void BM_LoadOffThread(benchmark::State& state) {
  const QString path = BigFile();
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<Program>();
    state.ResumeTiming();
    ChainFiles& files = p->Z.chainFiles();
    longest = qMax(longest, RunUntilIdle(files.jobs(), [&] {
                     // The Load button's path, without its dialog.
                     files.replaceChain(p->Z.channels().createSlot(QStringLiteral("#big")), path);
                   }));
    if (p->Z.channels().slot(1)->chain.wordCount() == 0) state.SkipWithError("load failed");
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(QFileInfo(path).size() * qint64(state.iterations()));
  state.counters["longest_gap_ms"] = double(longest);
}

void BM_SaveOffThread(benchmark::State& state) {
  Program p;
  ChainFiles& files = p.Z.chainFiles();
  if (!files.loadChain(BigFile())) state.SkipWithError("load failed");
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("copy.zbt"));
  qint64 longest = 0;
  for (auto _ : state) {
    longest = qMax(longest, RunUntilIdle(files.jobs(), [&] { files.saveSlotTo(1, out); }));
  }
  state.SetBytesProcessed(QFileInfo(out).size() * qint64(state.iterations()));
  state.counters["longest_gap_ms"] = double(longest);
}

}  // namespace

BENCHMARK(BM_LoadOffThread)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOffThread)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
