// Arbitrary text through the send queue, in sends of varying size and kind
// with the clock moving on between them. Whatever goes in, every line that
// reaches the connection is a whole line of at most 512 bytes, and a message
// goes out as as many lines as SendQueue::LinesFor counts.
#include "FuzzSupport.h"

#include "irc/IrcCommand.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  FuzzInput in(data, size);
  FakeConnection inner;
  inner.CurrentState = Connection::StateConnected;
  qint64 now = 0;
  SendQueue queue(inner, [&now] { return now; });
  queue.SetNotify([](const QString&) {});
  while (!in.Empty()) {
    const uint8_t steer = in.Byte();
    const size_t len = size_t(in.Byte()) * 4;
    size_t got = 0;
    const uint8_t* p = in.Take(len, &got);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(got));
    queue.Send(text, (steer & 1) ? SendKind::Reply : SendKind::Normal);
    now += (steer >> 1) * 100;
    if (steer == 0xff) queue.Close();
    queue.Pump(now);
  }
  // Everything still waiting goes out at the pace, none of it lost.
  for (int i = 0; queue.Waiting() > 0 && i < 100000; ++i) {
    now += SendQueue::PaceMs;
    queue.Pump(now);
  }
  if (queue.Waiting() != 0) std::abort();
  CheckWire(inner);

  // The count the command line judges a typed text by is what goes out.
  const QString whole = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const OutgoingMessage& m : {IrcCommand::privmsg(QStringLiteral("#c"), whole),
                                   IrcCommand::action(QStringLiteral("#c"), whole), IrcCommand::raw(whole)}) {
    FakeConnection out;
    out.CurrentState = Connection::StateConnected;
    qint64 at = 0;
    SendQueue counted(out, [&at] { return at; });
    counted.SetNotify([](const QString&) {});
    counted.sendMessage(m);
    while (counted.Waiting() > 0) {
      at += SendQueue::PaceMs;
      counted.Pump(at);
    }
    if (out.Sends.size() != SendQueue::LinesFor(m)) std::abort();
    CheckWire(out);
  }
  return 0;
}
