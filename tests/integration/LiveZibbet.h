#pragma once

#include "ai/Random.h"
#include "app/App.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

// A recorder that counts channel-log lines instead of keeping them, so that a
// long run's memory is the program's own.
class CountingRecorder : public PaneRecorder {
 public:
  using PaneRecorder::PaneRecorder;

  void appendLog(const QString& text) override {
    ++LogLines;
    if (!CountPrefix.isEmpty() && text.startsWith(CountPrefix)) ++PrefixLines;
    LastLog = text;
  }
  void showLog(const LineLog&) override {}

  qint64 LogLines = 0;
  // Lines that start with CountPrefix, e.g. one member's messages.
  QString CountPrefix;
  qint64 PrefixLines = 0;
  QString LastLog;
};

// The program object on a real socket as the program builds it: the send
// queue between the socket and the session, its reports in the server pane,
// and the session's own 500 ms tick, timed.
class LiveZibbet : public QObject {
  Q_OBJECT

 public:
  LiveZibbet();
  ~LiveZibbet() override;

  // Connects and registers; true once the welcome arrived.
  bool Connect(quint16 port, const QString& nick, int timeoutMs = 10000);
  // Joins a channel through the panel's Add button and turns Participate on
  // there at 100 %; true once the server confirmed the join.
  bool JoinAndParticipate(const QString& channel, int timeoutMs = 10000);
  bool IsConnected() const { return Tcp.State() == Connection::StateConnected && !Closed; }
  // Once what was handed to the logs on disk is written: the lines of
  // channel's log files (of every day) that hold text, and their bytes.
  qint64 LoggedLines(const QString& channel, const QByteArray& text, qint64* bytes = nullptr);

  TemporaryFolders Folders;
  TcpConnection Tcp;
  SendQueue Queue{Tcp};
  ClockRandom Rng;
  FakeFileChooser Files;
  FakeSettingsStore Store;
  App Z;
  CountingRecorder Ui{Z};
  ChannelTable& Table;
  IrcSession& Session;

  // Ticks of the session, and the longest one.
  qint64 Ticks = 0;
  qint64 LongestTickMs = 0;
  bool Closed = false;

 protected:
  // Starts the clock of a tick as the session's timer fires.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isSessionTick(QObject* o) const;

  QPointer<QTimer> m_tick;
  QElapsedTimer m_tickClock;
};
