#include "console/Console.h"

#include "ai/Chain.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "bot/ChatterBot.h"
#include "channels/ChainFiles.h"
#include "channels/ChannelTable.h"
#include "channels/Highlights.h"
#include "channels/ServerPane.h"
#include "console/FigureCommands.h"
#include "console/SplitArgs.h"
#include "irc/Framing.h"
#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"
#include "irc/SendQueue.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QRegularExpression>

#include <optional>
#include <tuple>
#include <utility>

namespace {

// Whether m, carrying text the operator typed, goes out as few enough
// messages; when not, the server pane says so and nothing is to be sent.
bool FitsTypedLine(const OutgoingMessage& m, const QString& text, const CommandContext& ctx) {
  const qsizetype messages = SendQueue::LinesFor(m);
  if (messages <= Console::MaxMessagesPerLine) return true;
  ctx.say(Console::tooLongText(text.toUtf8().size(), messages));
  return false;
}

// One slash command being carried out.
struct Call {
  IrcSession& Session;
  ChannelTable& Table;
  // Where the command answers.
  struct Answer {
    const CommandContext& Ctx;
    void add(const QString& line) const { Ctx.say(line); }
  } Reply;
  Random& Rng;
  ChatterBot* Bot;
  const Channel* Slot;  // the current slot, or nullptr
  int Found;            // find() of the current slot's name; /me logs there
  const QString& Line;
  QString Rest;  // everything after the first blank, unchanged

  // The link was up when the command began.
  void Send(const OutgoingMessage& m) { Session.transmit(m); }
  // The same for a message with typed text in it, which may be too long to
  // send: false when it was not sent.
  bool SendTyped(const OutgoingMessage& m, const QString& text) {
    if (!FitsTypedLine(m, text, Reply.Ctx)) return false;
    Send(m);
    return true;
  }
  ArgList Split(int n) const { return SplitArgs(Line, n); }
  bool RestHasBlank() const { return Rest.contains(QLatin1Char(' ')); }
  bool RestIsChannel() const { return Rest.startsWith(QLatin1Char('#')) || Rest.startsWith(QLatin1Char('&')); }

  // The current channel's name. Without a current slot, or in one emptied by
  // our PART or a KICK, there is nothing to aim at, so the command is refused
  // with a line in the server pane.
  std::optional<QString> Current() {
    if (!Slot || Slot->name.isEmpty()) {
      Reply.add(Console::notInChannelText());
      return std::nullopt;
    }
    return Slot->name;
  }
};

// A raw PRIVMSG is split as any other, so it is held to the same limit.
void Quote(Call& k) { k.SendTyped(IrcCommand::raw(k.Rest), k.Rest); }

// A target the operator typed goes out as one parameter or not at all.
bool PlainTarget(Call& k, const QString& target) {
  if (isPlainParam(target)) return true;
  k.Reply.add(target.isEmpty() ? QStringLiteral("Name a nick or channel first.")
                               : QStringLiteral("\"%1\" is no nick or channel; nothing was sent.").arg(target));
  return false;
}

// Where what we send to target shows: the log of its channel or query, a
// new query for a nick; 0 for a target we have no place for (a channel we
// are not in, a list of several), whose line goes to the server pane.
int PlaceOf(Call& k, const QString& target, bool openQuery) {
  if (const int n = k.Table.find(target); n >= 1 && k.Table.slot(n)->name.size()) return n;
  if (!openQuery || !isPlainWord(target) || k.Session.support().isChannel(target)) return 0;
  return k.Table.openQuery(target);
}

// What we said to target, where it shows; line is how the pane says it.
void SaidTo(Call& k, const QString& target, const QString& logLine, const QString& paneLine, bool openQuery) {
  if (const int n = PlaceOf(k, target, openQuery))
    k.Table.appendLog(n, logLine);
  else
    k.Reply.add(paneLine);
}

// What a message to services that carries a password shows of itself: its
// command word. The query's log may be kept on disk.
QString ShownText(const QString& text) {
  static const QStringList secretWords{"IDENTIFY", "REGISTER", "GHOST", "RECOVER", "RELEASE", "LOGIN", "SETPASS"};
  const QString word = text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
  if (!secretWords.contains(word.toUpper()) || !text.trimmed().contains(QLatin1Char(' '))) return text;
  return word + QStringLiteral(" (hidden)");
}

void Msg(Call& k) {
  const ArgList a = k.Split(2);
  if (!PlainTarget(k, a.Arg(1))) return;
  if (!k.SendTyped(IrcCommand::privmsg(a.Arg(1), a.Arg(2)), a.Arg(2))) return;
  const QString shown = ShownText(a.Arg(2));
  SaidTo(k, a.Arg(1), "<" + k.Session.nick() + "> " + shown, "[To " + a.Arg(1) + "] " + shown + "\r\n", true);
}

void Notice(Call& k) {
  const ArgList a = k.Split(2);
  if (!PlainTarget(k, a.Arg(1))) return;
  if (!k.SendTyped(IrcCommand::notice(a.Arg(1), a.Arg(2)), a.Arg(2))) return;
  SaidTo(k, a.Arg(1), "-" + k.Session.nick() + "- " + a.Arg(2), "[Notice to " + a.Arg(1) + "] " + a.Arg(2), false);
}

// "/ctcp nick COMMAND [args]"; a PING without a token carries the time, as
// its answer brings back.
void Ctcp(Call& k) {
  const ArgList a = k.Split(3);
  if (!PlainTarget(k, a.Arg(1))) return;
  const QString command = a.Arg(2).toUpper();
  if (command.isEmpty()) {
    k.Reply.add(QStringLiteral("Usage: /ctcp nick COMMAND [arguments]"));
    return;
  }
  QString args = a.Arg(3);
  if (command == QLatin1String("PING") && args.isEmpty()) args = QString::number(QDateTime::currentMSecsSinceEpoch());
  const OutgoingMessage m = IrcCommand::ctcp(a.Arg(1), command, args);
  if (!k.SendTyped(m, args)) return;
  const QString shown = "[CTCP " + command + (args.isEmpty() ? QString() : QLatin1Char(' ') + args) + " to " +
                        a.Arg(1) + QLatin1Char(']');
  SaidTo(k, a.Arg(1), shown, shown, false);
}

// The words after the command, each its own parameter; false, with a line
// for the operator, when one could not stand alone.
bool Words(Call& k, QStringList* words) {
  *words = k.Rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& w : *words) {
    if (!isPlainParam(w)) {
      k.Reply.add(QStringLiteral("\"%1\" cannot be sent as it is; nothing was sent.").arg(w));
      return false;
    }
  }
  return true;
}

void Whois(Call& k) {
  QStringList words;
  if (!Words(k, &words)) return;
  if (words.isEmpty()) return k.Reply.add(QStringLiteral("Usage: /whois nick"));
  k.Send(IrcCommand::whois(words));
}

void Whowas(Call& k) {
  QStringList words;
  if (!Words(k, &words)) return;
  if (words.isEmpty()) return k.Reply.add(QStringLiteral("Usage: /whowas nick"));
  k.Send(IrcCommand::whowas(words));
}

void List(Call& k) {
  QStringList words;
  if (Words(k, &words)) k.Send(IrcCommand::list(words));
}

void Names(Call& k) {
  QString channel = k.Rest.trimmed();
  if (channel.isEmpty()) {
    const auto cur = k.Current();
    if (!cur) return;
    channel = *cur;
  }
  if (PlainTarget(k, channel)) k.Send(IrcCommand::names(channel));
}

// "/query nick [text]": the query with nick, made the current slot.
void Query(Call& k) {
  const ArgList a = k.Split(2);
  const QString nick = a.Arg(1);
  if (!isPlainWord(nick) || k.Session.support().isChannel(nick)) {
    k.Reply.add(nick.isEmpty() ? QStringLiteral("Usage: /query nick [text]")
                               : QStringLiteral("\"%1\" is no nick to talk with.").arg(nick));
    return;
  }
  const int n = k.Table.openQuery(nick);
  k.Table.select(n - 1);
  if (a.Arg(2).isEmpty()) return;
  if (k.SendTyped(IrcCommand::privmsg(nick, a.Arg(2)), a.Arg(2)))
    k.Table.appendLog(n, "<" + k.Session.nick() + "> " + ShownText(a.Arg(2)));
}

// "/close [name]": a query is closed, a channel parted; the current one
// without a name.
void Close(Call& k) {
  const QString name = k.Rest.trimmed();
  const int n = name.isEmpty() ? k.Table.currentSlot() : k.Table.find(name);
  const Channel* c = k.Table.slot(n);
  if (!c || c->name.isEmpty()) {
    k.Reply.add(name.isEmpty() ? QStringLiteral("Nothing to close here.")
                               : QStringLiteral("No open channel or query is called ") + name + QLatin1Char('.'));
    return;
  }
  if (c->query) return k.Table.closeQuery(n);
  if (k.Table.isChannelSlot(n) && isPlainWord(c->name)) return k.Send(IrcCommand::part(c->name));
  k.Reply.add(QStringLiteral("Only a channel or a query can be closed."));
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
    k.Reply.add(QStringLiteral("The channel list you entered was invalid.\r\n"));
    return;
  }
  k.Send(IrcCommand::part(k.Rest));
}

void Me(Call& k) {
  const auto cur = k.Current();
  if (!cur) return;
  if (!k.SendTyped(IrcCommand::action(*cur, k.Rest), k.Rest)) return;
  k.Table.appendLog(k.Found, actionLine(k.Session.nick(), k.Rest));
}

void Nick(Call& k) {
  if (k.RestHasBlank()) return;
  k.Send(IrcCommand::nick(k.Rest));
}

void Quit(Call& k) { k.Send(IrcCommand::quit(k.Rest)); }

void Away(Call& k) { k.Send(IrcCommand::away(k.Rest)); }

// "/topic [#channel]" asks for the topic, which the server's answer shows;
// "/topic [#channel] -delete" clears it; any other text sets it.
void Topic(Call& k) {
  QString channel, text;
  if (k.RestIsChannel()) {
    const ArgList a = k.Split(2);
    channel = a.Arg(1);
    text = a.Arg(2);
  } else {
    const auto cur = k.Current();
    if (!cur) return;
    channel = *cur;
    text = k.Rest;
  }
  if (text.trimmed().isEmpty())
    k.Send(IrcCommand::topicQuery(channel));
  else if (text.trimmed() == QLatin1String("-delete"))
    k.Send(IrcCommand::topic(channel, QString()));
  else
    k.Send(IrcCommand::topic(channel, text));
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
  const Channel* here = k.Slot;
  if (!here || here->name.isEmpty()) {
    k.Reply.add(Console::notInChannelText());
    return;
  }
  // The bot knows the chains of the other networks too.
  const Channel* source = k.Bot ? k.Bot->answeringChannel(*here) : k.Table.slot(k.Table.aiSlot(*here));
  const auto sorry = [&k] { k.Reply.add(ChatterBot::noSentenceText()); };
  // A chain with no words, or an AI that names no slot, has no start word to
  // offer; it is the same for the operator as a word that is not there.
  if (!source || source->chain.wordCount() == 0) return sorry();

  // The walk stops after 50 words, so a word that only ever follows itself
  // cannot keep it going for ever, and sooner when one message is full. A
  // word given starts the sentence; without one it starts as replies here do.
  const qsizetype budget = privmsgTextBudget(here->name);
  const std::optional<QString> sentence = k.Rest.isEmpty()
                                              ? styledSentence(*source, here->options.style, SayNick, k.Rng, budget)
                                              : makeSentence(source->chain, k.Rest, SayNick, false, k.Rng, budget);
  if (!sentence) return sorry();
  k.SendTyped(IrcCommand::privmsg(here->name, *sentence), *sentence);
}

// The first word of text and what follows its blank, as typed.
std::pair<QString, QString> FirstWord(const QString& text) {
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank < 0) return {text, QString()};
  return {text.left(blank), text.mid(blank + 1)};
}

bool NamesChannel(const QString& word) {
  return word.startsWith(QLatin1Char('#')) || word.startsWith(QLatin1Char('&'));
}

// /set [#channel] [NAME [VALUE]]: a channel's settings by name.
void Set(Call& k) {
  auto [word, rest] = FirstWord(k.Rest.trimmed());
  int slot = 0;
  if (NamesChannel(word)) {
    slot = k.Table.find(word);
    if (!slot) {
      k.Reply.add(word + QStringLiteral(": no such channel."));
      return;
    }
    std::tie(word, rest) = FirstWord(rest.trimmed());
  } else {
    if (!k.Current()) return;
    slot = k.Found;
  }
  const QString channel = k.Table.slot(slot)->name;
  const auto show = [&](const QString& name) {
    const QString value = k.Table.option(slot, name);
    k.Reply.add(channel + QLatin1Char(' ') + name + QLatin1Char(' ') +
                (value.isEmpty() ? QStringLiteral("(none)") : value));
  };
  const QStringList names = ChannelTable::optionNames();
  if (word.isEmpty()) {
    for (const QString& name : names) show(name);
    return;
  }
  const QString name = word.toLower();
  if (!names.contains(name)) {
    k.Reply.add(QStringLiteral("No setting is called ") + word + QStringLiteral("; there are ") +
                names.join(QStringLiteral(", ")) + QLatin1Char('.'));
    return;
  }
  if (rest.trimmed().isEmpty()) return show(name);
  QString why;
  // The bot knows the other networks' chains, which "ai" may name too.
  const bool set = name == QLatin1String("ai") && k.Bot ? k.Bot->chooseChain(slot, rest, &why)
                                                        : k.Table.setOption(slot, name, rest, &why);
  if (!set) {
    k.Reply.add(channel + QLatin1Char(' ') + name + QStringLiteral(" not set: ") + why + QLatin1Char('.'));
    return;
  }
  show(name);
}

// /preview [#channel|network/#channel] [word], /preview send, /preview
// drop: a reply the operator sees before it goes out. Without a channel the
// current channel's AI answers (on whichever network it is); a named
// channel's own chain answers otherwise.
void Preview(Call& k) {
  if (!k.Bot) {
    k.Reply.add(QStringLiteral("No bot to ask for a preview."));
    return;
  }
  const QString rest = k.Rest.trimmed();
  if (rest.compare(QLatin1String("drop"), Qt::CaseInsensitive) == 0) {
    k.Reply.add(k.Bot->preview().isEmpty() ? QStringLiteral("No preview to drop.")
                                           : QStringLiteral("Preview dropped."));
    k.Bot->dropPreview();
    return;
  }
  if (rest.compare(QLatin1String("send"), Qt::CaseInsensitive) == 0) {
    if (k.Bot->preview().isEmpty()) {
      k.Reply.add(QStringLiteral("No preview to send; /preview makes one."));
      return;
    }
    if (!k.Current()) return;
    if (!k.Bot->sendPreview(k.Found)) k.Reply.add(QStringLiteral("The preview reads as a command and is not sent."));
    return;
  }
  auto [word, start] = FirstWord(rest);
  const Channel* source = nullptr;
  if (NamesChannel(word) && k.Table.find(word)) {
    source = k.Table.slot(k.Table.find(word));
  } else if (const Channel* other = word.contains(QLatin1Char('/')) ? k.Bot->chainOf(word) : nullptr) {
    source = other;
  } else {
    if (!k.Current()) return;
    source = k.Bot->answeringChannel(*k.Slot);
    start = rest;
  }
  const QString target = k.Slot && !k.Slot->name.isEmpty() ? k.Slot->name : QString();
  if (!k.Bot->makePreview(source, start.trimmed(), target)) {
    k.Reply.add(ChatterBot::noSentenceText());
    return;
  }
  k.Reply.add(QStringLiteral("Preview: ") + k.Bot->preview() +
              QStringLiteral("  (/preview send to say it here, /preview drop to discard it)"));
}

// Makes the named channel the current one, as choosing it in the channel
// list does; where there is no list (the headless program) it is the way to
// aim plain lines elsewhere.
void SelectChannel(Call& k) {
  const QString name = k.Rest.trimmed();
  if (name.isEmpty()) {
    // Alone, it says which one that is.
    if (const auto cur = k.Current()) k.Reply.add(QStringLiteral("The current channel is ") + *cur + QLatin1Char('.'));
    return;
  }
  const int n = k.Table.find(name);
  if (n < 1) {
    k.Reply.add(QStringLiteral("Not in ") + name + QStringLiteral("; the current channel stays."));
    return;
  }
  k.Table.select(n - 1);
}

// What /help lists, one command a line.
const char* const HelpLines[] = {
    "/join #channel[,#other] [key]  join channels",
    "/part #channel  leave a channel",
    "/msg nick text  send a private message (it shows in the query with nick)",
    "/query nick [text]  open a query with nick and make it current",
    "/close [name]  close a query, or part a channel (the current one without a name)",
    "/notice target text  send a notice",
    "/ctcp nick command [arguments]  send a client query (VERSION, PING, TIME...)",
    "/whois nick, /whowas nick  who someone is (or was)",
    "/names [#channel]  who is in a channel",
    "/list [#channel | options]  the server's channels",
    "/me text  an action in the current channel",
    "/say [word]  say a sentence of the channel's chain, starting with word",
    "/nick name  change your nick",
    "/topic [#channel] [text | -delete]  show a channel's topic, set it, or clear it",
    "/mode [target] modes  set modes (the current channel for +/-)",
    "/kick [#channel] nick [reason]  kick someone",
    "/invite nick [#channel]  invite someone",
    "/away [message]  mark yourself away, or back without a message",
    "/quote line  send a raw line to the server",
    "/quit [message]  leave the server",
    "/channel [#channel]  make a joined channel the current one",
    "/set [#channel] [name [value]]  show or change a channel's settings",
    "/preview [#channel] [word] | send | drop  a reply to look at before it goes out",
    "/inspect [#channel] [word]  open a channel's chain inspector, or show a word's links",
    "/stats [#channel]  a channel's chain in figures: size, file, lines learned, replies, most linked words",
    "/save [file]  save the current channel's chain (to its own file without one)",
    "/load file  replace the current channel's chain with a chain file",
    "/recovery [load|delete N|all]  list, load or delete recovery copies",
    "/forget word, /forget -containing text  take words out of the current channel's chain",
    "/import file...  teach the current channel's chain from chat logs (\"quote\" paths with blanks)",
    "/server add name host[/port] [-tls] [-nick nick] [-fingerprint sha256], /server list, /server remove name  "
    "the networks kept",
    "/connect name, /disconnect [name]  connect a network, or disconnect it (the current one without a name)",
    "/network [name]  the network typed commands and text go to",
    "/owner add|remove account | nick!user@host, /owner list  who may command the bot from IRC (!help there)",
    "/highlight add|remove word, /highlight list  the words besides your nick that mark a line",
    "/help  this list",
};

void Help(const CommandContext& ctx) {
  ctx.say(QStringLiteral("Commands:"));
  for (const char* line : HelpLines) ctx.say(QStringLiteral("  ") + QLatin1String(line));
}

// "/forget WORD" or "/forget -containing TEXT" on the current slot's own
// chain. Words are held lower-cased, so what is typed is lowered as well. A
// chain works without a link, so this needs none.
void Forget(const CommandContext& ctx, const QString& rest) {
  Channel* here = ctx.table->slot(ctx.slot);
  if (!here) {
    ctx.say(QStringLiteral("No channel is selected; nothing was forgotten."));
    return;
  }
  static const QString containingFlag = QStringLiteral("-containing");
  const bool containing = rest == containingFlag || rest.startsWith(containingFlag + QLatin1Char(' '));
  const QString text = (containing ? rest.mid(containingFlag.size() + 1) : rest).toLower();
  if (text.isEmpty()) {
    ctx.say(QStringLiteral("Usage: /forget WORD, or /forget -containing TEXT"));
    return;
  }
  const QString where = here->name.isEmpty() ? QStringLiteral("this chain") : "the chain of " + here->name;
  ctx.say(here->brain.forget(text, containing, where));
}

struct Command {
  const char* Name;
  void (*Run)(Call&);
};

// Compared in this order; the first equal name is carried out.
const Command Commands[] = {
    {"quote", Quote},            // the rest as a raw line
    {"msg", Msg},                // target, text
    {"join", Join},              // channels, key
    {"part", Part},              // channels
    {"me", Me},                  // action in the current channel
    {"nick", Nick},              // new nick
    {"quit", Quit},              // message
    {"away", Away},              // message
    {"topic", Topic},            // [channel] [text | -delete]
    {"invite", Invite},          // nick [channel]
    {"mode", Mode},              // [target] modes
    {"kick", Kick},              // [channel] nick reason
    {"say", Say},                // start word for a generated sentence
    {"set", Set},                // [channel] [name [value]]
    {"preview", Preview},        // [channel] [word] | send | drop
    {"channel", SelectChannel},  // channel to make current
    {"notice", Notice},          // target, text
    {"ctcp", Ctcp},              // target, command, arguments
    {"whois", Whois},            // nicks
    {"whowas", Whowas},          // nicks
    {"list", List},              // channels or options
    {"names", Names},            // [channel]
    {"query", Query},            // nick, text
    {"close", Close},            // [channel or query]
};

}  // namespace

Console::Console(IrcSession& session, ChannelTable& table, ServerPane& pane, Random& rng, QObject* parent)
    : QObject(parent), m_session(session), m_table(table), m_pane(pane), m_rng(rng) {}

QString Console::notInChannelText() { return QStringLiteral("Not in a channel; nothing was sent."); }

QString Console::tooLongText(qsizetype bytes, qsizetype messages) {
  return QStringLiteral("Not sent: the text is %1 bytes long and would take %2 messages; one line may take at most %3.")
      .arg(bytes)
      .arg(messages)
      .arg(MaxMessagesPerLine);
}

CommandContext Console::currentContext() {
  return CommandContext{&m_session, &m_table, m_table.currentSlot(), [this](const QString& line) { m_pane.add(line); }};
}

void Console::enter(const QString& typed) { enter(typed, currentContext()); }

void Console::runCommand(const QString& line) { runCommand(line, currentContext()); }

void Console::enter(const QString& typed, const CommandContext& ctx) {
  // A pasted text can hold line ends; none of them may start a line of its
  // own on the wire.
  QString text = StripCrLf(typed);
  text.remove(QChar(0));
  if (text.isEmpty()) return;

  if (text.startsWith(QLatin1Char('/'))) {
    runCommand(text, ctx);
    return;
  }
  IrcSession& session = *ctx.session;
  ChannelTable& table = *ctx.table;
  // A slot emptied by our PART or a KICK is no channel to aim at either;
  // before the first join and after a disconnect there is none at all.
  const Channel* here = table.slot(ctx.slot);
  if (!here || here->name.isEmpty()) {
    ctx.say(notInChannelText());
    return;
  }
  const OutgoingMessage said = IrcCommand::privmsg(here->name, text);
  if (!FitsTypedLine(said, text, ctx)) return;
  const bool up = session.linkState() == LinkState::Connected;
  // send() says in the server pane when nothing could be sent; a line that
  // was not said is not logged as said.
  session.send(said);
  if (up) table.appendLog(ctx.slot, "<" + session.nick() + "> " + (here->query ? ShownText(text) : text));
}

namespace {

// Paths as typed after /import: separated by blanks, a "quoted" one may hold
// blanks, "~" is the home folder.
QStringList ImportPaths(const QString& rest) {
  QStringList paths;
  QString current;
  bool quoted = false, any = false;
  for (const QChar ch : rest) {
    if (ch == QLatin1Char('"')) {
      quoted = !quoted;
      any = true;
    } else if (ch.isSpace() && !quoted) {
      if (any) paths.append(expandHome(current));
      current.clear();
      any = false;
    } else {
      current += ch;
      any = true;
    }
  }
  if (any) paths.append(expandHome(current));
  paths.removeAll(QString());
  return paths;
}

}  // namespace

void Console::importLogs(const QString& rest, const CommandContext& ctx) {
  const Channel* here = ctx.table->slot(ctx.slot);
  const QStringList paths = ImportPaths(rest);
  if (!isSignalConnected(QMetaMethod::fromSignal(&Console::importRequested))) {
    ctx.say(QStringLiteral("Importing logs is not available here."));
  } else if (!here) {
    ctx.say(QStringLiteral("There is no channel whose chain could learn from logs."));
  } else if (paths.isEmpty()) {
    ctx.say(QStringLiteral("Usage: /import FILE... (a \"quoted\" path may hold blanks)"));
  } else {
    emit importRequested(ctx.slot, paths);
  }
}

void Console::runCommand(const QString& line, const CommandContext& ctx) {
  IrcSession& session = *ctx.session;
  ChannelTable& table = *ctx.table;
  // An emptied slot counts as none: its empty name finds no slot either.
  const Channel* slot = table.slot(ctx.slot);
  const int found = slot ? table.find(slot->name, slot->nameLatin1) : 0;
  const qsizetype blank = line.indexOf(QLatin1Char(' '));
  const QString word = (blank < 0 ? line.mid(1) : line.mid(1, qMax<qsizetype>(blank - 1, 0))).toLower();
  const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
  // Looking at a chain sends nothing, so it works offline too; a loaded
  // chain file is a slot without a channel and can be looked at as well.
  if (word == QLatin1String("stats")) return statsCommand(filesContext(ctx), rest, now());
  if (word == QLatin1String("inspect")) {
    const bool window = !ctx.remote && isSignalConnected(QMetaMethod::fromSignal(&Console::inspectRequested));
    if (const int shown = inspectCommand(filesContext(ctx), rest, window, now())) emit inspectRequested(shown);
    return;
  }
  // The list of commands needs no server.
  if (line.compare(QLatin1String("/help"), Qt::CaseInsensitive) == 0 ||
      line.startsWith(QLatin1String("/help "), Qt::CaseInsensitive))
    return Help(ctx);
  if (word == QLatin1String("forget")) return Forget(ctx, rest);
  if (word == QLatin1String("import")) return importLogs(rest, ctx);
  if (word == QLatin1String("highlight") && m_highlights) return highlight(rest, ctx);
  if (runFileCommand(word, rest, ctx)) return;
  if (m_networkCommands && m_networkCommands->runNetworkCommand(word, rest, ctx)) return;
  if (session.linkState() != LinkState::Connected) {
    if (word == QLatin1String("quit")) emit quitWithoutLink();
    return;
  }
  m_rng.reseed();
  if (word == QLatin1String("join")) {
    const ArgList a = SplitArgs(line, 2);
    if (!a.Arg(2).isEmpty()) emit joinKeysGiven(a.Arg(1), a.Arg(2));
  }

  Call call{session, table, {ctx}, m_rng, ctx.bot ? ctx.bot : m_bot, slot, found, line, rest};
  for (const Command& cmd : Commands) {
    if (word == QLatin1String(cmd.Name)) return cmd.Run(call);
  }
  ctx.say(QStringLiteral("Unknown /command"));
}

QStringList Console::commandNames() {
  // Read off the help, so that a command listed there completes too.
  static const QRegularExpression named(QStringLiteral("(?:^|, )/([a-z]+)"));
  QStringList names;
  for (const char* line : HelpLines) {
    for (auto it = named.globalMatch(QLatin1String(line)); it.hasNext();) {
      const QString name = it.next().captured(1);
      if (!names.contains(name)) names.append(name);
    }
  }
  return names;
}

// The highlight words change without a link too: they are the operator's.
void Console::highlight(const QString& rest, const CommandContext& ctx) {
  const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString action = words.value(0).toLower();
  if (action == QLatin1String("list") && words.size() == 1) {
    const QStringList& listed = m_highlights->words();
    ctx.say(listed.isEmpty() ? QStringLiteral("No highlight words; lines naming your nick are marked.")
                             : QStringLiteral("Highlight words: ") + listed.join(QStringLiteral(", ")));
    return;
  }
  if ((action != QLatin1String("add") && action != QLatin1String("remove")) || words.size() != 2) {
    ctx.say(QStringLiteral("Usage: /highlight add WORD, /highlight remove WORD, /highlight list"));
    return;
  }
  const QString& word = words[1];
  if (action == QLatin1String("add"))
    ctx.say(m_highlights->add(word) ? QStringLiteral("Lines with %1 are marked from now on.").arg(word)
                                    : QStringLiteral("%1 is a highlight word already.").arg(word));
  else
    ctx.say(m_highlights->remove(word) ? QStringLiteral("%1 no longer marks a line.").arg(word)
                                       : QStringLiteral("%1 is no highlight word.").arg(word));
}

bool Console::runFileCommand(const QString& word, const QString& rest, const CommandContext& ctx) {
  ChainFiles* files = filesOf(ctx);
  if (!files) return false;
  const bool save = word == QLatin1String("save");
  const bool load = word == QLatin1String("load");
  if (word == QLatin1String("recovery")) {
    recovery(rest.trimmed(), ctx);
    return true;
  }
  if (!save && !load) return false;
  // A path is taken as typed: blanks inside it belong to it.
  const Channel* here = ctx.table->slot(ctx.slot);
  if (!here || here->name.isEmpty()) {
    ctx.say(QStringLiteral("Not in a channel; there is no chain to %1.").arg(word));
    return true;
  }
  if (save) {
    filesOf(ctx)->saveSlotTo(ctx.slot, rest);
  } else if (rest.isEmpty()) {
    ctx.say(QStringLiteral("Name the chain file to load: /load FILE"));
  } else {
    filesOf(ctx)->replaceChain(ctx.slot, rest);
  }
  return true;
}

void Console::recovery(const QString& rest, const CommandContext& ctx) {
  const QStringList copies = filesOf(ctx)->recoveryCopies();
  const QString action = rest.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLower();
  const QString which = rest.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
  if (action.isEmpty()) {
    if (copies.isEmpty()) {
      ctx.say(QStringLiteral("There are no recovery copies."));
      return;
    }
    ctx.say(QStringLiteral("Recovery copies of unsaved chains:"));
    for (int i = 0; i < copies.size(); ++i) ctx.say(QStringLiteral("  %1. %2").arg(i + 1).arg(copies[i]));
    ctx.say(
        QStringLiteral("/recovery load N|all, /recovery delete N|all; kept ones are offered again at the next "
                       "start."));
    return;
  }
  const bool load = action == QLatin1String("load");
  if (!load && action != QLatin1String("delete")) {
    ctx.say(QStringLiteral("Use /recovery, /recovery load N|all or /recovery delete N|all."));
    return;
  }
  QStringList chosen;
  if (which.toLower() == QLatin1String("all")) {
    chosen = copies;
  } else {
    bool ok = false;
    const int n = which.toInt(&ok);
    if (!ok || n < 1 || n > copies.size()) {
      ctx.say(QStringLiteral("There is no recovery copy \"%1\"; /recovery lists them.").arg(which));
      return;
    }
    chosen.append(copies[n - 1]);
  }
  if (chosen.isEmpty()) ctx.say(QStringLiteral("There are no recovery copies."));
  for (const QString& path : chosen) {
    if (load)
      filesOf(ctx)->loadRecoveryCopy(path);
    else
      filesOf(ctx)->deleteRecoveryCopy(path);
  }
}
