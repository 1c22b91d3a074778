// Arbitrary server text through framing, parsing and dispatch, cut into
// arrivals of varying size with ticks in between, as a real server's bytes
// would come. What the program answers goes through the send queue, and
// every line that reaches the wire must be a whole line of at most 512 bytes.
// No line longer than MaxLineBytes is ever kept for the dispatcher.
#include "FuzzSupport.h"

#include "irc/LineFramer.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  FuzzInput in(data, size);
  const uint8_t steer = in.Byte();
  const size_t piece = size_t(steer & 0x3f) + 1;
  const int ticksEvery = (steer >> 6) + 1;

  QueuedWorld q;
  int arrivals = 0;
  while (!in.Empty()) {
    size_t got = 0;
    const uint8_t* p = in.Take(piece, &got);
    q.arrive(QByteArray(reinterpret_cast<const char*>(p), qsizetype(got)));
    const QByteArray& buf = q.Z.session().framer().buffered();
    if (buf.size() - (buf.lastIndexOf('\n') + 1) > MaxLineBytes) std::abort();
    if (++arrivals % ticksEvery == 0) {
      q.tick();
      q.now += 500;
      q.queue.Pump(q.now);
    }
  }
  q.tick();
  if (q.Z.session().framer().buffered().size() > MaxLineBytes) std::abort();
  for (const QByteArray& line : q.Tcp.Sends) {
    if (line.size() > SendQueue::MaxWireBytes || !line.endsWith("\r\n")) std::abort();
  }
  return 0;
}
