#include "network/Network.h"

#include "ai/NumText.h"
#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"

#include <QElapsedTimer>
#include <QLocale>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar CtcpMark(1);

// How a PRIVMSG text reads in a pane: an action as ":nick text", any other
// CTCP request by its command word alone, plain text wrapped in the sender's
// brackets ("[nick]" privately, "<nick>" in a channel).
QString DisplayLine(const QString& nick, const QString& text, const QString& open, const QString& close) {
  if (!text.startsWith(CtcpMark) || !text.endsWith(CtcpMark)) return open + nick + close + QLatin1Char(' ') + text;
  if (text.mid(1, 6) == QLatin1String("ACTION")) {
    const QString action = text.size() > 9 ? text.mid(8, text.size() - 9) : QString();
    return QLatin1Char(':') + nick + QLatin1Char(' ') + action;
  }
  const QString inner = text.size() > 1 ? text.mid(1, text.size() - 2) : QString();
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

}  // namespace

Network::Network(Connection& connection, const QString& version, ServerPane& pane, QObject* parent)
    : QObject(parent), m_pane(pane), m_session(connection, version) {
  connect(&m_session, &IrcSession::notice, &m_pane, &ServerPane::add);
  connect(&m_session, &IrcSession::messageReceived, this, &Network::dispatch);
  connect(&m_session, &IrcSession::closed, this, &Network::linkClosed);
  connect(&m_session, &IrcSession::attemptFailed, this, &Network::attemptFailed);
  m_retryTimer.setSingleShot(true);
  connect(&m_retryTimer, &QTimer::timeout, this, &Network::reconnectNow);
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
  emit caseMappingChanged(support().caseMapping());
}

void Network::namesReply(const IrcMessage& m) {
  if (const int slot = m_table.find(m.param(2), m.latin1); slot >= 1) m_table.namesReply(slot, m.param(3));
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
  if (m.fromServer)
    serverLine(m);
  else
    peerLine(m);
}

void Network::serverLine(const IrcMessage& m) {
  using Handler = void (*)(Network&, const IrcMessage&);
  // The welcome (001) and a not-registered reply (451) are the session's; the
  // operator needs no line for them. The welcome joins the remembered channels.
  static const struct {
    int Numeric;
    Handler Handle;
  } table[] = {
      {1, [](Network& a, const IrcMessage&) { a.onRegistered(); }},
      {305, [](Network& a,
               const IrcMessage&) { a.m_pane.add(QStringLiteral("You are no longer marked as being away.") + CrLf); }},
      {306,
       [](Network& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("You are now marked as being away.") + CrLf); }},
      {331, [](Network& a, const IrcMessage& m) { a.topicReply(m); }},
      {332, [](Network& a, const IrcMessage& m) { a.topicReply(m); }},
      {333, [](Network& a, const IrcMessage& m) { a.topicWhoTime(m); }},
      {353, [](Network& a, const IrcMessage& m) { a.namesReply(m); }},
      {475, [](Network& a, const IrcMessage& m) { a.badKey(m); }},
      {5, [](Network& a, const IrcMessage&) { a.supportSaid(); }},
      {372, [](Network& a, const IrcMessage& m) { a.m_pane.add(m.param(1) + CrLf); }},
      {375, [](Network& a, const IrcMessage&) { a.m_pane.add(CrLf + QStringLiteral("Message of the Day:") + CrLf); }},
      {376, [](Network& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("End of Message of the Day") + CrLf); }},
      {451, [](Network&, const IrcMessage&) {}},
  };
  // A notice from the server itself (before registration too) is no numeric.
  if (m.command == QLatin1String("NOTICE")) return serverNotice(m);
  // A server (or services) setting modes has no nick; the host we asked for
  // stands in.
  if (m.command == QLatin1String("MODE")) return modeChange(m_session.login().host, m.target, m.params, m.latin1);
  for (const auto& entry : table) {
    if (m.numeric == entry.Numeric) {
      entry.Handle(*this, m);
      return;
    }
  }
  if (m.numeric >= 400 && m.numeric <= 599) m_pane.add(ErrorLine(m));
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
  if (m_session.support().fold(target) == m_session.support().fold(m_session.nick())) {
    m_pane.add(DisplayLine(m.srcNick, text, QStringLiteral("["), QStringLiteral("]")));
    return;
  }
  const int slot = m_table.find(target, m.latin1);
  if (slot < 1) return;
  // Logged before the bot hears it: it may answer at once, and its answer
  // belongs below the line it answers.
  m_table.appendLog(slot, DisplayLine(m.srcNick, text, QStringLiteral("<"), QStringLiteral(">")));
  emit channelMessage(m.srcNick, target, text, m.srcUser, m.srcHost, m.latin1);
}

void Network::join(const IrcMessage& m) {
  if (m.srcNick == m_session.nick()) {
    const QString channel = m.param(1);
    const bool opens = !channel.isEmpty() && m_table.find(channel, m.latin1) == 0;
    m_table.ownJoin(channel, m.latin1);
    if (channel.isEmpty()) return;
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
  } else if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1) {
    m_table.memberJoin(slot, m.srcNick);
  }
}

void Network::part(const IrcMessage& m) {
  const bool ours = m.srcNick == m_session.nick();
  // Left on purpose: not joined again next time. A KICK keeps it.
  if (ours) emit ownPart(m.param(1));
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return;
  if (ours) {
    m_table.ownPart(slot);
    return;
  }
  m_table.memberPart(slot, m.srcNick);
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
    m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has kicked ") + m.param(2) +
                                QStringLiteral(" from ") + m.param(1) + Reason(m.param(3)));
    return;
  }
  QString line = QStringLiteral("You were kicked from ") + m.param(1);
  if (!m.srcNick.isEmpty()) line += QStringLiteral(" by ") + m.srcNick;
  if (!m.param(3).isEmpty()) line += QStringLiteral(": ") + m.param(3);
  m_pane.add(line);
  emit kicked(m.param(1), m.srcNick, m.param(3));
  if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1) m_table.ownPart(slot);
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
  for (const QChar ch : modes) {
    if (ch == QLatin1Char('+') || ch == QLatin1Char('-')) {
      on = ch == QLatin1Char('+');
      continue;
    }
    const qsizetype rank = support.prefixModes().indexOf(ch);
    const bool takes = ch == QLatin1Char('k') || support.takesParam(ch, on);
    const QString arg = takes && next < words.size() ? words[next++] : QString();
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
  const bool keyed = modes.contains(QLatin1Char('k'));
  for (; next < words.size(); ++next) shown.append(keyed ? HiddenKey : words[next]);
  m_table.appendLog(slot, QStringLiteral("* ") + by + QStringLiteral(" sets mode ") + shown.join(QLatin1Char(' ')));
}

void Network::joinLine(const IrcMessage& m) {
  join(m);
  if (m.srcNick == m_session.nick() || m.srcNick.isEmpty()) return;
  if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1)
    m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has joined ") + m.param(1));
}

// A quit is told in every channel the member was in; a nick we share no
// channel with leaves no trace.
void Network::quitLine(const IrcMessage& m) {
  if (m.srcNick.isEmpty()) return;
  const QString line = QStringLiteral("* ") + m.srcNick + QStringLiteral(" has quit") + Reason(m.param(1));
  for (const int slot : m_table.memberQuit(m.srcNick)) m_table.appendLog(slot, line);
}

void Network::nickLine(const IrcMessage& m) {
  const QString to = m.param(1);
  if (m.srcNick.isEmpty() || to.isEmpty()) return;
  // The session took our new nick already.
  const bool ours = to == m_session.nick();
  const QString line = ours ? QStringLiteral("* You are now known as ") + to
                            : QStringLiteral("* ") + m.srcNick + QStringLiteral(" is now known as ") + to;
  for (const int slot : m_table.memberRename(m.srcNick, to)) m_table.appendLog(slot, line);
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
    m_table.appendLog(slot, NoticeLine(from + QLatin1Char('/') + target, m.param(2)));
    return;
  }
  // To us, to "*" before we have a nick, or to a mask: the server pane.
  m_pane.add(NoticeLine(from, m.param(2)));
}

void Network::serverNotice(const IrcMessage& m) {
  // A server line has no nick of its sender; the host we asked for stands in.
  // Its text is the last word after the one it addresses.
  m_pane.add(NoticeLine(m_session.login().host, m.params.isEmpty() ? m.target : m.params.last()));
}
