#pragma once

#include "irc/SendQueue.h"
#include "support/Fakes.h"

#include <cstddef>
#include <cstdint>

// The entry point every target defines; libFuzzer calls it, and so does the
// replay test with the kept inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The core's objects expect an application object; made once, on first use.
void EnsureFuzzApp();

// Reads an input from its front: small numbers that steer a target (how to
// cut the rest into arrivals, when to tick), then the rest as bytes.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool Empty() const { return m_at >= m_size; }
  // The next byte, or 0 once the input is used up.
  uint8_t Byte() { return Empty() ? 0 : m_data[m_at++]; }
  // Up to n bytes from here.
  const uint8_t* Take(size_t n, size_t* got) {
    const size_t left = m_size - m_at;
    *got = n < left ? n : left;
    const uint8_t* p = m_data + m_at;
    m_at += *got;
    return p;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// A fresh program, connected as Zibbet, built on a send queue in front of a
// recording fake, as the real program is on its socket; the queue runs on a
// clock the target moves by hand.
struct QueuedWorld {
  QueuedWorld();

  // What the server sent arrives; tick() takes the complete lines in.
  void arrive(const QByteArray& data) { Tcp.RaiseData(data); }
  void tick() { Z.session().drainLines(); }

  FakeConnection Tcp;
  qint64 now = 0;
  SendQueue queue{Tcp, [this] { return now; }};
  ScriptedRandom Rng;
  FakeFileChooser Files;
  App Z{queue, Rng, Files};
  PaneRecorder Ui{Z};
};

// Aborts unless every send is a whole line of at most 512 bytes with no CR,
// LF or NUL inside it.
void CheckWire(const FakeConnection& wire);
