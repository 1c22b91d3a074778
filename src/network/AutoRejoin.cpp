#include "network/AutoRejoin.h"

#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"
#include "network/Network.h"

namespace {

// The replies that refuse a JOIN, each naming the channel after our nick.
bool RefusesJoin(int numeric) {
  switch (numeric) {
    case 403:  // no such channel
    case 405:  // too many channels
    case 437:  // unavailable for now
    case 471:  // full
    case 473:  // invite only
    case 474:  // banned
    case 475:  // a key, or another
    case 476:  // a bad name
    case 477:  // registered nicks only
    case 489:  // secure connections only
      return true;
    default:
      return false;
  }
}

}  // namespace

AutoRejoin::AutoRejoin(Network& network) : m_network(network) {
  m_ownClock.start();
  // Told before the table empties the slot, so its option can still be read.
  connect(&network, &Network::kicked, this, [this](const QString& channel) { kicked(channel); });
  connect(&network, &Network::ownJoin, this, &AutoRejoin::joined);
  connect(&network.session(), &IrcSession::messageReceived, this, &AutoRejoin::reply);
  connect(&network, &Network::closed, this, &AutoRejoin::linkClosed);
}

QString AutoRejoin::fold(const QString& channel) const { return m_network.support().fold(channel); }

bool AutoRejoin::pending(const QString& channel) const {
  const auto it = m_rejoins.find(fold(channel));
  return it != m_rejoins.end() && it->second.timer;
}

void AutoRejoin::kicked(const QString& channel) {
  const ChannelTable& table = m_network.channels();
  const int slot = table.find(channel);
  const QString folded = fold(channel);
  if (slot < 1 || !table.slot(slot)->options.rejoin) {
    m_rejoins.erase(folded);
    return;
  }
  Rejoin& r = m_rejoins[folded];
  if (r.joinedAt >= 0 && now() - r.joinedAt < KickedAgainMs) {
    m_rejoins.erase(folded);
    m_network.pane().add(
        QStringLiteral("Kicked from %1 again soon after rejoining it: it is not rejoined this time.").arg(channel));
    return;
  }
  r.name = channel;
  r.sent = false;
  r.timer = std::make_unique<QTimer>();
  r.timer->setSingleShot(true);
  connect(r.timer.get(), &QTimer::timeout, this, [this, folded] { send(folded); });
  r.timer->start(m_delayMs);
  m_network.pane().add(QStringLiteral("Rejoining %1 in %2 s.").arg(channel).arg((m_delayMs + 999) / 1000));
}

void AutoRejoin::send(const QString& folded) {
  const auto it = m_rejoins.find(folded);
  if (it == m_rejoins.end()) return;
  Rejoin& r = it->second;
  // Deleted later: this runs from its own timeout.
  r.timer.release()->deleteLater();
  IrcSession& session = m_network.session();
  if (session.linkState() != LinkState::Connected) {
    m_rejoins.erase(it);
    return;
  }
  r.sent = true;
  session.send(IrcCommand::join(r.name, m_keys ? m_keys(r.name) : QString()));
}

void AutoRejoin::joined(const QString& channel) {
  const auto it = m_rejoins.find(fold(channel));
  if (it == m_rejoins.end()) return;
  // Our own rejoin counts for a kick that follows soon; one the operator
  // made meanwhile takes the wait's place.
  if (it->second.sent) {
    it->second.sent = false;
    it->second.joinedAt = now();
  } else {
    m_rejoins.erase(it);
  }
}

void AutoRejoin::reply(const IrcMessage& m) {
  if (!m.fromServer || !RefusesJoin(m.numeric)) return;
  const auto it = m_rejoins.find(fold(m.param(1)));
  if (it == m_rejoins.end() || !it->second.sent) return;
  m_network.pane().add(QStringLiteral("Rejoining %1 was refused; it is not tried again.").arg(it->second.name));
  m_rejoins.erase(it);
}

void AutoRejoin::linkClosed() { m_rejoins.clear(); }
