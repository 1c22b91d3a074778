#include "console/Console.h"

#include "ai/Chain.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "bot/ChatterBot.h"
#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "console/SplitArgs.h"
#include "irc/Framing.h"
#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"

#include <QMetaMethod>

#include <optional>

namespace {

// One slash command being carried out.
struct Call {
  IrcSession& Session;
  ChannelTable& Table;
  ServerPane& Pane;
  Random& Rng;
  const Channel* Slot;  // the current slot, or nullptr
  int Found;            // find() of the current slot's name; /me logs there
  const QString& Line;
  QString Rest;  // everything after the first blank, unchanged

  // The link was up when the command began.
  void Send(const OutgoingMessage& m) { Session.transmit(m); }
  ArgList Split(int n) const { return SplitArgs(Line, n); }
  bool RestHasBlank() const { return Rest.contains(QLatin1Char(' ')); }
  bool RestIsChannel() const { return Rest.startsWith(QLatin1Char('#')) || Rest.startsWith(QLatin1Char('&')); }

  // The current channel's name. Without a current slot, or in one emptied by
  // our PART or a KICK, there is nothing to aim at, so the command is refused
  // with a line in the server pane.
  std::optional<QString> Current() {
    if (!Slot || Slot->name.isEmpty()) {
      Pane.add(Console::notInChannelText());
      return std::nullopt;
    }
    return Slot->name;
  }
};

void Quote(Call& k) { k.Send(IrcCommand::raw(k.Rest)); }

void Msg(Call& k) {
  const ArgList a = k.Split(2);
  k.Send(IrcCommand::privmsg(a.Arg(1), a.Arg(2)));
  k.Pane.add("[To " + a.Arg(1) + "] " + a.Arg(2) + "\r\n");
}

void Join(Call& k) {
  const ArgList a = k.Split(2);
  // The channels, the key and the line end go in sends of their own, as they
  // always have.
  for (const QByteArray& field : IrcCommand::join(a.Arg(1), a.Arg(2)).wireFields())
    k.Session.transmitText(QString::fromUtf8(field));
  k.Session.transmitText(QStringLiteral("\r\n"));
}

void Part(Call& k) {
  if (k.RestHasBlank()) {
    k.Pane.add(QStringLiteral("The channel list you entered was invalid.\r\n"));
    return;
  }
  k.Send(IrcCommand::part(k.Rest));
}

void Me(Call& k) {
  const auto cur = k.Current();
  if (!cur) return;
  k.Send(IrcCommand::action(*cur, k.Rest));
  k.Table.appendLog(k.Found, ":" + k.Session.nick() + " " + k.Rest);
}

void Nick(Call& k) {
  if (k.RestHasBlank()) return;
  k.Send(IrcCommand::nick(k.Rest));
}

void Quit(Call& k) { k.Send(IrcCommand::quit(k.Rest)); }

void Away(Call& k) { k.Send(IrcCommand::away(k.Rest)); }

void Topic(Call& k) {
  if (k.RestIsChannel()) {
    const ArgList a = k.Split(2);
    k.Send(IrcCommand::topic(a.Arg(1), a.Arg(2)));
    return;
  }
  const auto cur = k.Current();
  if (cur) k.Send(IrcCommand::topic(*cur, k.Rest));
}

void Invite(Call& k) {
  const ArgList a = k.Split(2);
  if (!a.Arg(2).isEmpty()) {
    k.Send(IrcCommand::invite(a.Arg(1), a.Arg(2)));
    return;
  }
  const auto cur = k.Current();
  if (cur) k.Send(IrcCommand::invite(a.Arg(1), *cur));
}

void Mode(Call& k) {
  if (!k.Rest.startsWith(QLatin1Char('+')) && !k.Rest.startsWith(QLatin1Char('-'))) {
    k.Send(IrcCommand::mode(k.Rest));
    return;
  }
  const auto cur = k.Current();
  if (cur) k.Send(IrcCommand::mode(*cur, k.Rest));
}

void Kick(Call& k) {
  if (k.RestIsChannel()) {
    const ArgList a = k.Split(3);
    k.Send(IrcCommand::kick(a.Arg(1), a.Arg(2), a.Arg(3)));
    return;
  }
  const auto cur = k.Current();
  if (!cur) return;
  const ArgList a = k.Split(2);
  k.Send(IrcCommand::kick(*cur, a.Arg(1), a.Arg(2)));
}

// The nick that "$n" stands for in what /say generates.
const QString SayNick = QStringLiteral("vorbo");

void Say(Call& k) {
  const Channel* here = k.Table.current();
  if (!here || here->name.isEmpty()) {
    k.Pane.add(Console::notInChannelText());
    return;
  }
  const Channel* source = k.Table.slot(here->aiSource);
  const auto sorry = [&k] { k.Pane.add(QStringLiteral("Sorry, word not in AI datbase.")); };
  // A chain with no words, or an AI that names no slot, has no start word to
  // offer; it is the same for the operator as a word that is not there.
  if (!source || source->chain.wordCount() == 0) return sorry();

  QString start = k.Rest;
  if (start.isEmpty()) start = randomStartWord(source->chain, k.Rng);
  // The walk stops after 50 words, so a word that only ever follows itself
  // cannot keep it going for ever, and sooner when one message is full.
  const std::optional<QString> sentence =
      makeSentence(source->chain, start, SayNick, false, k.Rng, privmsgTextBudget(here->name));
  if (!sentence) return sorry();
  k.Send(IrcCommand::privmsg(here->name, *sentence));
}

struct Command {
  const char* Name;
  void (*Run)(Call&);
};

// Compared in this order; the first equal name is carried out.
const Command Commands[] = {
    {"quote", Quote},    // the rest as a raw line
    {"msg", Msg},        // target, text
    {"join", Join},      // channels, key
    {"part", Part},      // channels
    {"me", Me},          // action in the current channel
    {"nick", Nick},      // new nick
    {"quit", Quit},      // message
    {"away", Away},      // message
    {"topic", Topic},    // [channel] text
    {"invite", Invite},  // nick [channel]
    {"mode", Mode},      // [target] modes
    {"kick", Kick},      // [channel] nick reason
    {"say", Say},        // start word for a generated sentence
};

}  // namespace

Console::Console(IrcSession& session, ChannelTable& table, ServerPane& pane, Random& rng, QObject* parent)
    : QObject(parent), m_session(session), m_table(table), m_pane(pane), m_rng(rng) {}

QString Console::notInChannelText() { return QStringLiteral("Not in a channel; nothing was sent."); }

QString Console::noInspectorText() { return QStringLiteral("There is no window to show the chain inspector in."); }

void Console::enter(const QString& typed) {
  // A pasted text can hold line ends; none of them may start a line of its
  // own on the wire.
  QString text = StripCrLf(typed);
  text.remove(QChar(0));
  if (text.isEmpty()) return;

  if (text.startsWith(QLatin1Char('/'))) {
    runCommand(text);
    return;
  }
  // A slot emptied by our PART or a KICK is no channel to aim at either;
  // before the first join and after a disconnect there is none at all.
  const Channel* here = m_table.current();
  if (!here || here->name.isEmpty()) {
    m_pane.add(notInChannelText());
    return;
  }
  const bool up = m_session.linkState() == LinkState::Connected;
  // send() says in the server pane when nothing could be sent; a line that
  // was not said is not logged as said.
  m_session.send(IrcCommand::privmsg(here->name, text));
  if (up) m_table.appendLog(m_table.currentSlot(), "<" + m_session.nick() + "> " + text);
}

void Console::runCommand(const QString& line) {
  // An emptied slot counts as none: its empty name finds no slot either.
  const Channel* slot = m_table.current();
  const int found = slot ? m_table.find(slot->name) : 0;
  const qsizetype blank = line.indexOf(QLatin1Char(' '));
  const QString word = (blank < 0 ? line.mid(1) : line.mid(1, qMax<qsizetype>(blank - 1, 0))).toLower();
  // Looking at a chain sends nothing, so it works offline too; a loaded
  // chain file is a slot without a channel and can be looked at as well.
  if (word == QLatin1String("inspect")) {
    if (!isSignalConnected(QMetaMethod::fromSignal(&Console::inspectRequested))) {
      m_pane.add(noInspectorText());
    } else if (!slot) {
      m_pane.add(QStringLiteral("There is no channel whose chain could be inspected."));
    } else {
      emit inspectRequested(m_table.currentSlot());
    }
    return;
  }
  if (m_session.linkState() != LinkState::Connected) return;
  m_rng.reseed();

  Call call{m_session, m_table, m_pane, m_rng, slot, found, line, blank < 0 ? QString() : line.mid(blank + 1)};
  for (const Command& cmd : Commands) {
    if (word == QLatin1String(cmd.Name)) return cmd.Run(call);
  }
  m_pane.add(QStringLiteral("Unknown /command"));
}
