#pragma once

#include "ai/Random.h"
#include "app/App.h"
#include "app/QuitSignals.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"

class FileChooser;

// The parts every running program is made of, window or none: the real
// socket behind the send queue, the random generator, the program object on
// them, and the signals that ask it to quit. The window's program and the
// headless one each hold one and add their own front end and file chooser.
struct ProgramParts {
  ProgramParts(FileChooser& files, const DataFolders& folders);

  TcpConnection tcp;
  // Everything the program sends goes through it, so no server sees a flood.
  SendQueue queue{tcp};
  ClockRandom rng;
  App app;
  // A logout, a shutdown or kill quits as the front end's own quit does.
  QuitSignals quitSignals;
};
