// Arbitrary operator input, one command line per input line, typed while in
// a channel: the argument splitter and every slash command. Whatever is typed,
// what reaches the wire through the send queue is whole lines of at most 512
// bytes.
#include "FuzzSupport.h"

#include "console/CommandLine.h"
#include "irc/Framing.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  QueuedWorld q;
  TCP_DataArrival(q.c,
                  ":Zibbet!u@h JOIN :#chat\r\n:srv 353 Zibbet = #chat :@Zibbet ann +bob\r\n"
                  ":ann!a@h PRIVMSG #chat :hello there bob . how are you\r\n");
  Timer_Timer(q.c);

  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const QByteArray& line : input.split('\n')) {
    q.w.Rng.Script({0.25, 0.5, 0.75});
    txtCmd_Enter(q.c, QString::fromUtf8(line));
    q.now += 700;
    q.queue.Pump(q.now);
  }
  for (int i = 0; q.queue.Waiting() > 0 && i < 100000; ++i) {
    q.now += SendQueue::PaceMs;
    q.queue.Pump(q.now);
  }
  CheckWire(q.w.Tcp);
  return 0;
}
