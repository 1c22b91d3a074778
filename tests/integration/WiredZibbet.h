#pragma once

#include "ai/Random.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"

#include <functional>

// Zibbet's core straight on a real socket, its connection events wired as
// the window wires them, and the timer ticked from the wait loop.
struct WiredZibbet {
  WiredZibbet();

  // Runs the event loop with our timer ticking until cond holds.
  bool Until(const std::function<bool()>& cond, int timeoutMs = 10000);

  AppState S;
  TcpConnection Tcp;
  FakeView Ui;
  ClockRandom Rng;
  FakeFileChooser Files;
  Ctx C{S, Tcp, Ui, Rng, Files};
};
