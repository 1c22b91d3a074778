#pragma once

#include "console/CommandContext.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ChainFiles;
class ChannelTable;
class ChatterBot;
class Highlights;
class IrcSession;
class Random;
class ServerPane;

// The commands about the program's server links (/server, /connect,
// /disconnect, /network), answered by the program object that holds them.
class NetworkCommands {
 public:
  virtual ~NetworkCommands() = default;
  // True when word names one of them; it then ran in ctx.
  virtual bool runNetworkCommand(const QString& word, const QString& rest, const CommandContext& ctx) = 0;
};

// The command line: text for the current channel, and the slash commands.
class Console : public QObject {
  Q_OBJECT

 public:
  // A typed text that would go out as more messages than this is refused
  // whole: one pasted line must not become a flood that takes the send
  // queue minutes to work off.
  static constexpr qsizetype MaxMessagesPerLine = 4;

  Console(IrcSession& session, ChannelTable& table, ServerPane& pane, Random& rng, QObject* parent = nullptr);

  // The bot that /preview asks; without one /preview only says so.
  void setBot(ChatterBot* bot) { m_bot = bot; }
  // The words /highlight lists and changes; without them it is unknown.
  void setHighlights(Highlights* words) { m_highlights = words; }
  // The names of the slash commands /help lists, without the "/", in its
  // order: what the command line completes.
  static QStringList commandNames();
  // Who answers the commands about server links; they run without a link
  // too.
  void setNetworkCommands(NetworkCommands* commands) { m_networkCommands = commands; }

  // Enter in the command line with text in it, in ctx (the channel it aims
  // at, where it answers); the window empties the box afterwards whatever
  // happened.
  void enter(const QString& typed, const CommandContext& ctx);
  // Carries out an operator line that begins with "/" in ctx. Dropped
  // without a trace while not connected, but for /inspect, /save, /load and
  // /recovery, which need no server, and /quit.
  void runCommand(const QString& line, const CommandContext& ctx);
  // The same aimed at the table's current slot, answering in the server
  // pane: the command line as the window and the tests type into it.
  void enter(const QString& typed);
  void runCommand(const QString& line);
  CommandContext currentContext();

  // The local time /stats counts "today" and "ago" from (tests set theirs).
  void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

  // The chain files /save, /load and /recovery act on; without them those
  // commands are unknown.
  void setChainFiles(ChainFiles* files) { m_chainFiles = files; }

  // What the server pane says when a line needs a current channel and there
  // is none.
  static QString notInChannelText();
  // What it says when a typed text of bytes would take messages lines.
  static QString tooLongText(qsizetype bytes, qsizetype messages);

 signals:
  // /inspect: the window shows the chain of slot (the current one).
  void inspectRequested(int slot);
  // /import: slot's chain (the current one) is to learn from the chat logs
  // at paths.
  void importRequested(int slot, const QStringList& paths);
  // /join with keys went out: channels and keys as typed.
  void joinKeysGiven(const QString& channels, const QString& keys);
  // /quit while not connected: no quit line can go out, but a try to
  // reconnect may be waiting, and the operator wants none.
  void quitWithoutLink();

 private:
  IrcSession& m_session;
  ChannelTable& m_table;
  ServerPane& m_pane;
  Random& m_rng;
  ChatterBot* m_bot = nullptr;
  ChainFiles* m_chainFiles = nullptr;
  NetworkCommands* m_networkCommands = nullptr;
  std::function<QDateTime()> m_now;
  Highlights* m_highlights = nullptr;

  // /save, /load and /recovery work on files alone, so they run while not
  // connected too; true when line was one of them.
  bool runFileCommand(const QString& word, const QString& rest, const CommandContext& ctx);
  ChainFiles* filesOf(const CommandContext& ctx) const { return ctx.files ? ctx.files : m_chainFiles; }
  CommandContext filesContext(const CommandContext& ctx) const {
    CommandContext with = ctx;
    with.files = filesOf(ctx);
    return with;
  }
  QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
  void recovery(const QString& rest, const CommandContext& ctx);
  void importLogs(const QString& rest, const CommandContext& ctx);
  void highlight(const QString& rest, const CommandContext& ctx);
};
