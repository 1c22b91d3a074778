// Arbitrary channel messages through learning and reply generation, with
// Listen and Participate on at 100 % and the random draws taken from the
// input.
#include "FuzzSupport.h"

#include "bot/ChatterBot.h"
#include "channels/ChannelTable.h"
#include "support/Fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  World w;
  w.Session.setNick(QStringLiteral("Zibbet"));
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Tcp.RaiseData(":Zibbet!u@h JOIN :#chat\r\n:srv 353 Zibbet = #chat :@Zibbet ann +bob $n c.d\r\n");
  w.Session.drainLines();
  if (Channel* chan = w.Table.slot(1)) {
    chan->listening = true;
    chan->participating = true;
    chan->percent = 100;
  }
  static const char* senders[] = {"ann", "bob", "Zibbet", "$n", "c.d", "x"};

  FuzzInput in(data, size);
  while (!in.Empty()) {
    const uint8_t steer = in.Byte();
    // Each byte becomes a draw from 0 to 255/256, never 1: 64 gives 0.25. Past the end of the
    // input, Byte() gives 0, so the draws are 0.
    for (int i = 0; i < 4; ++i) w.Rng.Script({in.Byte() / 256.0});
    size_t got = 0;
    // The length byte asks for 1 to 256 bytes; near the end got may be less, even 0, and the
    // message is then empty.
    const uint8_t* p = in.Take(size_t(in.Byte()) + 1, &got);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(got));
    w.Z.bot().channelMessage(QString::fromLatin1(senders[steer % 6]), QStringLiteral("#chat"), text);
    // Draws this message left unused would otherwise be served to the next one.
    w.Rng.Draws.clear();
  }
  return 0;
}
