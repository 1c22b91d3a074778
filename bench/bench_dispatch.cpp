// The dispatcher with the rosters behind it: a tick full of channel talk, and
// the member list of a big channel kept while people join and part.
#include "BenchSupport.h"
#include "ai/Random.h"
#include "app/App.h"
#include "irc/Connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

class FixedRandom : public Random {
 public:
  double next() override { return 0.5; }
  void reseed() override {}
};

// The program on idle seams; a window would draw the log lines it counts.
struct Program {
  explicit Program(const DataFolders& folders = DataFolders::standard()) : Z(Tcp, Rng, Files, folders) {
    QObject::connect(&Z.channels(), &ChannelTable::logAppended, &Z,
                     [this](int, const QString& text) { LogChars += text.size() + 2; });
    Z.session().setNick(QStringLiteral("Zibbet"));
    Receive(":Zibbet!z@h JOIN :#zibbet\r\n");
  }
  // The data arrives and the session takes it in.
  void Receive(const QByteArray& data) {
    emit Tcp.DataArrived(data);
    // Every step of it, one after the other as the event loop runs them.
    do Z.session().drainLines();
    while (Z.session().linesWaiting());
  }

  CountingConnection Tcp;
  FixedRandom Rng;
  NullFiles Files;
  App Z;
  qint64 LogChars = 0;
};

QByteArray ChannelTalk(int lines) {
  static const char* const words[] = {"the", "goat", "is", "on", "the", "roof", "again", "who", "let", "it", "out"};
  std::mt19937 rng(7);
  QByteArray out;
  for (int i = 0; i < lines; ++i) {
    out += ":nick" + QByteArray::number(int(rng() % 500)) + "!u@host.example.net PRIVMSG #zibbet :";
    for (int w = 0, n = 3 + int(rng() % 10); w < n; ++w) out += QByteArray(w ? " " : "") + words[rng() % 11];
    out += "\r\n";
  }
  return out;
}

void BM_DispatchChannelTalk(benchmark::State& state) {
  const int lines = int(state.range(0));
  const QByteArray talk = ChannelTalk(lines);
  Program p;
  for (auto _ : state) p.Receive(talk);
  benchmark::DoNotOptimize(p.LogChars);
  state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchChannelTalk)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same talk with the channel's log on disk off (0), on as the receive
// path pays for it while the writer's thread writes beside it (1), and on
// until every line is in its file (2).
void BM_DispatchChannelTalkLogged(benchmark::State& state) {
  const int mode = int(state.range(0));
  const int lines = 10000;
  const QByteArray talk = ChannelTalk(lines);
  QTemporaryDir dir;
  Program p(DataFolders::under(dir.path()));
  p.Z.chainFiles().setNetwork(QStringLiteral("irc.example.net"));
  p.Z.channels().setOption(1, QStringLiteral("log"), mode == 0 ? QStringLiteral("off") : QStringLiteral("on"));
  QString failed;
  QObject::connect(&p.Z.diskLog(), &DiskLog::failed, [&failed](const QString& text) { failed = text; });
  for (auto _ : state) {
    p.Receive(talk);
    if (mode == 2) p.Z.diskLog().flush();
  }
  p.Z.diskLog().flush();
  QCoreApplication::processEvents();
  if (!failed.isEmpty()) state.SkipWithError(qPrintable(failed));
  state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchChannelTalkLogged)->ArgName("log")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A names reply of the whole channel, then every member parts, each part
// searching the shown member list.
void BM_BigChannelNamesAndParts(benchmark::State& state) {
  const int members = int(state.range(0));
  // As a server sends it: names lines within the 512 bytes of a line (one
  // line for a big channel would be dropped as overlong).
  const QByteArray head = ":srv 353 Zibbet = #zibbet :";
  QByteArray names;
  QByteArray line = head;
  QByteArray parts;
  for (int i = 0; i < members; ++i) {
    const QByteArray nick = "member" + QByteArray::number(i);
    line += (i % 10 == 0 ? "@" : "") + nick + ' ';
    if (line.size() > 400) {
      names += line + "\r\n";
      line = head;
    }
    parts += ":" + nick + "!u@h PART #zibbet\r\n";
  }
  if (line.size() > head.size()) names += line + "\r\n";
  for (auto _ : state) {
    Program p;
    p.Receive(names);
    if (p.Z.channels().shownPeople().size() != members) state.SkipWithError("the names reply was not taken in");
    p.Receive(parts);
    benchmark::DoNotOptimize(p.Z.channels().shownPeople().size());
  }
  state.counters["members"] = members;
}
BENCHMARK(BM_BigChannelNamesAndParts)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The roster of a big channel while its members leave or rename: a names
// reply, then one line per member (a PART, a QUIT, or a NICK), in an order
// that is not the roster's so that no end of the list is favoured.
enum class Leave { Part, Quit, Nick };

void BigChannelEvents(benchmark::State& state, Leave how) {
  const int members = int(state.range(0));
  const QByteArray head = ":srv 353 Zibbet = #zibbet :";
  QByteArray names;
  QByteArray line = head;
  for (int i = 0; i < members; ++i) {
    line += QByteArray(i % 10 == 0 ? "@" : "") + "member" + QByteArray::number(i) + ' ';
    if (line.size() > 400) {
      names += line + "\r\n";
      line = head;
    }
  }
  if (line.size() > head.size()) names += line + "\r\n";
  std::vector<int> order(static_cast<size_t>(members));
  for (int i = 0; i < members; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  QByteArray events;
  for (const int i : order) {
    const QByteArray nick = "member" + QByteArray::number(i);
    switch (how) {
      case Leave::Part:
        events += ":" + nick + "!u@h PART #zibbet\r\n";
        break;
      case Leave::Quit:
        events += ":" + nick + "!u@h QUIT :gone\r\n";
        break;
      case Leave::Nick:
        events += ":" + nick + "!u@h NICK renamed" + QByteArray::number(i) + "\r\n";
        break;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    Program p;
    p.Receive(names);
    if (p.Z.channels().shownPeople().size() != members) state.SkipWithError("the names reply was not taken in");
    state.ResumeTiming();
    p.Receive(events);
    benchmark::DoNotOptimize(p.Z.channels().shownPeople().size());
  }
  state.counters["events_per_s"] =
      benchmark::Counter(double(state.iterations()) * members, benchmark::Counter::kIsRate);
}

void BM_BigChannelParts(benchmark::State& state) { BigChannelEvents(state, Leave::Part); }
void BM_BigChannelQuits(benchmark::State& state) { BigChannelEvents(state, Leave::Quit); }
void BM_BigChannelNicks(benchmark::State& state) { BigChannelEvents(state, Leave::Nick); }
BENCHMARK(BM_BigChannelParts)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigChannelQuits)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigChannelNicks)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
