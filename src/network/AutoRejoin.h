#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class Network;
struct IrcMessage;

// Joins a channel again a little while after a KICK of us, where the
// channel's "rejoin" option asks for it: one JOIN per kick. A JOIN the
// server refuses (a ban, a full or invite-only channel, a key) is not tried
// again, and a channel that kicks us again soon after we came back is left
// alone: a ban script or another bot would otherwise keep us kicked and
// joining. Every wait ends with the link.
class AutoRejoin : public QObject {
  Q_OBJECT

 public:
  // How long after the kick the JOIN goes out, and how soon a second kick
  // after the rejoin counts as the channel not wanting us.
  static constexpr int DelayMs = 3000;
  static constexpr qint64 KickedAgainMs = 60 * 1000;

  explicit AutoRejoin(Network& network);

  // The key a channel is joined with (empty for none).
  void setKeySource(std::function<QString(const QString& channel)> keys) { m_keys = std::move(keys); }
  // Milliseconds on a clock that never goes back (tests script it).
  void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
  void setDelay(int ms) { m_delayMs = ms; }
  // A rejoin of channel is waiting for its time or for the server's answer.
  bool pending(const QString& channel) const;

 private:
  struct Rejoin {
    QString name;
    std::unique_ptr<QTimer> timer;
    bool sent = false;
    qint64 joinedAt = -1;  // when our rejoin came back
  };

  void kicked(const QString& channel);
  void joined(const QString& channel);
  void reply(const IrcMessage& m);
  void send(const QString& folded);
  void linkClosed();
  QString fold(const QString& channel) const;
  qint64 now() const { return m_clock ? m_clock() : m_ownClock.elapsed(); }

  Network& m_network;
  std::function<QString(const QString&)> m_keys;
  std::function<qint64()> m_clock;
  QElapsedTimer m_ownClock;
  int m_delayMs = DelayMs;
  // By folded channel name.
  std::map<QString, Rejoin> m_rejoins;
};
