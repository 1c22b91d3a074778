#pragma once

#include "ai/Random.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"

#include <QElapsedTimer>
#include <QTimer>

// A view that counts channel-log lines instead of keeping them, so that a
// long run's memory is the program's own.
class CountingView : public FakeView {
 public:
  void AppendLogText(const QString& text) override {
    ++LogLines;
    if (!CountPrefix.isEmpty() && text.startsWith(CountPrefix)) ++PrefixLines;
    LastLog = text;
  }
  void SetLog(const LineLog&) override {}

  qint64 LogLines = 0;
  // Lines that start with CountPrefix, e.g. one member's messages.
  QString CountPrefix;
  qint64 PrefixLines = 0;
  QString LastLog;
};

// Zibbet's core on a real socket, wired as the program wires it: the send
// queue between the socket and the core, its reports in the server pane, and
// the 500 ms tick on a real timer, timed.
class LiveZibbet : public QObject {
  Q_OBJECT

 public:
  LiveZibbet();

  // Connects and registers; true once the welcome arrived.
  bool Connect(quint16 port, const QString& nick, int timeoutMs = 10000);
  // Joins a channel through the panel's Add button and turns Participate on
  // there at 100 %; true once the server confirmed the join.
  bool JoinAndParticipate(const QString& channel, int timeoutMs = 10000);
  bool IsConnected() const { return Tcp.State() == Connection::StateConnected && !Closed; }

  TcpConnection Tcp;
  SendQueue Queue{Tcp};
  AppState S;
  CountingView Ui;
  ClockRandom Rng;
  FakeFileChooser Files;
  Ctx C{S, Queue, Ui, Rng, Files};

  QTimer Tick;
  qint64 Ticks = 0;
  qint64 LongestTickMs = 0;
  bool Closed = false;
};
