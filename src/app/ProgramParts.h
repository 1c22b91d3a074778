#pragma once

#include "ai/Random.h"
#include "app/App.h"
#include "app/QuitSignals.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"

#include <list>

class FileChooser;

// A socket with the send queue in front of it: what one network sends goes
// through its queue, so no server sees a flood.
struct QueuedConnection {
  TcpConnection tcp;
  SendQueue queue{tcp};
};

// The parts every running program is made of, window or none: the real
// socket behind the send queue, the random generator, the program object on
// them, and the signals that ask it to quit. The window's program and the
// headless one each hold one and add their own front end and file chooser.
struct ProgramParts {
  ProgramParts(FileChooser& files, const DataFolders& folders);

  TcpConnection tcp;
  // Everything the first network sends goes through it.
  SendQueue queue{tcp};
  // The sockets and queues of the further networks, one each, made as the
  // program object asks for them (a list: they never move).
  std::list<QueuedConnection> more;
  ClockRandom rng;
  App app;
  // A logout, a shutdown or kill quits as the front end's own quit does.
  QuitSignals quitSignals;
};
