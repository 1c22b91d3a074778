// Splitting and carrying out operator lines; a pasted paragraph must not make
// the command line stall.
#include "BenchSupport.h"
#include "ai/Random.h"
#include "app/App.h"
#include "console/SplitArgs.h"
#include "irc/Connection.h"

#include <benchmark/benchmark.h>

namespace {

// Measures the splitter alone on short and long lines, then the whole way from an entered line to
// the connection. The connection sanitizes each text before counting it, so that work is part of
// the measured time although nothing leaves the program.
class NullConnection : public Connection {
 public:
  void ConnectTo(const QString&, quint16, bool) override {}
  void Send(const QString& text, SendKind) override { Bytes += SanitizeOutgoing(text).size(); }
  int State() const override { return StateConnected; }
  void Close() override {}
  qint64 Bytes = 0;
};

QString Paragraph(int words) {
  QStringList out;
  // The words repeat after 97: word0 to word96, then word0 again.
  for (int i = 0; i < words; ++i) out << QStringLiteral("word%1").arg(i % 97);
  return out.join(QLatin1Char(' '));
}

void BM_SplitArgs(benchmark::State& state) {
  const QString line = "/kick #zibbet somebody " + Paragraph(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SplitArgs(line, 3));
  // Sizes are in UTF-16 units, so a line of 100 characters counts as 200 bytes.
  state.SetBytesProcessed(state.iterations() * line.size() * qint64(sizeof(QChar)));
}
// A short line against a pasted paragraph; if splitting cost more than linear time, bytes per
// second would drop at 2000.
BENCHMARK(BM_SplitArgs)->Arg(8)->Arg(2000);

void BM_EnterLine(benchmark::State& state) {
  NullConnection tcp;
  ClockRandom rng;
  NullFiles files;
  App app(tcp, rng, files);
  app.session().setNick(QStringLiteral("Zibbet"));
  ChannelTable& table = app.channels();
  table.slot(table.createSlot(QString()))->name = QStringLiteral("#zibbet");
  const QString lines[] = {QStringLiteral("hello there, how is the goat"), QStringLiteral("/me waves"),
                           QStringLiteral("/kick somebody go away"), QStringLiteral("/msg bob see you later")};
  for (auto _ : state) {
    for (const QString& line : lines) app.console().enter(line);
  }
  benchmark::DoNotOptimize(tcp.Bytes);
  // The 4 is the number of entries in lines and has to change with it.
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_EnterLine);

}  // namespace

BENCHMARK_MAIN();
