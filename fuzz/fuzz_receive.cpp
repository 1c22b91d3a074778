// Arbitrary server text through framing, parsing and dispatch, cut into
// arrivals of varying size with ticks in between, as a real server's bytes
// would come.
#include "FuzzSupport.h"

#include "irc/Framing.h"
#include "support/Fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  FuzzInput in(data, size);
  const uint8_t steer = in.Byte();
  const size_t piece = size_t(steer & 0x3f) + 1;
  const int ticksEvery = (steer >> 6) + 1;

  World w;
  w.S.Nick = QStringLiteral("Zibbet");
  w.Tcp.CurrentState = Connection::StateConnected;
  int arrivals = 0;
  while (!in.Empty()) {
    size_t got = 0;
    const uint8_t* p = in.Take(piece, &got);
    TCP_DataArrival(w.C, QByteArray(reinterpret_cast<const char*>(p), qsizetype(got)));
    if (++arrivals % ticksEvery == 0) Timer_Timer(w.C);
  }
  Timer_Timer(w.C);
  return 0;
}
