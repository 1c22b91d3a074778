#pragma once

#include "ai/Random.h"
#include "core/AppState.h"
#include "core/QuitSignals.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"
#include "ui/MainWindow.h"
#include "ui/QtFileChooser.h"

class Connection;
class QObject;
struct Ctx;

// The running program: its state, the real seams and the main window, made
// once in main() and wired together here.
class Program {
 public:
  explicit Program(const QString& programFolder);

  MainWindow& window() { return m_window; }

  // Hands the connection's events to the core's handlers for them. The
  // connections live as long as context.
  static void wireConnection(Connection& connection, Ctx& c, QObject* context);

 private:
  AppState m_state;
  TcpConnection m_tcp;
  // Everything the core sends goes through it, so no server sees a flood.
  SendQueue m_queue{m_tcp};
  ClockRandom m_rng;
  QtFileChooser m_files;
  MainWindow m_window;
  // A logout, a shutdown or kill quits as closing the window does.
  QuitSignals m_signals;
};
