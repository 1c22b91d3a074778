// The dispatcher with the rosters behind it: a tick full of channel talk, and
// the member list of a big channel kept while people join and part.
#include "BenchSupport.h"
#include "ai/Random.h"
#include "channels/FileChooser.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/View.h"
#include "irc/Connection.h"
#include "irc/Framing.h"
#include "irc/Session.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Keeps only what the dispatcher reads back: the member list.
class ListView : public NullView {
 public:
  void AppendLogText(const QString& text) override { LogChars += text.size(); }
  void ListAppend(ListId list, const QString& entry) override {
    if (list == ListId::People) People.append(entry);
  }
  void ListRemoveAt(ListId list, int pos) override {
    if (list == ListId::People) People.removeAt(pos);
  }
  void ListClear(ListId list) override {
    if (list == ListId::People) People.clear();
  }
  int ListCount(ListId list) const override { return list == ListId::People ? int(People.size()) : 1; }
  QString ListItem(ListId list, int pos) const override { return list == ListId::People ? People.value(pos) : ""; }

  QStringList People;
  qint64 LogChars = 0;
};

class FixedRandom : public Random {
 public:
  double next() override { return 0.5; }
  void reseed() override {}
};

struct Program {
  Program() {
    StartUp(S, QStringLiteral("/opt/zibbet"));
    S.Nick = QStringLiteral("Zibbet");
    Receive(":Zibbet!z@h JOIN :#zibbet\r\n");
  }
  void Receive(const QByteArray& data) {
    TCP_DataArrival(C, data);
    Timer_Timer(C);
  }

  AppState S;
  CountingConnection Tcp;
  ListView Ui;
  FixedRandom Rng;
  NullFiles Files;
  Ctx C{S, Tcp, Ui, Rng, Files};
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
  benchmark::DoNotOptimize(p.Ui.LogChars);
  state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchChannelTalk)->Arg(10000)->Unit(benchmark::kMillisecond);

// A names reply of the whole channel, then every member parts, each part
// searching the shown member list.
void BM_BigChannelNamesAndParts(benchmark::State& state) {
  const int members = int(state.range(0));
  QByteArray names = ":srv 353 Zibbet = #zibbet :";
  QByteArray parts;
  for (int i = 0; i < members; ++i) {
    const QByteArray nick = "member" + QByteArray::number(i);
    names += (i % 10 == 0 ? "@" : "") + nick + ' ';
    parts += ":" + nick + "!u@h PART #zibbet\r\n";
  }
  names += "\r\n";
  for (auto _ : state) {
    Program p;
    p.Receive(names);
    p.Receive(parts);
    benchmark::DoNotOptimize(p.Ui.People.size());
  }
  state.counters["members"] = members;
}
BENCHMARK(BM_BigChannelNamesAndParts)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
