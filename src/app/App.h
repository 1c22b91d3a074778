#pragma once

#include "app/ConnectFields.h"
#include "bot/ChatterBot.h"
#include "channels/ChainFiles.h"
#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "console/Console.h"
#include "irc/IrcSession.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class Connection;
class FileChooser;
class Random;
struct IrcMessage;

// The program: the session on the connection it is given, the channel table,
// the chain files, the chatter bot and the command line, wired together, and
// what the server's lines do to them. The window, a headless program and the
// tests each build one on their own seams.
class App : public QObject {
  Q_OBJECT
  // Whether the panes draw each line's time before it (kept under
  // display/timestamps by the settings store).
  Q_PROPERTY(bool showTimestamps READ showTimestamps WRITE setShowTimestamps NOTIFY showTimestampsChanged)

 public:
  // How long a quit waits for the server to close after the quit line.
  static constexpr int QuitWaitMs = 5000;

  // connection: everything the program sends goes through it (the send queue
  // in the program). programFolder is the folder the program file lies in.
  App(Connection& connection, Random& rng, FileChooser& files, const QString& programFolder, QObject* parent = nullptr);

  ServerPane& serverPane() { return m_pane; }
  IrcSession& session() { return m_session; }
  ChannelTable& channels() { return m_table; }
  ChainFiles& chainFiles() { return m_chainFiles; }
  ChatterBot& bot() { return m_bot; }
  Console& console() { return m_console; }

  // The connect dialog's Connect button. Returns the message to show with the
  // dialog left open, or nothing when the dialog is to close.
  std::optional<QString> connectToServer(const ConnectFields& f);
  // The Disconnect button.
  void disconnectFromServer() { m_session.quit(); }
  // A request to end the program (the window closing): true when it may end
  // now; while connected the quit line goes out first and the server's close
  // (or the quit wait running out) ends it.
  bool requestQuit();
  // The Add button: joins the channels as typed.
  void joinChannel(const QString& text);
  // Ends the program as if the server had closed: our side closes, the
  // unsaved chains get their copies.
  void endWithoutServer();
  // Ends the program at once (once).
  void endProgram();

  bool quitting() const { return m_quitting; }
  bool ended() const { return m_ended; }
  QTimer& quitTimer() { return m_quitTimer; }

  // Acts on one received line.
  void dispatch(const IrcMessage& m);

  bool showTimestamps() const { return m_showTimestamps; }
  void setShowTimestamps(bool on);
  // The clock that stamps the lines of the panes (tests set theirs).
  void setClock(const std::function<QDateTime()>& clock);

 signals:
  void captionChanged(const QString& caption);
  // The program is over.
  void programEnded();
  void showTimestampsChanged(bool on);

 private:
  void linkClosed();
  void serverLine(const IrcMessage& m);
  void peerLine(const IrcMessage& m);
  void privmsg(const IrcMessage& m);
  void join(const IrcMessage& m);
  void part(const IrcMessage& m);
  void kick(const IrcMessage& m);
  void joinLine(const IrcMessage& m);
  void quitLine(const IrcMessage& m);
  void nickLine(const IrcMessage& m);
  void topicLine(const IrcMessage& m);
  void noticeLine(const IrcMessage& m);
  void serverNotice(const IrcMessage& m);
  void topicReply(const IrcMessage& m);
  void topicWhoTime(const IrcMessage& m);

  ServerPane m_pane;
  IrcSession m_session;
  ChannelTable m_table;
  ChainFiles m_chainFiles;
  ChatterBot m_bot;
  Console m_console;
  QTimer m_quitTimer;
  bool m_quitting = false;
  bool m_ended = false;
  bool m_showTimestamps = true;
};
