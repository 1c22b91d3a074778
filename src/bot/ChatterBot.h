#pragma once

#include <QObject>
#include <QString>

class Chain;
class ChannelTable;
class IrcSession;
class Random;
class ServerPane;

// The word-chain chatter bot: every channel message is learned (where the
// channel listens) with its members' nicks replaced by a placeholder, and
// may be answered (where it participates) by a walk of the chosen chain.
class ChatterBot : public QObject {
  Q_OBJECT

 public:
  ChatterBot(ChannelTable& table, IrcSession& session, ServerPane& pane, Random& rng, QObject* parent = nullptr);

  // A channel message: reseed, placeholder pass, learning and the reply
  // decision. The texts are not changed.
  void channelMessage(const QString& sender, const QString& channel, const QString& text);

  // Builds a sentence from start in chain, logs it in slot's log and sends it
  // to slot's channel, within one message; a start word without successor
  // only tells the operator.
  void makeReply(const Chain& chain, const QString& start, const QString& nick, int slot);

  // The size (Chain::memoryBytes) past which learning says in the server
  // pane that a chain has grown big, once each time it goes past.
  static constexpr qint64 DefaultChainWarnBytes = 1000000000;
  qint64 chainWarnBytes() const { return m_chainWarnBytes; }
  void setChainWarnBytes(qint64 bytes) { m_chainWarnBytes = bytes; }

 private:
  // The roll, and a reply to sender in slot when the roll wins and the
  // channel participates.
  void replyDecision(int slot, const QString& sender);

  ChannelTable& m_table;
  IrcSession& m_session;
  ServerPane& m_pane;
  Random& m_rng;
  qint64 m_chainWarnBytes = DefaultChainWarnBytes;
};

// The UTF-8 bytes of text a "PRIVMSG target :text" line can carry for the
// send queue to pass it on whole, as one message.
qsizetype privmsgTextBudget(const QString& target);
