// Arbitrary operator input, one command line per input line, typed while in
// a channel: the argument splitter and every slash command. Whatever is typed,
// what reaches the wire through the send queue is whole lines of at most 512
// bytes.
#include "FuzzSupport.h"

#include "console/Console.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  QueuedWorld q;
  q.arrive(
      ":Zibbet!u@h JOIN :#chat\r\n:srv 353 Zibbet = #chat :@Zibbet ann +bob\r\n"
      ":ann!a@h PRIVMSG #chat :hello there bob . how are you\r\n");
  q.tick();

  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const QByteArray& line : input.split('\n')) {
    q.Rng.Script({0.25, 0.5, 0.75});
    q.Z.console().enter(QString::fromUtf8(line));
    q.now += 700;
    q.queue.Pump(q.now);
  }
  for (int i = 0; q.queue.Waiting() > 0 && i < 100000; ++i) {
    q.now += SendQueue::PaceMs;
    q.queue.Pump(q.now);
  }
  CheckWire(q.Tcp);
  return 0;
}
