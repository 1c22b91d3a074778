#include "network/Network.h"

#include "ai/NumText.h"
#include "channels/Highlights.h"
#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar CtcpMark(1);

// How a PRIVMSG text reads in a pane: an action as "* nick text", as every
// client shows one, any other CTCP request by its command word alone, plain
// text wrapped in the sender's brackets ("[nick]" privately, "<nick>" in a
// channel).
QString DisplayLine(const QString& nick, const QString& text, const QString& open, const QString& close) {
  if (!text.startsWith(CtcpMark) || !text.endsWith(CtcpMark)) return open + nick + close + QLatin1Char(' ') + text;
  const QString inner = text.size() > 1 ? text.mid(1, text.size() - 2) : QString();
  if (inner == QLatin1String("ACTION") || inner.startsWith(QLatin1String("ACTION ")))
    return actionLine(nick, inner.mid(7));
  const QString word = inner.section(QLatin1Char(' '), 0, 0);
  return open + nick + close + QStringLiteral(" CTCP") + (word.isEmpty() ? QString() : QLatin1Char(' ') + word);
}

// A server error reply in words: its parameters, the last one (the reply's
// text) after a colon, e.g. "Zibbet: Nickname is already in use".
QString ErrorLine(const IrcMessage& m) {
  if (m.params.isEmpty()) return QStringLiteral("Server error %1").arg(m.numeric);
  const QStringList words = m.params.mid(0, m.params.size() - 1);
  if (words.isEmpty()) return m.params.last();
  return words.join(QLatin1Char(' ')) + QStringLiteral(": ") + m.params.last();
}

bool ListItem(const QString& text) { return JoinBatches::joinable(text); }

// How a channel key reads wherever a line would show it.
const QString HiddenKey = QStringLiteral("(hidden)");

// A reason or message after an event line, in brackets; nothing when empty.
QString Reason(const QString& text) {
  return text.isEmpty() ? QString() : QStringLiteral(" (") + text + QLatin1Char(')');
}

// How a NOTICE reads: "-nick- text", "-nick/#chan- text" in a channel. A
// client query inside a notice is someone's answer, shown for what it is.
QString NoticeLine(const QString& from, const QString& text) {
  if (text.size() >= 2 && text.startsWith(CtcpMark)) {
    QString inner = text.mid(1);
    if (inner.endsWith(CtcpMark)) inner.chop(1);
    const QString word = inner.section(QLatin1Char(' '), 0, 0);
    const QString rest = inner.section(QLatin1Char(' '), 1);
    return QLatin1Char('-') + from + QStringLiteral("- CTCP ") + word + QStringLiteral(" reply") +
           (rest.isEmpty() ? QString() : QStringLiteral(": ") + rest);
  }
  return QLatin1Char('-') + from + QStringLiteral("- ") + text;
}

// A server that loses a link quits its users with the two servers' names
// as the reason ("hub.example.net leaf.example.net", or "*.net *.split"
// where names are hidden). A user's own quit reason comes after "Quit: ",
// so it cannot pass for one.
bool IsSplitReason(const QString& reason) {
  static const QRegularExpression split(QStringLiteral("^[\\w*-]+(\\.[\\w*-]+)+ [\\w*-]+(\\.[\\w*-]+)+$"));
  return reason.size() <= 200 && split.match(reason).hasMatch();
}

// The parameters of a line as sent: on a server's line the first of them is
// read as the nick it addresses.
QStringList AllParams(const IrcMessage& m) {
  QStringList params = m.params;
  if (m.fromServer && !m.target.isEmpty()) params.prepend(m.target);
  return params;
}

// A reply's text after the nick it addresses: its parameters, the channel
// it names among them ("#chan End of /NAMES list."). A number its text
// says again is said once ("Current local users: 2, Max: 3", not "2 3
// Current local users: 2, Max: 3").
QString ReplyText(const IrcMessage& m) {
  if (m.params.size() < 2) return m.params.join(QLatin1Char(' '));
  const QString& text = m.params.last();
  QStringList shown;
  for (qsizetype i = 0; i + 1 < m.params.size(); ++i) {
    const QString& p = m.params[i];
    bool number = false;
    p.toLongLong(&number);
    if (number && text.contains(QRegularExpression(QStringLiteral("(^|\\D)") + p + QStringLiteral("(\\D|$)"))))
      continue;
    shown.append(p);
  }
  shown.append(text);
  return shown.join(QLatin1Char(' '));
}

// How long, as a person reads it: "1 h 2 min 3 s".
QString Duration(qint64 secs) {
  QStringList parts;
  if (secs >= 86400) parts << QStringLiteral("%1 d").arg(secs / 86400);
  if (secs >= 3600) parts << QStringLiteral("%1 h").arg(secs % 86400 / 3600);
  if (secs >= 60) parts << QStringLiteral("%1 min").arg(secs % 3600 / 60);
  parts << QStringLiteral("%1 s").arg(secs % 60);
  return parts.join(QLatin1Char(' '));
}

QString TimeText(qint64 secs) { return QLocale().toString(QDateTime::fromSecsSinceEpoch(secs), QLocale::ShortFormat); }

// The WHOIS and WHOWAS replies, gathered into one block.
bool IsWhoisReply(int numeric) {
  switch (numeric) {
    case 276:  // certificate fingerprint
    case 301:  // away
    case 307:  // registered nick
    case 311:  // user
    case 312:  // server
    case 313:  // operator
    case 314:  // WHOWAS user
    case 317:  // idle
    case 319:  // channels
    case 320:  // special
    case 330:  // account
    case 335:  // bot
    case 338:  // actual host
    case 378:  // connecting from
    case 379:  // modes
    case 671:  // secure connection
      return true;
    default:
      return false;
  }
}

// One WHOIS or WHOWAS reply as a line of its block: "[nick] ...".
QString WhoisLine(const IrcMessage& m) {
  const QString nick = m.param(1);
  const QString head = QLatin1Char('[') + nick + QStringLiteral("] ");
  switch (m.numeric) {
    case 311:
      return head + QLatin1Char('(') + m.param(2) + QLatin1Char('@') + m.param(3) + QStringLiteral("): ") +
             m.params.value(m.params.size() - 1);
    case 314:
      return head + QStringLiteral("was (") + m.param(2) + QLatin1Char('@') + m.param(3) + QStringLiteral("): ") +
             m.params.value(m.params.size() - 1);
    case 312:
      return head + QStringLiteral("server ") + m.param(2) + Reason(m.param(3));
    case 319:
      return head + QStringLiteral("channels: ") + m.param(2).trimmed();
    case 301:
      return head + QStringLiteral("is away: ") + m.param(2);
    case 330:
      return head + QStringLiteral("is logged in as ") + m.param(2);
    case 317: {
      bool ok = false;
      const qint64 idle = m.param(2).toLongLong(&ok);
      if (!ok) break;
      QString line = head + QStringLiteral("idle ") + Duration(idle);
      const qint64 signon = m.param(3).toLongLong(&ok);
      if (ok && m.paramCount() >= 4) line += QStringLiteral(", signed on ") + TimeText(signon);
      return line;
    }
    default:
      break;
  }
  return head + m.params.mid(1).join(QLatin1Char(' '));
}

}  // namespace

Network::Network(Connection& connection, const QString& version, ServerPane& pane, QObject* parent)
    : QObject(parent), m_pane(pane), m_session(connection, version) {
  connect(&m_session, &IrcSession::notice, &m_pane, &ServerPane::add);
  connect(&m_session, &IrcSession::messageReceived, this, &Network::dispatch);
  connect(&m_session, &IrcSession::closed, this, &Network::linkClosed);
  connect(&m_session, &IrcSession::attemptFailed, this, &Network::attemptFailed);
  m_retryTimer.setSingleShot(true);
  connect(&m_retryTimer, &QTimer::timeout, this, &Network::reconnectNow);
  m_splitTimer.setSingleShot(true);
  m_splitTimer.setInterval(SplitWaitMs);
  connect(&m_splitTimer, &QTimer::timeout, this, &Network::tellSplitQuits);
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  m_clock = [timer] { return timer->elapsed(); };
}

void Network::setClock(std::function<qint64()> clock) {
  m_clock = clock;
  m_session.setClock(std::move(clock));
}

void Network::connectTo(const ServerLogin& login) {
  // The operator's own Connect starts the tries afresh.
  m_retryTimer.stop();
  m_policy.reset();
  m_wantLink = true;
  m_session.connectTo(login);
}

void Network::sayConnecting() {
  m_pane.add(QStringLiteral("Connecting to ") + m_session.login().host + QLatin1Char(':') +
             numStr(m_session.login().port) + QStringLiteral("...") + CrLf);
}

void Network::stopTrying() {
  m_wantLink = false;
  m_retryTimer.stop();
}

bool Network::dropHeldLink() {
  const bool held = m_linkHeld;
  m_linkHeld = false;
  return held;
}

void Network::supportSaid() {
  m_table.setCaseMapping(support().caseMapping());
  m_members.setCaseMapping(support().caseMapping());
  emit caseMappingChanged(support().caseMapping());
}

void Network::namesReply(const IrcMessage& m) {
  const QString channel = m.param(2);
  const int slot = m_table.find(channel, m.latin1);
  const QString names = namesEntries(m.param(3));
  if (slot >= 1) m_table.namesReply(slot, names);
  // The names that answer our JOIN are the roster; asked for, they are shown.
  if (slot >= 1 && m_namesAfterJoin.contains(support().fold(channel))) return;
  const QString line = QStringLiteral("* Names on ") + channel + QStringLiteral(": ") + names.trimmed();
  if (slot >= 1 && m_table.isChannelSlot(slot)) return m_table.appendLog(slot, line);
  m_pane.add(line);
}

void Network::namesEnd(const IrcMessage& m) {
  if (m_namesAfterJoin.remove(support().fold(m.param(1)))) return;
  otherReply(m);
}

QString Network::namesEntries(const QString& names) {
  // A nick has no "!": without one the names are as they always were.
  if (!names.contains(QLatin1Char('!'))) return names;
  QStringList entries = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString& marks = support().prefixMarks();
  for (QString& entry : entries) {
    // The mask begins at the first "!" after the marks (a server may have
    // "!" among its marks).
    qsizetype nickAt = 0;
    while (nickAt < entry.size() && marks.contains(entry[nickAt])) ++nickAt;
    const qsizetype bang = entry.indexOf(QLatin1Char('!'), nickAt);
    if (bang < 0) continue;
    const QString mask = entry.mid(bang + 1);
    entry.truncate(bang);
    const QString nick = Roster::bareNick(entry);
    if (nick.isEmpty()) continue;
    Members::Member& member = m_members.touch(nick);
    member.user = mask.section(QLatin1Char('@'), 0, 0);
    member.host = mask.section(QLatin1Char('@'), 1);
  }
  return entries.join(QLatin1Char(' '));
}

void Network::disconnectFromServer() {
  m_wantLink = false;
  m_retryTimer.stop();
  const bool up = m_session.linkState() == LinkState::Connected;
  m_session.quit();
  // Connected, the server's close does the rest, as it always has.
  if (!up && m_linkHeld) {
    m_pane.add(QStringLiteral("Reconnecting stopped."));
    releaseHeldLink();
  }
}

void Network::removeSlot(int n) {
  const Channel* c = m_table.slot(n);
  if (!c) return;
  if (m_table.isChannelSlot(n)) {
    // Held for the rejoin while the link is down: not ours to part now.
    if (m_session.linkState() == LinkState::Connected) m_session.send(IrcCommand::part(c->name));
    return;
  }
  m_table.dropSlot(n);
}

void Network::joinChannel(const QString& text) {
  // As typed (the server judges the name); the builder keeps it one line.
  // What follows a blank is the key, as with /join.
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank < 0) {
    m_session.send(IrcCommand::join(text));
    return;
  }
  const QString channels = text.left(blank);
  const QString keys = text.mid(blank + 1);
  noteJoinKeys(channels, keys);
  m_session.send(IrcCommand::join(channels, keys));
}

void Network::noteJoinKeys(const QString& channels, const QString& keys) {
  // The server reads the first word; keys pair with the channels in order.
  const QStringList names = channels.split(QLatin1Char(','));
  const QStringList given = keys.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
  for (qsizetype i = 0; i < names.size() && i < given.size(); ++i)
    if (ListItem(names[i]) && ListItem(given[i])) m_pendingKeys.insert(m_session.support().fold(names[i]), given[i]);
}

void Network::badKey(const IrcMessage& m) {
  const QString channel = m.param(1);
  m_pendingKeys.remove(m_session.support().fold(channel));
  m_pane.add(
      QStringLiteral("Cannot join %1: the channel key is wrong or missing (join with /join %1 KEY).").arg(channel));
}

void Network::linkClosed() {
  m_retryTimer.stop();
  // What waited to be told is told before the slots may go.
  tellSplitQuits();
  m_batches.clear();
  m_lookup.clear();
  if (m_quitting) {
    // The program ends with the table.
    m_linkHeld = false;
    emit closed();
    return;
  }
  m_policy.disconnected(m_clock());
  if (m_wantLink && !m_session.closedOnPurpose()) {
    linkDropped();
  } else {
    m_wantLink = false;
    releaseHeldLink();
  }
  emit closed();
}

void Network::releaseHeldLink() {
  m_linkHeld = false;
  m_pane.add(QStringLiteral("Disconnected from server."));
  // Said before the table lets go of the chains, so they can be kept.
  emit released();
  m_table.clear();
  m_members.clear();
}

void Network::linkDropped() {
  m_pane.add(QStringLiteral("Connection to the server lost."));
  m_linkHeld = true;
  m_table.markRostersStale();
  scheduleRetry();
  // The chains stay in memory for the rejoin.
  emit dropped();
}

void Network::scheduleRetry() {
  const qint64 delay = m_policy.nextDelayMs();
  const ServerLogin& login = m_session.login();
  m_pane.add(QStringLiteral("Reconnecting to %1:%2 in %3 s (attempt %4)...")
                 .arg(login.host)
                 .arg(login.port)
                 .arg((delay + 999) / 1000)
                 .arg(m_policy.attempts()));
  m_retryTimer.start(int(delay));
}

void Network::reconnectNow() {
  m_retryTimer.stop();
  if (!m_wantLink || m_quitting || m_session.linkState() != LinkState::Closed) return;
  sayConnecting();
  const ServerLogin login = m_session.login();
  m_session.connectTo(login);
}

void Network::attemptFailed() {
  if (m_wantLink && !m_quitting && (m_linkHeld || m_retryFirst)) {
    scheduleRetry();
    return;
  }
  m_wantLink = false;
  emit triesEnded();
}

void Network::onRegistered() {
  m_policy.connected(m_clock());
  m_pendingKeys.clear();
  m_namesAfterJoin.clear();
  m_quietModes.clear();
  m_quietCreated.clear();
  m_whois.clear();
  m_awaySaid.clear();
  supportSaid();
  emit registered();
}

void Network::joinOnRegister(const QList<RememberedChannel>& remembered) {
  // The slots a dropped link left first, then the remembered channels; each
  // once. On a fresh connection the table holds no channel we are in.
  QStringList channels;
  if (m_linkHeld) channels = m_table.joinedChannels();
  m_linkHeld = false;
  if (!channels.isEmpty())
    m_pane.add(QStringLiteral("Reconnected; joining ") + channels.join(QStringLiteral(", ")) +
               QStringLiteral(" again."));
  QHash<QString, QString> keys;
  for (const RememberedChannel& channel : remembered) {
    const QString folded = support().fold(channel.name);
    if (!keys.contains(folded)) keys.insert(folded, channel.key);
    channels.append(channel.name);
  }
  m_joins.start(channels, [this, keys](const QString& channel) { return keys.value(support().fold(channel)); });
}

void Network::dispatch(const IrcMessage& m) {
  // With server-time every line is stamped as the server says it happened,
  // in the channel logs and the server pane alike.
  const QDateTime at = serverTime(m);
  m_table.setStamp(at);
  m_pane.setStamp(at);
  if (m.fromServer)
    serverLine(m);
  else
    peerLine(m);
  m_table.setStamp(QDateTime());
  m_pane.setStamp(QDateTime());
}

void Network::serverLine(const IrcMessage& m) {
  using Handler = void (*)(Network&, const IrcMessage&);
  // The welcome (001) and a not-registered reply (451) are the session's; the
  // operator needs no line for them. The welcome joins the remembered channels.
  static const struct {
    int Numeric;
    Handler Handle;
  } table[] = {
      {1,
       [](Network& a, const IrcMessage& m) {
         a.onRegistered();
         a.otherReply(m);
       }},
      {305, [](Network& a,
               const IrcMessage&) { a.m_pane.add(QStringLiteral("You are no longer marked as being away.") + CrLf); }},
      {306,
       [](Network& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("You are now marked as being away.") + CrLf); }},
      {331, [](Network& a, const IrcMessage& m) { a.topicReply(m); }},
      {332, [](Network& a, const IrcMessage& m) { a.topicReply(m); }},
      {333, [](Network& a, const IrcMessage& m) { a.topicWhoTime(m); }},
      {353, [](Network& a, const IrcMessage& m) { a.namesReply(m); }},
      {366, [](Network& a, const IrcMessage& m) { a.namesEnd(m); }},
      {318, [](Network& a, const IrcMessage& m) { a.whoisEnd(m); }},
      {369, [](Network& a, const IrcMessage& m) { a.whoisEnd(m); }},
      {301, [](Network& a, const IrcMessage& m) { a.awayReply(m); }},
      {321, [](Network& a, const IrcMessage& m) { a.listReply(m); }},
      {322, [](Network& a, const IrcMessage& m) { a.listReply(m); }},
      {323, [](Network& a, const IrcMessage& m) { a.listReply(m); }},
      {324, [](Network& a, const IrcMessage& m) { a.channelModes(m); }},
      {329, [](Network& a, const IrcMessage& m) { a.channelCreated(m); }},
      {475, [](Network& a, const IrcMessage& m) { a.badKey(m); }},
      {5,
       [](Network& a, const IrcMessage& m) {
         a.supportSaid();
         a.otherReply(m);
       }},
      {372, [](Network& a, const IrcMessage& m) { a.m_pane.add(m.param(1) + CrLf); }},
      {375, [](Network& a, const IrcMessage&) { a.m_pane.add(CrLf + QStringLiteral("Message of the Day:") + CrLf); }},
      {376, [](Network& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("End of Message of the Day") + CrLf); }},
      {451, [](Network&, const IrcMessage&) {}},
  };
  // The SASL replies are the session's, which says what they mean.
  constexpr int SaslFirst = 900, SaslLast = 908;
  // A notice from the server itself (before registration too) is no numeric.
  if (m.command == QLatin1String("NOTICE")) return serverNotice(m);
  if (m.command == QLatin1String("BATCH")) return batchLine(m);
  if (m_lookup.take(m)) return;
  if (m.numeric == 301 || m.numeric == 305 || m.numeric == 306 || m.numeric == 352) awayState(m);
  // A server (or services) setting modes has no nick; the host we asked for
  // stands in.
  if (m.command == QLatin1String("MODE")) return modeChange(m_session.login().host, m.target, m.params, m.latin1);
  for (const auto& entry : table) {
    if (m.numeric == entry.Numeric) {
      entry.Handle(*this, m);
      return;
    }
  }
  if (IsWhoisReply(m.numeric)) return whoisReply(m);
  if (m.numeric >= 400 && m.numeric <= 599) return errorReply(m);
  if (m.numeric >= SaslFirst && m.numeric <= SaslLast) return;
  if (m.numeric > 0) otherReply(m);
}

// An error about a channel we are in or a nick we have a query with (we
// cannot send there, are no operator there, the nick is gone) is told
// where it happened.
void Network::errorReply(const IrcMessage& m) {
  const int slot = m.paramCount() >= 2 ? m_table.find(m.param(1), m.latin1) : 0;
  if (slot >= 1 && (m_table.isChannelSlot(slot) || m_table.kindOf(slot) == SlotKind::Query))
    return m_table.appendLog(slot, QStringLiteral("* ") + ErrorLine(m));
  m_pane.add(ErrorLine(m));
}

void Network::otherReply(const IrcMessage& m) {
  if (m.params.isEmpty()) return;
  // WHO's lines are a list about members, read where LIST's are.
  const bool who = m.numeric == 352 || m.numeric == 315;
  const int slot = !who && m.paramCount() >= 2 ? m_table.find(m.param(1), m.latin1) : 0;
  if (slot >= 1 && m_table.isChannelSlot(slot)) return m_table.appendLog(slot, QStringLiteral("* ") + ReplyText(m));
  m_pane.add(ReplyText(m));
}

void Network::whoisReply(const IrcMessage& m) {
  const QString folded = support().fold(m.param(1));
  QStringList& lines = m_whois[folded];
  lines.append(WhoisLine(m));
  // A server that never ends its replies must not make us hold them for
  // ever.
  constexpr int MaxLines = 64, MaxNicks = 16;
  if (lines.size() >= MaxLines) flushWhois(folded);
  if (m_whois.size() > MaxNicks) {
    const QStringList waiting = m_whois.keys();
    for (const QString& nick : waiting) flushWhois(nick);
  }
}

void Network::whoisEnd(const IrcMessage& m) {
  const QString folded = support().fold(m.param(1));
  m_whois[folded].append(QLatin1Char('[') + m.param(1) + QStringLiteral("] ") +
                         (m.numeric == 369 ? QStringLiteral("End of WHOWAS") : QStringLiteral("End of WHOIS")));
  flushWhois(folded);
}

void Network::flushWhois(const QString& folded) {
  const QStringList lines = m_whois.take(folded);
  // One piece, so that nothing comes between its lines.
  if (!lines.isEmpty()) m_pane.addText(lines.join(CrLf) + CrLf);
}

// 301: the answer to a WHOIS goes in its block; the one that answers a
// message of ours goes to the query with that nick, once for each text.
void Network::awayReply(const IrcMessage& m) {
  const QString nick = m.param(1);
  const QString folded = support().fold(nick);
  if (m_whois.contains(folded)) return whoisReply(m);
  const QString line = QStringLiteral("* ") + nick + QStringLiteral(" is away: ") + m.param(2);
  const int slot = m_table.findQuery(nick);
  if (slot < 1) return m_pane.add(line);
  const auto said = m_awaySaid.constFind(folded);
  if (said != m_awaySaid.constEnd() && *said == m.param(2)) return;
  m_awaySaid.insert(folded, m.param(2));
  m_table.appendLog(slot, line);
}

void Network::listReply(const IrcMessage& m) {
  if (m.numeric == 321) return m_pane.add(QStringLiteral("Channels (users, topic):"));
  if (m.numeric == 323) return m_pane.add(QStringLiteral("End of the channel list"));
  const QString topic = m.param(3);
  m_pane.add(QStringLiteral("  ") + m.param(1) + QStringLiteral(" (") + m.param(2) + QLatin1Char(')') +
             (topic.isEmpty() ? QString() : QStringLiteral(": ") + topic));
}

// 324: a channel's modes. Those of a channel we are in are kept; a key is
// never shown.
void Network::channelModes(const IrcMessage& m) {
  const QString channel = m.param(1);
  const QStringList words = m.params.mid(1);
  QMap<QChar, QString> modes;
  qsizetype next = 1;
  const QString letters = words.value(0);
  for (const QChar ch : letters) {
    if (ch == QLatin1Char('+') || ch == QLatin1Char('-')) continue;
    const bool takes = ch == QLatin1Char('k') || support().takesParam(ch, true);
    const QString arg = takes && next < words.size() ? words[next++] : QString();
    modes.insert(ch, ch == QLatin1Char('k') && !arg.isEmpty() ? HiddenKey : arg);
  }
  const int slot = m_table.find(channel, m.latin1);
  if (slot >= 1 && m_table.isChannelSlot(slot)) {
    m_table.setModes(slot, modes);
    const QString folded = support().fold(channel);
    if (m_quietModes.remove(folded)) {
      m_quietCreated.insert(folded);
      return;
    }
    const QString text = m_table.modeText(slot);
    m_table.appendLog(slot, QStringLiteral("* Modes of ") + channel + QStringLiteral(": ") +
                                (text.isEmpty() ? QStringLiteral("none") : text));
    return;
  }
  QString shown = modes.isEmpty() ? QStringLiteral("none") : letters;
  for (auto it = modes.cbegin(); it != modes.cend(); ++it)
    if (!it.value().isEmpty()) shown += QLatin1Char(' ') + it.value();
  m_pane.add(QStringLiteral("* Modes of ") + channel + QStringLiteral(": ") + shown);
}

// 329: when the channel was made.
void Network::channelCreated(const IrcMessage& m) {
  bool ok = false;
  const qint64 secs = m.param(2).toLongLong(&ok);
  if (!ok) return otherReply(m);
  const QString line = QStringLiteral("* ") + m.param(1) + QStringLiteral(" was created ") + TimeText(secs);
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1 || !m_table.isChannelSlot(slot)) return m_pane.add(line);
  m_table.setCreatedAt(slot, QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
  if (!m_quietCreated.remove(support().fold(m.param(1)))) m_table.appendLog(slot, line);
}

void Network::peerLine(const IrcMessage& m) {
  // PING is the session's, which also takes our new nick from a NICK before
  // this sees it.
  using Handler = void (Network::*)(const IrcMessage&);
  // One command a line, so that entries come and go alone.
  // clang-format off
  static const struct {
    QLatin1String Command;
    Handler Handle;
  } table[] = {
      {QLatin1String("PRIVMSG"), &Network::privmsg},
      {QLatin1String("JOIN"), &Network::joinLine},
      {QLatin1String("PART"), &Network::part},
      {QLatin1String("KICK"), &Network::kick},
      {QLatin1String("QUIT"), &Network::quitLine},      // from every roster
      {QLatin1String("NICK"), &Network::nickLine},      // in every roster
      {QLatin1String("TOPIC"), &Network::topicLine},    // kept and logged
      {QLatin1String("NOTICE"), &Network::noticeLine},  // shown, never answered
      {QLatin1String("MODE"), &Network::modeLine},      // marks, the key, logged
      {QLatin1String("ACCOUNT"), &Network::accountLine},  // account-notify
      {QLatin1String("AWAY"), &Network::awayLine},        // away-notify
      {QLatin1String("CHGHOST"), &Network::chghostLine},  // a new user or host
      {QLatin1String("SETNAME"), &Network::setnameLine},  // a new real name
      {QLatin1String("INVITE"), &Network::inviteLine},    // ours, or invite-notify
      {QLatin1String("BATCH"), &Network::batchLine},
  };
  // clang-format on
  for (const auto& entry : table) {
    if (m.command == entry.Command) {
      (this->*entry.Handle)(m);
      return;
    }
  }
}

void Network::privmsg(const IrcMessage& m) {
  const QString target = m.param(1);
  const QString text = m.param(2);
  const bool bang = text.startsWith(QLatin1Char('!'));
  if (m_session.support().fold(target) == m_session.support().fold(m_session.nick())) {
    if (bang) emit bangMessage(m.srcNick, m.srcUser, m.srcHost, senderAccount(m), QString(), text);
    return privateMessage(m);
  }
  const int slot = m_table.find(target, m.latin1);
  if (slot < 1) return;
  if (bang) emit bangMessage(m.srcNick, m.srcUser, m.srcHost, senderAccount(m), target, text);
  // Logged before the bot hears it: it may answer at once, and its answer
  // belongs below the line it answers.
  m_table.appendLog(slot, DisplayLine(m.srcNick, text, QStringLiteral("<"), QStringLiteral(">")), namesUs(text));
  emit channelMessage(m.srcNick, target, text, m.srcUser, m.srcHost, m.latin1);
}

QString Network::senderAccount(const IrcMessage& m) const {
  // The line's own tag (account-tag) is the freshest word; otherwise what
  // extended-join and account-notify told of the member.
  const auto tag = m.tags.constFind(QStringLiteral("account"));
  if (tag != m.tags.constEnd()) return *tag == QLatin1String("*") ? QString() : *tag;
  const QString account = accountOf(m.srcNick);
  return account == QLatin1String("*") ? QString() : account;
}

bool Network::namesUs(const QString& text) const {
  return m_highlights ? m_highlights->matches(text, m_session.nick(), support().caseMapping())
                      : Highlights::containsWord(support().fold(text), support().fold(m_session.nick()));
}

void Network::privateMessage(const IrcMessage& m) {
  const QString& nick = m.srcNick;
  const QString text = m.param(2);
  const bool request =
      text.startsWith(CtcpMark) && text.endsWith(CtcpMark) && text.mid(1, 6) != QLatin1String("ACTION");
  // A client query opens no query of its own; a name that cannot be sent to
  // (a hostile server's) gets none: whatever answers it would reach others.
  int slot = m_table.findQuery(nick);
  if (slot < 1 && !request && isPlainWord(nick) && !support().isChannel(nick)) slot = m_table.openQuery(nick, m.latin1);
  if (slot < 1) return m_pane.add(DisplayLine(nick, text, QStringLiteral("["), QStringLiteral("]")));
  // As in a channel: the line first, then the bot (where the operator lets
  // it), whose answer comes below it.
  m_table.appendLog(slot, DisplayLine(nick, text, QStringLiteral("<"), QStringLiteral(">")));
  // Someone talking to us is news wherever the operator is looking.
  m_table.noteUnseen(slot);
  emit channelMessage(nick, m_table.slot(slot)->name, text, m.srcUser, m.srcHost, m.latin1);
}

void Network::join(const IrcMessage& m) {
  if (m.srcNick == m_session.nick()) {
    const QString channel = m.param(1);
    // A name that is no one word would carry other targets or parameters
    // into every line we send to it.
    if (!isPlainWord(channel)) return;
    m_namesAfterJoin.insert(support().fold(channel));
    const bool opens = !channel.isEmpty() && m_table.find(channel, m.latin1) == 0;
    m_table.ownJoin(channel, m.latin1);
    if (channel.isEmpty()) return;
    // Its modes and creation time, which the server tells only when asked;
    // kept without a line in the log, as the operator did not ask.
    // Asked in the background: it never holds up a line of the operator's.
    OutgoingMessage ask = IrcCommand::mode(channel);
    ask.kind = SendKind::Reply;
    m_session.transmit(ask);
    m_quietModes.insert(support().fold(channel));
    emit ownJoin(channel);
    if (const auto it = m_pendingKeys.constFind(m_session.support().fold(channel)); it != m_pendingKeys.constEnd()) {
      const QString key = *it;
      m_pendingKeys.erase(it);
      emit keyLearned(channel, key);
    }
    if (opens) {
      emit channelOpened(m_table.find(channel, m.latin1));
      m_table.show();
    }
    noteMember(m);
  } else if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1) {
    m_table.memberJoin(slot, m.srcNick);
    noteMember(m);
  }
}

void Network::part(const IrcMessage& m) {
  const bool ours = m.srcNick == m_session.nick();
  // Left on purpose: not joined again next time. A KICK keeps it.
  if (ours) emit ownPart(m.param(1));
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return;
  if (ours) {
    const QStringList left = m_table.slot(slot)->people();
    m_table.ownPart(slot, QStringLiteral("You left ") + m.param(1));
    for (const QString& entry : left) forgetMember(Roster::bareNick(entry));
    return;
  }
  m_table.memberPart(slot, m.srcNick);
  forgetMember(m.srcNick);
  m_table.appendLog(slot,
                    QStringLiteral("* ") + m.srcNick + QStringLiteral(" has left ") + m.param(1) + Reason(m.param(2)));
}

// Being kicked leaves the channel just as our own PART does; the operator is
// told who did it and why, since nothing else shows it.
void Network::kick(const IrcMessage& m) {
  if (m.param(2) != m_session.nick()) {
    const int slot = m_table.find(m.param(1), m.latin1);
    if (slot < 1 || m.param(2).isEmpty()) return;
    m_table.memberPart(slot, m.param(2));
    forgetMember(m.param(2));
    m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has kicked ") + m.param(2) +
                                QStringLiteral(" from ") + m.param(1) + Reason(m.param(3)));
    return;
  }
  QString line = QStringLiteral("You were kicked from ") + m.param(1);
  if (!m.srcNick.isEmpty()) line += QStringLiteral(" by ") + m.srcNick;
  if (!m.param(3).isEmpty()) line += QStringLiteral(": ") + m.param(3);
  m_pane.add(line);
  emit kicked(m.param(1), m.srcNick, m.param(3));
  if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1) {
    const QStringList left = m_table.slot(slot)->people();
    m_table.ownPart(slot, line);
    for (const QString& entry : left) forgetMember(Roster::bareNick(entry));
  }
}

void Network::modeLine(const IrcMessage& m) { modeChange(m.srcNick, m.param(1), m.params.mid(1), m.latin1); }

void Network::modeChange(const QString& by, const QString& channel, const QStringList& words, bool latin1) {
  const int slot = m_table.find(channel, latin1);
  if (slot < 1 || !m_table.isChannelSlot(slot) || words.isEmpty()) return;
  const QString& modes = words.first();
  const ServerSupport& support = m_session.support();
  // Each mode that takes a parameter takes the next one, so that those
  // after it stay paired with theirs. The key takes one whatever the 005
  // says, so that it is never shown; parameters left over in a line with a
  // key may be the key, paired wrongly by the 005, and are not shown either.
  qsizetype next = 1;
  bool on = true;
  QStringList shown{modes};
  // The channel's own modes (not its members' marks, not its lists) as the
  // label shows them.
  QMap<QChar, QString> held = m_table.slot(slot)->modes;
  for (const QChar ch : modes) {
    if (ch == QLatin1Char('+') || ch == QLatin1Char('-')) {
      on = ch == QLatin1Char('+');
      continue;
    }
    const qsizetype rank = support.prefixModes().indexOf(ch);
    const bool takes = ch == QLatin1Char('k') || support.takesParam(ch, on);
    const QString arg = takes && next < words.size() ? words[next++] : QString();
    if (rank < 0 && !support.listModes().contains(ch)) {
      if (!on)
        held.remove(ch);
      else
        held.insert(ch, ch == QLatin1Char('k') && !arg.isEmpty() ? HiddenKey : arg);
    }
    if (ch == QLatin1Char('k')) {
      if (!arg.isEmpty()) shown.append(HiddenKey);
      // A key the JOIN line could not carry is as good as none.
      if (!on || !arg.isEmpty()) emit keyLearned(channel, on && ListItem(arg) ? arg : QString());
      continue;
    }
    if (arg.isEmpty()) continue;
    shown.append(arg);
    if (rank >= 0 && rank < support.prefixMarks().size())
      m_table.memberMark(slot, arg, support.prefixMarks()[rank], on, support.prefixMarks());
  }
  m_table.setModes(slot, held);
  const bool keyed = modes.contains(QLatin1Char('k'));
  for (; next < words.size(); ++next) shown.append(keyed ? HiddenKey : words[next]);
  m_table.appendLog(slot, QStringLiteral("* ") + by + QStringLiteral(" sets mode ") + shown.join(QLatin1Char(' ')));
}

void Network::joinLine(const IrcMessage& m) {
  join(m);
  if (m.srcNick == m_session.nick() || m.srcNick.isEmpty()) return;
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return;
  if (Fold* fold = foldOf(m, Fold::Kind::Joins)) return fold->add(m_table.slot(slot)->name, m.srcNick);
  m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has joined ") + m.param(1));
}

// A quit is told in every channel the member was in; a nick we share no
// channel with leaves no trace. A netsplit's quits are told together.
void Network::quitLine(const IrcMessage& m) {
  if (m.srcNick.isEmpty()) return;
  const QList<int> inSlots = m_table.memberQuit(m.srcNick);
  forgetMember(m.srcNick);
  m_lookup.forget(m.srcNick);
  if (Fold* fold = foldOf(m, Fold::Kind::Quits)) {
    for (const int slot : inSlots) fold->add(m_table.slot(slot)->name, m.srcNick);
    return;
  }
  if (!inSlots.isEmpty() && IsSplitReason(m.param(1))) return splitQuit(m.param(1), serverTime(m), inSlots, m.srcNick);
  const QString line = QStringLiteral("* ") + m.srcNick + QStringLiteral(" has quit") + Reason(m.param(1));
  for (const int slot : inSlots) m_table.appendLog(slot, line);
}

void Network::nickLine(const IrcMessage& m) {
  const QString to = m.param(1);
  if (m.srcNick.isEmpty() || to.isEmpty()) return;
  // The session took our new nick already.
  const bool ours = to == m_session.nick();
  const QString line = ours ? QStringLiteral("* You are now known as ") + to
                            : QStringLiteral("* ") + m.srcNick + QStringLiteral(" is now known as ") + to;
  // A query goes on under the new nick only when it can be sent to.
  if (const int query = m_table.findQuery(m.srcNick); query >= 1 && (!isPlainWord(to) || support().isChannel(to))) {
    m_table.appendLog(query, line);
    m_table.closeQuery(query);
  }
  for (const int slot : m_table.memberRename(m.srcNick, to)) m_table.appendLog(slot, line);
  renameMember(m.srcNick, to);
  m_lookup.forget(m.srcNick);
  m_lookup.forget(to);
}

void Network::topicLine(const IrcMessage& m) {
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return;
  m_table.setTopic(slot, m.param(2));
  m_table.appendLog(
      slot, m.param(2).isEmpty()
                ? QStringLiteral("* ") + m.srcNick + QStringLiteral(" has cleared the topic")
                : QStringLiteral("* ") + m.srcNick + QStringLiteral(" has changed the topic to: ") + m.param(2));
}

// 332: the topic of a channel we joined or asked about; 331: it has none.
// The answer about a channel we are not in goes to the server pane.
void Network::topicReply(const IrcMessage& m) {
  const QString channel = m.param(1);
  const bool none = m.numeric == 331;
  const QString line = none ? QStringLiteral("* No topic is set for ") + channel
                            : QStringLiteral("* Topic for ") + channel + QStringLiteral(" is: ") + m.param(2);
  const int slot = m_table.find(channel, m.latin1);
  if (slot < 1) return m_pane.add(line);
  m_table.setTopic(slot, none ? QString() : m.param(2));
  m_table.appendLog(slot, line);
}

// 333: who set it and when.
void Network::topicWhoTime(const IrcMessage& m) {
  const QString setter = m.param(2).section(QLatin1Char('!'), 0, 0);
  bool ok = false;
  const qint64 secs = m.param(3).toLongLong(&ok);
  QString line = QStringLiteral("* Topic for ") + m.param(1) + QStringLiteral(" set by ") + setter;
  if (ok)
    line += QStringLiteral(" at ") + QLocale().toString(QDateTime::fromSecsSinceEpoch(secs), QLocale::ShortFormat);
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return m_pane.add(line);
  m_table.appendLog(slot, line);
}

void Network::noticeLine(const IrcMessage& m) {
  const QString target = m.param(1);
  const QString from = m.srcNick.isEmpty() ? m_session.login().host : m.srcNick;
  if (const int slot = m_table.find(target, m.latin1); slot >= 1) {
    m_table.appendLog(slot, NoticeLine(from + QLatin1Char('/') + target, m.param(2)), namesUs(m.param(2)));
    return;
  }
  // From someone we have a query with: there.
  if (const int query = m.srcNick.isEmpty() ? 0 : m_table.findQuery(m.srcNick); query >= 1)
    return m_table.appendLog(query, NoticeLine(from, m.param(2)));
  // To us, to "*" before we have a nick, or to a mask: the server pane.
  m_pane.add(NoticeLine(from, m.param(2)));
}

void Network::serverNotice(const IrcMessage& m) {
  // A server line has no nick of its sender; the host we asked for stands in.
  // Its text is the last word after the one it addresses.
  m_pane.add(NoticeLine(m_session.login().host, m.params.isEmpty() ? m.target : m.params.last()));
}

QString Network::accountOf(const QString& nick) const {
  if (const Members::Member* member = m_members.find(nick)) return member->account;
  // Our own login, before any channel lists us.
  return m_session.support().fold(nick) == m_session.support().fold(m_session.nick()) ? m_session.account() : QString();
}

bool Network::tellsAccounts() const {
  const Capabilities& caps = m_session.capabilities();
  return caps.isEnabled(QStringLiteral("account-tag")) || caps.isEnabled(QStringLiteral("extended-join")) ||
         caps.isEnabled(QStringLiteral("account-notify"));
}

// A JOIN tells the member's user and host; with extended-join also its
// account ("*" for none) and real name.
void Network::noteMember(const IrcMessage& m) {
  if (m.srcNick.isEmpty()) return;
  Members::Member& member = m_members.touch(m.srcNick);
  member.user = m.srcUser;
  member.host = m.srcHost;
  if (!m_session.capabilities().isEnabled(QStringLiteral("extended-join")) || m.paramCount() < 3) return;
  member.realName = m.param(3);
  setAccount(m.srcNick, m.param(2) == QLatin1String("*") ? QString() : m.param(2));
}

void Network::setAccount(const QString& nick, const QString& account) {
  Members::Member& member = m_members.touch(nick);
  if (member.account == account) return;
  member.account = account;
  emit accountChanged(nick, account);
}

void Network::forgetMember(const QString& nick) {
  if (nick.isEmpty() || m_table.listsMember(nick)) return;
  const Members::Member* member = m_members.find(nick);
  if (!member) return;
  const bool hadAccount = !member->account.isEmpty();
  m_members.remove(nick);
  // Whoever takes the nick next is no one we know.
  if (hadAccount) emit accountChanged(nick, QString());
}

void Network::renameMember(const QString& from, const QString& to) {
  const Members::Member* before = m_members.find(from);
  const Members::Member* held = m_members.find(to);
  const QString account = before ? before->account : QString();
  const bool heldAccount = held && !held->account.isEmpty();
  m_members.rename(from, to);
  if (!account.isEmpty()) emit accountChanged(from, QString());
  if (!account.isEmpty() || heldAccount) emit accountChanged(to, account);
}

void Network::accountLine(const IrcMessage& m) {
  // Only of members we know; anyone else's login is none of ours.
  if (m.srcNick.isEmpty() || !m_table.listsMember(m.srcNick)) return;
  setAccount(m.srcNick, m.param(1) == QLatin1String("*") ? QString() : m.param(1));
}

void Network::awayLine(const IrcMessage& m) {
  // A reason says away; none says back.
  m_table.setAway(m.srcNick, !m.param(1).isEmpty());
}

void Network::chghostLine(const IrcMessage& m) {
  if (m.srcNick.isEmpty() || m.paramCount() < 2 || !m_table.listsMember(m.srcNick)) return;
  Members::Member& member = m_members.touch(m.srcNick);
  member.user = m.param(1);
  member.host = m.param(2);
}

void Network::setnameLine(const IrcMessage& m) {
  if (m.srcNick.isEmpty() || !m_table.listsMember(m.srcNick)) return;
  m_members.touch(m.srcNick).realName = m.param(1);
}

// An invitation to us goes to the server pane; with invite-notify, one of
// someone else to a channel we are in goes to that channel's log.
void Network::inviteLine(const IrcMessage& m) {
  const QString invited = m.param(1);
  const QString channel = m.param(2);
  if (m.srcNick.isEmpty() || invited.isEmpty() || channel.isEmpty()) return;
  if (support().fold(invited) == support().fold(m_session.nick())) {
    m_pane.add(QStringLiteral("* ") + m.srcNick + QStringLiteral(" has invited you to ") + channel);
    return;
  }
  if (const int slot = m_table.find(channel, m.latin1); slot >= 1)
    m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has invited ") + invited +
                                QStringLiteral(" to ") + channel);
}

void Network::awayState(const IrcMessage& m) {
  switch (m.numeric) {
    case 301:  // someone we asked about, or wrote to, is away
      m_table.setAway(m.param(1), true);
      return;
    case 305:
    case 306:
      m_table.setAway(m_session.nick(), m.numeric == 306);
      return;
    default:
      break;
  }
  // 352: channel user host server nick flags :hops realname. The flags
  // start with H (here) or G (gone).
  const QString nick = m.param(5);
  if (m.paramCount() < 6 || !m_table.listsMember(nick)) return;
  Members::Member& member = m_members.touch(nick);
  member.user = m.param(2);
  member.host = m.param(3);
  if (m.paramCount() >= 7) member.realName = m.param(7).section(QLatin1Char(' '), 1);
  m_table.setAway(nick, m.param(6).startsWith(QLatin1Char('G')));
}

void Network::Fold::add(const QString& channel, const QString& nick) {
  QStringList& names = nicks[channel];
  if (names.isEmpty()) channels.append(channel);
  names.append(nick);
}

// "BATCH +ref type params..." opens a batch, "BATCH -ref" closes it; lines
// in it carry the tag batch=ref.
void Network::batchLine(const IrcMessage& m) {
  const QStringList params = AllParams(m);
  const QString ref = params.value(0);
  if (ref.size() < 2) return;
  const QString id = ref.mid(1);
  if (ref.startsWith(QLatin1Char('+'))) {
    if (m_batches.size() >= MaxOpenBatches || m_batches.contains(id)) return;
    Fold fold;
    const QString type = params.value(1).toLower();
    if (type == QLatin1String("netsplit")) fold.kind = Fold::Kind::Quits;
    if (type == QLatin1String("netjoin")) fold.kind = Fold::Kind::Joins;
    fold.servers = params.mid(2, 2).join(QStringLiteral(" <-> "));
    fold.at = serverTime(m);
    m_batches.insert(id, fold);
  } else if (ref.startsWith(QLatin1Char('-'))) {
    const auto it = m_batches.constFind(id);
    if (it == m_batches.constEnd()) return;
    const Fold fold = *it;
    m_batches.erase(it);
    tellFold(fold);
  }
}

Network::Fold* Network::foldOf(const IrcMessage& m, Fold::Kind kind) {
  if (m_batches.isEmpty()) return nullptr;
  const auto tag = m.tags.constFind(QStringLiteral("batch"));
  if (tag == m.tags.constEnd()) return nullptr;
  const auto it = m_batches.find(*tag);
  return it != m_batches.end() && it->kind == kind ? &*it : nullptr;
}

void Network::splitQuit(const QString& reason, const QDateTime& at, const QList<int>& inSlots, const QString& nick) {
  const QString servers =
      reason.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" <-> ") + reason.section(QLatin1Char(' '), 1);
  auto fold = std::find_if(m_splitQuits.begin(), m_splitQuits.end(),
                           [&servers](const Fold& f) { return f.servers == servers; });
  if (fold == m_splitQuits.end()) {
    Fold f;
    f.kind = Fold::Kind::Quits;
    f.servers = servers;
    f.at = at.isValid() ? at : m_table.now();
    m_splitQuits.append(f);
    fold = m_splitQuits.end() - 1;
  }
  for (const int slot : inSlots) fold->add(m_table.slot(slot)->name, nick);
  const qint64 t = m_clock();
  if (!m_splitTimer.isActive()) m_splitSince = t;
  // Each quit waits for more, but a split that goes on quitting is told
  // all the same.
  if (t - m_splitSince < SplitWaitMaxMs) m_splitTimer.start();
}

void Network::tellSplitQuits() {
  m_splitTimer.stop();
  const QList<Fold> folds = std::exchange(m_splitQuits, {});
  for (const Fold& fold : folds) tellFold(fold);
}

void Network::tellFold(const Fold& fold) {
  if (fold.kind == Fold::Kind::Other) return;
  const bool joins = fold.kind == Fold::Kind::Joins;
  const QString what = joins ? QStringLiteral("* Netjoin ") : QStringLiteral("* Netsplit ");
  for (const QString& channel : fold.channels) {
    // The name as the slot had it, which may have come in ISO-8859-1.
    int slot = m_table.find(channel);
    if (slot < 1) slot = m_table.find(channel, true);
    if (slot < 1) continue;
    const QStringList& nicks = fold.nicks.value(channel);
    QString names = nicks.mid(0, MaxFoldedNames).join(QStringLiteral(", "));
    if (nicks.size() > MaxFoldedNames) names += QStringLiteral(" and %1 more").arg(nicks.size() - MaxFoldedNames);
    const QString verb = nicks.size() == 1 ? (joins ? QStringLiteral(" has joined") : QStringLiteral(" has quit"))
                                           : (joins ? QStringLiteral(" have joined") : QStringLiteral(" have quit"));
    m_table.setStamp(fold.at);
    m_table.appendLog(slot, what + fold.servers + QStringLiteral(": ") + names + verb);
  }
  m_table.setStamp(QDateTime());
}
