#pragma once

#include "console/CommandContext.h"
#include "irc/CaseMapping.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Console;
class IrcSession;
class OwnerList;
class ServerPane;

// A message from IRC that may be an owner's command.
struct RemoteRequest {
  QString nick;
  QString user;
  QString host;
  // The services account the server says the sender is logged in to; empty
  // when not, or not known.
  QString account;
  QString text;
  // Where it was said: a channel, or empty for a private message to us.
  QString channel;
};

// Owners tend the bot from IRC: "!stats" in a private message, or
// "!ournick stats" in a channel, runs the console command of that name in
// a context of its own, its answers sent back (as NOTICEs to the owner, or
// to the channel it was asked in), at most AnswerLines of them. Only the
// commands that name no file and send no raw line run; the others say they
// are local only. Anyone else gets no answer at all, so the bot tells no
// stranger what it would do. Every command run is written to the pane with
// who ran it.
class RemoteCommands : public QObject {
  Q_OBJECT

 public:
  // The most lines one command answers with; the last one says how many
  // more there were.
  static constexpr int AnswerLines = 5;
  // From all owners together, the most answer lines in a minute: what goes
  // past it is dropped, so that commands from IRC cannot flood the link.
  static constexpr int LinesPerMinute = 25;

  explicit RemoteCommands(Console& console, QObject* parent = nullptr);

  // Milliseconds on a clock that never goes back (tests set theirs).
  void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

  // A member spoke in channel: an owner's command without a channel aims
  // there.
  void noteSpoke(const QString& nick, const QString& channel, CaseMapping mapping);

  // Runs r when it is an owner's command; network gives the link's session,
  // table, chain files and bot, pane the link's server pane. True when the message was a command from an
  // owner (run, refused or dropped), which is then neither learned nor
  // answered as chat.
  bool handle(const RemoteRequest& r, const OwnerList& owners, const CommandContext& network, ServerPane& pane);

  // Whether r may be a command for us at all: a private message with "!",
  // or "!ournick ..." in a channel. Only those are worth asking the server
  // who sent them.
  static bool addressed(const RemoteRequest& r, const IrcSession& session);

  // The commands that run from IRC, and those that never do.
  static bool allowed(const QString& word);
  static bool localOnly(const QString& word);

 private:
  // The console line for the command, or empty with the refusal in *why.
  QString consoleLine(const QString& word, const QString& rest, QString* why) const;
  int aimedSlot(const RemoteRequest& r, const QString& rest, const CommandContext& network) const;
  bool roomForAnswer();
  void answer(const CommandContext& network, const QString& target, bool notice, const QStringList& lines);
  qint64 now() const;

  Console& m_console;
  std::function<qint64()> m_clock;
  // Where each member (by folded nick) last spoke.
  QHash<QString, QString> m_lastChannel;
  // When each answer line of the last minute went out.
  QList<qint64> m_sent;
  // A dropped command was told in the pane this minute already.
  bool m_toldDrop = false;
};
