#pragma once

#include <QObject>
#include <QString>

class ChannelTable;
class IrcSession;
class Random;
class ServerPane;

// The command line: text for the current channel, and the slash commands.
class Console : public QObject {
  Q_OBJECT

 public:
  Console(IrcSession& session, ChannelTable& table, ServerPane& pane, Random& rng, QObject* parent = nullptr);

  // Enter in the command line with text in it; the window empties the box
  // afterwards whatever happened.
  void enter(const QString& typed);
  // Carries out an operator line that begins with "/", aimed at the current
  // slot. Dropped without a trace while not connected, except /inspect,
  // which sends nothing.
  void runCommand(const QString& line);

  // What the server pane says when a line needs a current channel and there
  // is none.
  static QString notInChannelText();
  // What the server pane says to /inspect in a program without a window.
  static QString noInspectorText();

 signals:
  // /inspect: the window shows the chain of slot (the current one).
  void inspectRequested(int slot);

 private:
  IrcSession& m_session;
  ChannelTable& m_table;
  ServerPane& m_pane;
  Random& m_rng;
};
