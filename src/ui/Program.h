#pragma once

#include "ai/Random.h"
#include "app/App.h"
#include "app/QuitSignals.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"
#include "ui/MainWindow.h"
#include "ui/QtFileChooser.h"

// The running program: the real seams, the program object on them and the
// main window, made once in main() and wired together here.
class Program {
 public:
  explicit Program(const DataFolders& folders = DataFolders::standard());

  App& app() { return m_app; }
  MainWindow& window() { return m_window; }
  SendQueue& queue() { return m_queue; }

 private:
  TcpConnection m_tcp;
  // Everything the program sends goes through it, so no server sees a flood.
  SendQueue m_queue{m_tcp};
  ClockRandom m_rng;
  QtFileChooser m_files;
  App m_app;
  MainWindow m_window;
  // A logout, a shutdown or kill quits as closing the window does.
  QuitSignals m_signals;
};
