// The send queue under a busy channel: a reply per received line, nearly all
// dropped behind the backlog, and the split of long texts.
#include "BenchSupport.h"
#include "irc/SendQueue.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_RepliesBehindBacklog(benchmark::State& state) {
  CountingConnection inner;
  qint64 now = 0;
  SendQueue queue(inner, [&now] { return now; });
  for (int i = 0; i < 20; ++i) queue.Send(QStringLiteral("PRIVMSG #chat :typed line\r\n"));
  const QString reply = QStringLiteral("PRIVMSG #chat :the goat ate my hat and then it ran away over the hill\r\n");
  for (auto _ : state) queue.Send(reply, SendKind::Reply);
  benchmark::DoNotOptimize(queue.DroppedReplies());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepliesBehindBacklog);

void BM_SplitLongText(benchmark::State& state) {
  CountingConnection inner;
  qint64 now = 0;
  SendQueue queue(inner, [&now] { return now; });
  QString text = QStringLiteral("PRIVMSG #chat :");
  for (int i = 0; i < int(state.range(0)); ++i) text += QStringLiteral("w\u00f6rd%1 ").arg(i);
  text += QStringLiteral("\r\n");
  for (auto _ : state) {
    queue.Send(text);
    // Forgets what waits, so every round starts with the whole burst.
    queue.Close();
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SplitLongText)->Arg(60)->Arg(600);

// The same two through the structured door, as the program sends them.
void BM_MessageRepliesBehindBacklog(benchmark::State& state) {
  CountingConnection inner;
  qint64 now = 0;
  SendQueue queue(inner, [&now] { return now; });
  for (int i = 0; i < 20; ++i)
    queue.sendMessage(IrcCommand::privmsg(QStringLiteral("#chat"), QStringLiteral("typed line")));
  const OutgoingMessage reply =
      IrcCommand::privmsg(QStringLiteral("#chat"),
                          QStringLiteral("the goat ate my hat and then it ran away over the hill"), SendKind::Reply);
  for (auto _ : state) queue.sendMessage(reply);
  benchmark::DoNotOptimize(queue.DroppedReplies());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageRepliesBehindBacklog);

void BM_SplitLongMessage(benchmark::State& state) {
  CountingConnection inner;
  qint64 now = 0;
  SendQueue queue(inner, [&now] { return now; });
  QString text;
  for (int i = 0; i < int(state.range(0)); ++i) text += QStringLiteral("w\u00f6rd%1 ").arg(i);
  const OutgoingMessage m = IrcCommand::privmsg(QStringLiteral("#chat"), text);
  for (auto _ : state) {
    queue.sendMessage(m);
    queue.Close();
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SplitLongMessage)->Arg(60)->Arg(600);

}  // namespace

// The queue's timer needs an application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
