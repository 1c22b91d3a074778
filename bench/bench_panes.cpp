// The window's panes: appending a line must cost the same whether the pane is
// empty or already holds its 10,000 lines, and showing a channel with a full
// log must stay quick.
#include "ai/Random.h"
#include "channels/LineLog.h"
#include "core/AppState.h"
#include "irc/TcpConnection.h"
#include "ui/MainWindow.h"
#include "ui/QtFileChooser.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

const QString Line =
    QStringLiteral("<goatherd> the goat is on the roof again, who let it out this time? nobody knows\r\n");

// The main window shown offscreen, on real but idle seams.
struct Shown {
  Shown() {
    W.show();
    QApplication::processEvents();
  }
  AppState S;
  TcpConnection Tcp;
  ClockRandom Rng;
  QtFileChooser Files;
  MainWindow W{S, Tcp, Rng, Files};
};

void BM_AppendServerLine(benchmark::State& state) {
  Shown s;
  for (int i = 0; i < state.range(0); ++i) s.W.AppendServerText(Line);
  for (auto _ : state) s.W.AppendServerText(Line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendServerLine)->Arg(0)->Arg(1000)->Arg(int(LineLog::DefaultLimit))->Unit(benchmark::kMicrosecond);

void BM_AppendLogLine(benchmark::State& state) {
  Shown s;
  for (int i = 0; i < state.range(0); ++i) s.W.AppendLogText(Line);
  for (auto _ : state) s.W.AppendLogText(Line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLogLine)->Arg(0)->Arg(int(LineLog::DefaultLimit))->Unit(benchmark::kMicrosecond);

// Showing another channel puts its whole log into the pane.
void BM_ShowFullLog(benchmark::State& state) {
  Shown s;
  LineLog log;
  for (int i = 0; i < state.range(0); ++i) log.Append(Line.chopped(2));
  for (auto _ : state) s.W.SetLog(log);
}
BENCHMARK(BM_ShowFullLog)->Arg(100)->Arg(int(LineLog::DefaultLimit))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
