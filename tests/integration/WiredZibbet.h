#pragma once

#include "ai/Random.h"
#include "app/App.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"

#include <functional>

// The program object straight on a real socket, without the send queue; the
// session's tick is also called from the wait loop, so that lines are taken
// in as soon as they arrive.
struct WiredZibbet {
  WiredZibbet();

  // Runs the event loop, ticking, until cond holds.
  bool Until(const std::function<bool()>& cond, int timeoutMs = 10000);

  TemporaryFolders Folders;
  TcpConnection Tcp;
  ClockRandom Rng;
  FakeFileChooser Files;
  FakeSettingsStore Store;
  App Z;
  PaneRecorder Ui{Z};
  ChannelTable& Table;
  IrcSession& Session;
};
