// The window's panes: appending a line must cost the same whether the pane is
// empty or already holds its 10,000 lines, and showing a channel with a full
// log must stay quick.
#include "BenchSupport.h"
#include "ai/Random.h"
#include "app/App.h"
#include "channels/LineLog.h"
#include "irc/TcpConnection.h"
#include "ui/MainWindow.h"
#include "ui/QtFileChooser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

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

// The window on a busy channel: shown, the channel selected with 1,000
// members, Listen and Participate on (at 0 %, so that no reply is made).
struct Busy {
  Busy() {
    Z.session().setNick(QStringLiteral("zibbet"));
    ChannelTable& table = Z.channels();
    const int slot = table.createSlot(QString());
    Channel& chan = *table.slot(slot);
    chan.name = QStringLiteral("#zibbet");
    chan.listening = true;
    chan.participating = true;
    chan.aiSource = chan.name;
    chan.percent = 0;
    for (int i = 0; i < 1000; ++i) chan.addPerson(QStringLiteral("Member%1").arg(i));
    table.select(0);
    W.show();
    QApplication::processEvents();
  }

  CountingConnection Tcp;
  ClockRandom Rng;
  NullFiles Files;
  App Z{Tcp, Rng, Files};
  MainWindow W{Z};
};

// 100,000 channel lines arrive at once. Reported: how long until all are in
// the log, and the longest the window's thread went without running its
// events meanwhile (the longest gap of a 5 ms timer), the window's freeze.
void BM_BurstIntoWindow(benchmark::State& state) {
  constexpr int lines = 100000;
  const QStringList words = QString(Line).chopped(2).split(QLatin1Char(' '));
  QByteArray burst;
  for (int i = 0; i < lines; ++i) {
    QString text;
    for (int w = 0; w < 6 + i % 9; ++w) text += words[(i * 7 + w * 3) % words.size()] + QLatin1Char(' ');
    burst += ":Member" + QByteArray::number(i % 1000) + "!user@host.example PRIVMSG #zibbet :" + text.toUtf8() + "\r\n";
  }
  qint64 worstGap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Busy>();
    int seen = 0;
    QEventLoop loop;
    QObject::connect(&b->Z.channels(), &ChannelTable::logAppended, &loop, [&] {
      if (++seen == lines) loop.quit();
    });
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceBeat.elapsed());
      sinceBeat.restart();
    });
    state.ResumeTiming();
    emit b->Tcp.DataArrived(burst);
    // As the session's tick would take it.
    QTimer::singleShot(0, &b->Z.session(), [&b] { b->Z.session().drainLines(); });
    sinceBeat.start();
    beat.start();
    loop.exec();
    longest = std::max(longest, sinceBeat.elapsed());
    // What the last step put into the panes is drawn, too.
    QApplication::processEvents();
    state.PauseTiming();
    beat.stop();
    worstGap = std::max(worstGap, longest);
    b.reset();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = double(worstGap);
  state.counters["lines/s"] =
      benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BurstIntoWindow)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
