// Arbitrary operator input, one command line per input line, typed while in
// a channel: the argument splitter and every slash command. Whatever is typed,
// what reaches the wire through the send queue is whole lines of at most 512
// bytes.
#include "FuzzSupport.h"

#include "console/CommandLine.h"
#include "irc/Framing.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  World w;
  w.S.Nick = QStringLiteral("Zibbet");
  w.Tcp.CurrentState = Connection::StateConnected;
  qint64 now = 0;
  SendQueue queue(w.Tcp, [&now] { return now; });
  queue.SetNotify([](const QString&) {});
  Ctx c{w.S, queue, w.Ui, w.Rng, w.Files};
  TCP_DataArrival(c,
                  ":Zibbet!u@h JOIN :#chat\r\n:srv 353 Zibbet = #chat :@Zibbet ann +bob\r\n"
                  ":ann!a@h PRIVMSG #chat :hello there bob . how are you\r\n");
  Timer_Timer(c);

  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const QByteArray& line : input.split('\n')) {
    w.Rng.Script({0.25, 0.5, 0.75});
    txtCmd_Enter(c, QString::fromUtf8(line));
    now += 700;
    queue.Pump(now);
  }
  for (int i = 0; queue.Waiting() > 0 && i < 100000; ++i) {
    now += SendQueue::PaceMs;
    queue.Pump(now);
  }
  for (const QByteArray& wire : w.Tcp.Sends) {
    if (wire.size() > SendQueue::MaxWireBytes || !wire.endsWith("\r\n")) std::abort();
    const QByteArrayView body(wire.constData(), wire.size() - 2);
    if (body.contains('\r') || body.contains('\n') || body.contains('\0')) std::abort();
  }
  return 0;
}
