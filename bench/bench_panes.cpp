// The window's panes: appending a line must cost the same whether the pane is
// empty or already holds its 10,000 lines, and showing a channel with a full
// log must stay quick.
#include "ai/Random.h"
#include "app/App.h"
#include "channels/LineLog.h"
#include "irc/TcpConnection.h"
#include "ui/MainWindow.h"
#include "ui/QtFileChooser.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

const QString Line =
    QStringLiteral("<goatherd> the goat is on the roof again, who let it out this time? nobody knows\r\n");

// The main window shown offscreen, on real but idle seams, with one channel
// shown.
struct Shown {
  Shown() {
    ChannelTable& table = Z.channels();
    table.slot(table.createSlot(QStringLiteral("#zibbet")))->name = QStringLiteral("#zibbet");
    table.select(0);
    W.show();
    QApplication::processEvents();
  }
  // A line for the log pane, as the channel table announces it; the log
  // itself is left alone, so only the pane is measured.
  void logLine() { emit Z.channels().logAppended(1, Line.chopped(2), QDateTime::currentDateTime()); }

  TcpConnection Tcp;
  ClockRandom Rng;
  QtFileChooser Files;
  App Z{Tcp, Rng, Files};
  MainWindow W{Z};
};

void BM_AppendServerLine(benchmark::State& state) {
  Shown s;
  ServerPane& pane = s.Z.serverPane();
  for (int i = 0; i < state.range(0); ++i) pane.addText(Line);
  for (auto _ : state) pane.addText(Line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendServerLine)->Arg(0)->Arg(1000)->Arg(int(LineLog::DefaultLimit))->Unit(benchmark::kMicrosecond);

void BM_AppendLogLine(benchmark::State& state) {
  Shown s;
  for (int i = 0; i < state.range(0); ++i) s.logLine();
  for (auto _ : state) s.logLine();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLogLine)->Arg(0)->Arg(int(LineLog::DefaultLimit))->Unit(benchmark::kMicrosecond);

// Showing another channel puts its whole log into the pane.
void BM_ShowFullLog(benchmark::State& state) {
  Shown s;
  LineLog& log = s.Z.channels().slot(1)->log;
  // Stamped, as the table stamps every line.
  const QDateTime at = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < state.range(0); ++i) log.append(Line.chopped(2), at);
  for (auto _ : state) s.Z.channels().show();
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
