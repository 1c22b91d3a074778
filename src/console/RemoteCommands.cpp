/*
 * Runs commands that owners send over IRC as if they had been typed into the console. A request
 * passes the address test, the owner check and a limit on answer lines per minute before it is
 * turned into a slash line and handed to the console with a context of its own. That context
 * collects the replies, which go back as notices to the channel or nick the request came from. The
 * times of sent lines and the channel last noted for a nick are kept between requests, since the
 * limit and the choice of channel depend on them.
 */
#include "console/RemoteCommands.h"

#include "channels/ChannelTable.h"
#include "channels/OwnerList.h"
#include "channels/ServerPane.h"
#include "console/Console.h"
#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"

#include <QElapsedTimer>

namespace {

constexpr qint64 MinuteMs = 60 * 1000;

// Words that may run from IRC. A word in neither this list nor the next is refused too, so a new
// console command stays unreachable from IRC until it is added here.
const char* const Allowed[] = {"stats",  "inspect", "set",  "preview", "say",      "forget",
                               "ignore", "join",    "part", "save",    "recovery", "help"};
// Kept apart from unknown words so that the refusal can say where the command does run.
const char* const LocalOnly[] = {"load", "import", "quote",   "raw",        "owner",
                                 "quit", "server", "connect", "disconnect", "network"};

// The comparison is exact, so word has to be in lower case already; handle() sees to that.
bool listed(const QString& word, const char* const* begin, const char* const* end) {
  for (const char* const* it = begin; it != end; ++it) {
    if (word == QLatin1String(*it)) return true;
  }
  return false;
}

// Text from IRC as one safe line for the pane: control characters shown as
// their codes.
QString visibleText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

bool isChannelWord(const QString& word) {
  return word.startsWith(QLatin1Char('#')) || word.startsWith(QLatin1Char('&'));
}

// Splits at the first blank and trims both halves: "  set  x 1 " gives "set" and the rest "x 1".
// Pass nullptr when the rest is not needed.
QString firstWord(const QString& text, QString* rest) {
  const QString trimmed = text.trimmed();
  const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
  if (rest) *rest = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
  return blank < 0 ? trimmed : trimmed.left(blank);
}

const QStringList RemoteHelp = {
    QStringLiteral("From IRC: !stats [#channel], !inspect [#channel] [word], !set [#channel] [name [value]], "
                   "!preview [#channel] [word] | send | drop, !say [word], !forget word,"),
    QStringLiteral("!ignore [#channel] [+|-]mask, !join #channel, !part #channel, !save, !recovery list, !help. "
                   "Without a #channel a command aims at the channel you last spoke in."),
};

}  // namespace

RemoteCommands::RemoteCommands(Console& console, QObject* parent) : QObject(parent), m_console(console) {}

bool RemoteCommands::addressed(const RemoteRequest& r, const IrcSession& session) {
  if (!r.text.startsWith(QLatin1Char('!'))) return false;
  if (r.channel.isEmpty()) return true;
  // In a channel a command names us first, so other bots' commands stay
  // theirs.
  const ServerSupport& support = session.support();
  // With the nick "Bot", "!bot stats" in a channel is ours while "!stats" is not. Folding makes
  // the comparison follow the server's own rules for upper and lower case.
  return support.fold(firstWord(r.text.mid(1), nullptr)) == support.fold(session.nick());
}

bool RemoteCommands::allowed(const QString& word) { return listed(word, std::begin(Allowed), std::end(Allowed)); }

bool RemoteCommands::localOnly(const QString& word) { return listed(word, std::begin(LocalOnly), std::end(LocalOnly)); }

// Milliseconds from a clock that starts at its first use, so values mean something only relative
// to each other. Changing the system time does not disturb the limit.
qint64 RemoteCommands::now() const {
  if (m_clock) return m_clock();
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

// A later call for the same nick replaces the earlier channel. The key is folded, so mapping must
// be the one the session uses when aimedSlot() looks the nick up.
void RemoteCommands::noteSpoke(const QString& nick, const QString& channel, CaseMapping mapping) {
  m_lastChannel.insert(ircFold(nick, mapping), channel);
}

// Translates a request into the slash line the console understands. An empty result means refusal,
// and why then holds the text to answer with; otherwise why is left untouched.
QString RemoteCommands::consoleLine(const QString& word, const QString& rest, QString* why) const {
  const QString local = QStringLiteral("!%1 is local only: it runs from the program's own command line.");
  if (localOnly(word)) {
    *why = local.arg(word);
    return QString();
  }
  if (!allowed(word)) {
    *why = QStringLiteral("!%1 does not run from IRC; !help lists those that do.").arg(word);
    return QString();
  }
  if (word == QLatin1String("save") && !rest.isEmpty()) {
    *why = QStringLiteral("!save FILE is local only: !save alone saves the channel's own file.");
    return QString();
  }
  if (word == QLatin1String("recovery")) {
    if (!rest.isEmpty() && rest.compare(QLatin1String("list"), Qt::CaseInsensitive) != 0) {
      *why =
          QStringLiteral("!recovery %1 is local only: !recovery list shows the copies.").arg(firstWord(rest, nullptr));
      return QString();
    }
    // The word "list" is dropped here, so "!recovery" and "!recovery list" give the same console
    // line.
    return QStringLiteral("/recovery");
  }
  // The console gets this as a setting: "#a x!*@*" becomes "/set #a ignore +x!*@*". Without a
  // channel in front the whole rest is taken as the mask, so a stray second word ends in the usage
  // line.
  if (word == QLatin1String("ignore")) {
    QString mask;
    QString channel = firstWord(rest, &mask);
    if (!isChannelWord(channel)) {
      mask = rest;
      channel.clear();
    }
    if (mask.isEmpty() || mask.contains(QLatin1Char(' '))) {
      *why = QStringLiteral("Usage: !ignore [#channel] [+|-]nick!user@host");
      return QString();
    }
    if (!mask.startsWith(QLatin1Char('+')) && !mask.startsWith(QLatin1Char('-'))) mask.prepend(QLatin1Char('+'));
    return QStringLiteral("/set ") + (channel.isEmpty() ? QString() : channel + QLatin1Char(' ')) +
           QStringLiteral("ignore ") + mask;
  }
  return QLatin1Char('/') + word + (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest);
}

// The order of choice is a channel named in the command, then the one it was spoken in, then the
// one last noted for the nick. A named channel that the table does not hold falls through to the
// next choice, and 0 means that none was found.
int RemoteCommands::aimedSlot(const RemoteRequest& r, const QString& rest, const CommandContext& network) const {
  const ChannelTable& table = *network.table;
  const QString named = firstWord(rest, nullptr);
  if (isChannelWord(named)) {
    if (const int slot = table.find(named)) return slot;
  }
  if (!r.channel.isEmpty()) return table.find(r.channel);
  const auto it = m_lastChannel.constFind(network.session->support().fold(r.nick));
  return it == m_lastChannel.constEnd() ? 0 : table.find(*it);
}

// Asks for room for a full answer of AnswerLines, because the length of the reply is unknown
// before the command has run. Lines a minute old or older are forgotten first; m_sent is in order
// of time, so checking from the front is enough.
bool RemoteCommands::roomForAnswer() {
  const qint64 at = now();
  while (!m_sent.isEmpty() && at - m_sent.first() >= MinuteMs) m_sent.removeFirst();
  // The operator is told of drops again only after a spell in which all the sent lines have
  // expired.
  if (m_sent.isEmpty()) m_toldDrop = false;
  return m_sent.size() + AnswerLines <= LinesPerMinute;
}

void RemoteCommands::answer(const CommandContext& network, const QString& target, bool notice,
                            const QStringList& lines) {
  QStringList out = lines.isEmpty() ? QStringList{QStringLiteral("Done.")} : lines;
  if (out.size() > AnswerLines) {
    // The last line is given up for the count, so it covers one more than the plain excess: with a
    // limit of 5, 8 lines become 4 and "(4 more lines".
    const qsizetype more = out.size() - (AnswerLines - 1);
    out = out.mid(0, AnswerLines - 1);
    out << QStringLiteral("(%1 more lines: the program's own command line shows them all)").arg(more);
  }
  for (const QString& line : out) {
    // Lines are counted one by one, so a long answer uses up more of the minute than a short one.
    m_sent.append(now());
    network.session->transmit(notice ? IrcCommand::notice(target, line) : IrcCommand::privmsg(target, line));
  }
}

// Returns false when the text is no command for us or its sender fails the owner check, leaving it
// to the caller as ordinary text. True means it was dealt with here, even if it was refused,
// dropped or empty.
bool RemoteCommands::handle(const RemoteRequest& r, const OwnerList& owners, const CommandContext& network,
                            ServerPane& pane) {
  if (!network.session || !network.table || !addressed(r, *network.session)) return false;
  const ServerSupport& support = network.session->support();
  QString body = r.text.mid(1);
  // In a channel the first word is our nick, as addressed() has established, so it is cut off
  // before the command word is read.
  if (!r.channel.isEmpty()) {
    QString rest;
    firstWord(body, &rest);
    body = rest;
  }
  // Comes before any output, so someone who is no owner gets no answer and leaves no line in the
  // pane.
  if (!owners.trusts(r.nick, r.user, r.host, r.account, support.caseMapping())) return false;
  QString rest;
  const QString word = firstWord(body, &rest).toLower();
  if (word.isEmpty()) return true;
  const QString who = r.nick + (r.account.isEmpty() ? QStringLiteral(" (%1@%2)").arg(r.user, r.host)
                                                    : QStringLiteral(" (account %1)").arg(r.account));
  // Checked before the command runs: a dropped one has no effect at all, instead of taking effect
  // without an answer.
  if (!roomForAnswer()) {
    if (!m_toldDrop) {
      pane.add(QStringLiteral("Commands from IRC are coming too fast: !%1 from %2 was dropped, and so are more "
                              "until a minute has passed.")
                   .arg(visibleText(word), visibleText(who)));
    }
    m_toldDrop = true;
    return true;
  }
  pane.add(QStringLiteral("%1 ran !%2 from IRC.").arg(visibleText(who), visibleText(body.trimmed())));
  QStringList lines;
  if (word == QLatin1String("help")) {
    lines = RemoteHelp;
  } else {
    QString why;
    const QString line = consoleLine(word, rest, &why);
    if (line.isEmpty()) {
      lines << why;
    } else {
      CommandContext ctx = network;
      ctx.slot = aimedSlot(r, rest, network);
      ctx.remote = true;
      // The reply writes into a local list, so this context must not be used after handle()
      // returns; the lines are sent below, once the command has finished.
      ctx.reply = [&lines](const QString& text) { lines << text; };
      m_console.runCommand(line, ctx);
    }
  }
  const bool inChannel = !r.channel.isEmpty();
  // Sent as notices because, by IRC convention, programs do not reply to those automatically,
  // which keeps two bots from answering each other in a loop.
  answer(network, inChannel ? r.channel : r.nick, true, lines);
  return true;
}
