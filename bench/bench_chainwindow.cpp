// The chain inspector on a chain of a million words: opening the window,
// filtering, sorting by each column, scrolling, one look of the live refresh
// timer, and what a selected word costs (its predecessors are a scan).
#include "ai/Chain.h"
#include "ai/Random.h"
#include "app/App.h"
#include "channels/ChainTableModel.h"
#include "irc/TcpConnection.h"
#include "ui/ChainWindow.h"
#include "ui/QtFileChooser.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr qint32 Words = 1000000;

// Made-up words of 2 to 11 letters, drawn with a fixed seed; every word is
// followed by three words drawn the same way, repeats and all.
const Chain& BigChain() {
  static const Chain chain = [] {
    Chain c;
    c.reserve(Words);
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> length(2, 11);
    std::uniform_int_distribution<int> letter('a', 'z');
    while (c.wordCount() < Words) {
      QString w(length(rng), Qt::Uninitialized);
      for (QChar& ch : w) ch = QChar(letter(rng));
      c.findOrAppend(w);
    }
    std::uniform_int_distribution<qint32> pos(1, Words);
    for (qint32 p = 1; p <= Words; ++p)
      for (int i = 0; i < 3; ++i) c.addLink(p, pos(rng));
    return c;
  }();
  return chain;
}

struct Inspected {
  Inspected() {
    ChannelTable& table = Z.channels();
    const int slot = table.createSlot(QStringLiteral("#big"));
    table.slot(slot)->name = QStringLiteral("#big");
    table.slot(slot)->chain = BigChain();
  }
  TcpConnection Tcp;
  ClockRandom Rng;
  QtFileChooser Files;
  App Z{Tcp, Rng, Files};
};

Inspected& World() {
  static Inspected w;
  return w;
}

void BM_OpenWindow(benchmark::State& state) {
  Inspected& w = World();
  for (auto _ : state) {
    ChainWindow win(w.Z.channels(), 1);
    win.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(win.model().rowCount());
  }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
  Inspected& w = World();
  ChainWindow win(w.Z.channels(), 1);
  bool on = false;
  for (auto _ : state) {
    on = !on;
    win.model().setFilter(on ? QStringLiteral("qu") : QStringLiteral("zy"));
    benchmark::DoNotOptimize(win.model().rowCount());
  }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  Inspected& w = World();
  ChainWindow win(w.Z.channels(), 1);
  bool down = false;
  for (auto _ : state) {
    down = !down;
    win.model().sort(int(state.range(0)), down ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}
BENCHMARK(BM_Sort)
    ->Arg(ChainTableModel::WordColumn)
    ->Arg(ChainTableModel::SuccessorsColumn)
    ->Arg(ChainTableModel::OccurrencesColumn)
    ->Unit(benchmark::kMillisecond);

// One page down and the rows drawn.
void BM_ScrollPage(benchmark::State& state) {
  Inspected& w = World();
  ChainWindow win(w.Z.channels(), 1);
  win.show();
  QApplication::processEvents();
  auto* view = win.findChild<QTableView*>(QStringLiteral("tblWords"));
  QScrollBar* bar = view->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
    view->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);

// A look of the refresh timer when nothing was learned.
void BM_IdleRefresh(benchmark::State& state) {
  Inspected& w = World();
  ChainWindow win(w.Z.channels(), 1);
  for (auto _ : state) win.refresh();
}
BENCHMARK(BM_IdleRefresh)->Unit(benchmark::kMillisecond);

void BM_SelectWord(benchmark::State& state) {
  Inspected& w = World();
  ChainWindow win(w.Z.channels(), 1);
  qint32 pos = 1;
  for (auto _ : state) {
    win.selectWord(pos);
    pos = pos % Words + 7919;
  }
}
BENCHMARK(BM_SelectWord)->Unit(benchmark::kMillisecond);

void BM_FileSize(benchmark::State& state) {
  const Chain& c = BigChain();
  for (auto _ : state) benchmark::DoNotOptimize(chainFileSize(QStringLiteral("#big"), c));
}
BENCHMARK(BM_FileSize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
