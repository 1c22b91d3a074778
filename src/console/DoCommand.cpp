#include "console/DoCommand.h"

#include "ai/Random.h"
#include "ai/Reply.h"
#include "ai/Sentence.h"
#include "console/SplitArgs.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/Panes.h"
#include "irc/Connection.h"
#include "irc/IrcCommand.h"

#include <optional>

namespace {

// One slash command being carried out.
struct Call {
  Ctx& C;
  const ChanRec* Slot;  // the current slot, or nullptr
  int Found;            // FindChan of the current slot's name; /me logs there
  const QString& Line;
  QString Rest;  // everything after the first blank, unchanged

  void Send(const OutgoingMessage& m) { C.Tcp.sendMessage(m); }
  ArgList Split(int n) const { return SplitArgs(Line, n); }
  bool RestHasBlank() const { return Rest.contains(QLatin1Char(' ')); }
  bool RestIsChannel() const { return Rest.startsWith(QLatin1Char('#')) || Rest.startsWith(QLatin1Char('&')); }

  // The current channel's name. Without a current slot, or in one emptied by
  // our PART or a KICK, there is nothing to aim at, so the command is refused
  // with a line in the server pane.
  std::optional<QString> Current() {
    if (!Slot || Slot->Name.isEmpty()) {
      AddServerText(C, NotInChannelText());
      return std::nullopt;
    }
    return Slot->Name;
  }
};

void Quote(Call& k) { k.Send(IrcCommand::raw(k.Rest)); }

void Msg(Call& k) {
  const ArgList a = k.Split(2);
  k.Send(IrcCommand::privmsg(a.Arg(1), a.Arg(2)));
  AddServerText(k.C, "[To " + a.Arg(1) + "] " + a.Arg(2) + k.C.S.CrLf);
}

void Join(Call& k) {
  const ArgList a = k.Split(2);
  // The channels, the key and the line end go in sends of their own, as they
  // always have.
  for (const QByteArray& field : IrcCommand::join(a.Arg(1), a.Arg(2)).wireFields())
    k.C.Tcp.Send(QString::fromUtf8(field));
  k.C.Tcp.Send(k.C.S.CrLf);
}

void Part(Call& k) {
  if (k.RestHasBlank()) {
    AddServerText(k.C, QStringLiteral("The channel list you entered was invalid.") + k.C.S.CrLf);
    return;
  }
  k.Send(IrcCommand::part(k.Rest));
}

void Me(Call& k) {
  const auto cur = k.Current();
  if (!cur) return;
  k.Send(IrcCommand::action(*cur, k.Rest));
  AddChanLog(k.C, k.Found, ":" + k.C.S.Nick + " " + k.Rest);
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
  AppState& s = k.C.S;
  const ChanRec* here = s.Current();
  if (!here || here->Name.isEmpty()) {
    AddServerText(k.C, NotInChannelText());
    return;
  }
  const ChanRec* source = s.Slot(here->AI);
  const auto sorry = [&k] { AddServerText(k.C, QStringLiteral("Sorry, word not in AI datbase.")); };
  // A chain with no words, or an AI that names no slot, has no start word to
  // offer; it is the same for the operator as a word that is not there.
  if (!source || source->Chain.wordCount() == 0) return sorry();

  QString start = k.Rest;
  if (start.isEmpty()) start = randomStartWord(source->Chain, k.C.Rng);
  // The walk stops after 50 words, so a word that only ever follows itself
  // cannot keep it going for ever, and sooner when one message is full.
  const std::optional<QString> sentence =
      makeSentence(source->Chain, start, SayNick, false, k.C.Rng, PrivmsgTextBudget(here->Name));
  if (!sentence) return sorry();
  k.Send(IrcCommand::privmsg(here->Name, *sentence));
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

QString NotInChannelText() { return QStringLiteral("Not in a channel; nothing was sent."); }

void DoCommand(Ctx& c, const ChanRec* slot, const QString& line) {
  const int found = slot ? FindChan(c.S, slot->Name) : 0;
  if (c.Tcp.State() != Connection::StateConnected) return;
  c.Rng.reseed();

  const qsizetype blank = line.indexOf(QLatin1Char(' '));
  const QString word = (blank < 0 ? line.mid(1) : line.mid(1, qMax<qsizetype>(blank - 1, 0))).toLower();
  Call call{c, slot, found, line, blank < 0 ? QString() : line.mid(blank + 1)};
  for (const Command& cmd : Commands) {
    if (word == QLatin1String(cmd.Name)) return cmd.Run(call);
  }
  AddServerText(c, QStringLiteral("Unknown /command"));
}
