/*
 * Walks the channel list twice with one cursor: the first pass puts channels with a usable key
 * into the line being built, the second those still marked open. start() runs the first slice
 * itself, and the zero-interval timer brings step() back for the others. A line half built when a
 * slice ends stays in the members for the next slice; it goes out when the next channel would not
 * fit or the second pass ends.
 */
#include "network/JoinBatches.h"

#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"

JoinBatches::JoinBatches(IrcSession& session, QObject* parent) : QObject(parent), m_session(session) {
  m_next.setSingleShot(true);
  m_next.setInterval(0);
  connect(&m_next, &QTimer::timeout, this, &JoinBatches::step);
}

bool JoinBatches::joinable(const QString& text) {
  return !text.isEmpty() && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char(' ')) &&
         !text.startsWith(QLatin1Char(':')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) &&
         !text.contains(QChar(0));
}

void JoinBatches::start(const QStringList& channels, KeyOf keyOf) {
  stop();
  m_channels = channels;
  m_keyOf = std::move(keyOf);
  m_seen = QList<Seen>(channels.size(), Seen::Open);
  m_pass = Pass::Keyed;
  step();
}

void JoinBatches::stop() {
  m_next.stop();
  m_pass = Pass::Done;
  m_at = 0;
  m_channels.clear();
  m_seen.clear();
  m_folded.clear();
  m_lineNames.clear();
  m_lineKeys.clear();
  m_lineBytes = 0;
}

void JoinBatches::step() {
  // A link that went meanwhile takes the rest of the list with it.
  if (m_session.linkState() != LinkState::Connected) {
    stop();
    return;
  }
  for (qsizetype looked = 0; looked < ChannelsPerSlice && m_pass != Pass::Done; ++looked) {
    if (m_at == m_channels.size()) {
      m_at = 0;
      m_pass = m_pass == Pass::Keyed ? Pass::Open : Pass::Done;
      continue;
    }
    const qsizetype at = m_at++;
    const QString& channel = m_channels[at];
    if (m_seen[at] == Seen::Done) continue;
    if (m_pass == Pass::Open) {
      add(channel, {});
      continue;
    }
    const QString folded = m_session.support().fold(channel);
    if (!joinable(channel) || m_folded.contains(folded)) {
      m_seen[at] = Seen::Done;
      continue;
    }
    m_folded.insert(folded);
    const QString key = m_keyOf ? m_keyOf(channel) : QString();
    // An empty or unusable key leaves the channel open for the second pass. Its folded name is
    // already noted, so later repeats are still dropped.
    if (!joinable(key)) continue;
    m_seen[at] = Seen::Done;
    add(channel, key);
  }
  if (m_pass != Pass::Done) {
    m_next.start();
    return;
  }
  flush();
  stop();
}

void JoinBatches::add(const QString& channel, const QString& key) {
  const qsizetype room = LineBytes - qsizetype(sizeof("JOIN ") - 1);
  const qsizetype size = channel.toUtf8().size();
  // The extra byte is the separator before the key, a blank for the first and a comma for later
  // ones: "#a" with "x" counts 4, then "#b" with "y" makes 9, as in "#a,#b x,y".
  const qsizetype keySize = key.isEmpty() ? 0 : key.toUtf8().size() + 1;
  if (size + keySize > room) return;
  const auto grown = [&] { return m_lineBytes + (m_lineNames.isEmpty() ? 0 : 1) + size + keySize; };
  if (!m_lineNames.isEmpty() && grown() > room) flush();
  // Counted again, since a flush has just emptied the line and the comma falls away.
  m_lineBytes = grown();
  m_lineNames.append(channel);
  if (!key.isEmpty()) m_lineKeys.append(key);
}

void JoinBatches::flush() {
  if (m_lineNames.isEmpty()) return;
  m_session.send(IrcCommand::join(m_lineNames.join(QLatin1Char(',')), m_lineKeys.join(QLatin1Char(','))));
  m_lineNames.clear();
  m_lineKeys.clear();
  m_lineBytes = 0;
}
