#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include "bot/WorkingText.h"
#include "channels/ChannelOptions.h"
#include "irc/CaseMapping.h"

#include <functional>
#include <optional>

class Chain;
class ChannelTable;
struct Channel;
class IrcSession;
class Random;
class ServerPane;

// The word-chain chatter bot: every channel message is learned (where the
// channel listens and its filters let it through) with its members' nicks
// replaced by a placeholder, and may be answered (where it participates) by a
// walk of the chosen chain, within the channel's loop limits.
class ChatterBot : public QObject {
  Q_OBJECT

 public:
  // Milliseconds on a clock that never goes back, for the loop limits.
  using Clock = std::function<qint64()>;

  ChatterBot(ChannelTable& table, IrcSession& session, ServerPane& pane, Random& rng, QObject* parent = nullptr);

  // Tests set theirs; without one the bot keeps a monotonic clock of its own.
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // The local date the channels' "today" counts go by (tests set theirs).
  void setToday(std::function<QDate()> today) { m_today = std::move(today); }

  // Finds the channel (by its list entry) on another network whose chain
  // answers here (Channel::aiNetwork); null when there is none. Without a
  // finder, such a channel gets no answers.
  using ChainSource = std::function<const Channel*(const QString& network, const QString& entry)>;
  void setChainSource(ChainSource source) { m_chainSource = std::move(source); }
  // The channel whose chain answers in c, on this network or another; null
  // for none.
  const Channel* answeringChannel(const Channel& c) const;
  // The channel "network/entry" names (the window's AI list's words for a
  // channel of any network, this one's too); null for none.
  const Channel* chainOf(const QString& text) const;
  // Makes the chain text names answer in slot: an entry of this network's
  // AI list, or "network/entry" as the window's AI list names a channel of
  // any network. False, and why, when nothing is called so; then nothing
  // changes.
  bool chooseChain(int slot, const QString& text, QString* why = nullptr);

  // A channel message: reseed, the ignore list and the filters, placeholder
  // pass, learning and the reply decision. user and host are the sender's,
  // for the ignore masks; latin1, that the line was read as ISO-8859-1 (which
  // channel it names). The texts are not changed.
  void channelMessage(const QString& sender, const QString& channel, const QString& text,
                      const QString& user = QString(), const QString& host = QString(), bool latin1 = false);

  // Builds a sentence from start in chain, logs it in slot's log and sends it
  // to slot's channel, within one message; a start word without successor
  // only tells the operator. True when it went out.
  bool makeReply(const Chain& chain, const QString& start, const QString& nick, int slot);

  // What the operator reads when a chain gives no sentence at all.
  static QString noSentenceText();

  // Whether the per-sender limit holds back replies to sender in channel
  // until another member speaks.
  bool senderHeld(const QString& channel, const QString& sender) const;

  // The reply preview: a sentence from source's chain (from start, or from a
  // random start word when it is empty) that would fit one message to
  // target, kept until it is sent or dropped. False, and the preview kept as
  // it was, when the chain gives none.
  bool makePreview(int source, const QString& start, const QString& target);
  // The same from a channel of this network or another.
  bool makePreview(const Channel* source, const QString& start, const QString& target);
  const QString& preview() const { return m_preview; }
  // Sends the preview to slot's channel and logs it there as said. False when
  // there is none, or it reads as a command and may not go out.
  bool sendPreview(int slot);
  void dropPreview();

  // The size (Chain::memoryBytes with its pairs') past which learning says in the server
  // pane that a chain has grown big, once each time it goes past.
  static constexpr qint64 DefaultChainWarnBytes = 1000000000;
  qint64 chainWarnBytes() const { return m_chainWarnBytes; }
  void setChainWarnBytes(qint64 bytes) { m_chainWarnBytes = bytes; }

 signals:
  // The preview is this text now; empty when there is none.
  void previewChanged(const QString& text);

 private:
  // Who spoke last and how often we answered them in a row, and when we
  // last replied, per channel (by its lower-cased name).
  struct Loop {
    QString sender;  // lower-cased
    int answered = 0;
    qint64 lastReplyMs = -1;
  };

  // The roll, and a reply to sender in slot when the roll wins (or the
  // message names us), the channel participates and the loop limits allow.
  void replyDecision(int slot, const QString& sender, const QString& work);
  // The loop state of the channel called name. Lines come in runs from one
  // channel, so the last one found is kept rather than folded and hashed
  // again; only a lookup here adds to m_loops, which moves its entries.
  Loop& loopOf(const QString& name);
  // Logs sentence in slot's log and sends it to slot's channel; false when
  // it may not go out.
  bool sendReply(int slot, const QString& sentence);
  qint64 now() const { return m_clock ? m_clock() : m_ownClock.elapsed(); }
  // The local date, read again at most once a second: reading it costs
  // more than the rest of a line's learning.
  qint64 today();

  ChannelTable& m_table;
  IrcSession& m_session;
  ServerPane& m_pane;
  Random& m_rng;
  Clock m_clock;
  std::function<QDate()> m_today;
  qint64 m_day = 0;
  qint64 m_dayReadAtMs = -1;
  ChainSource m_chainSource;
  QElapsedTimer m_ownClock;
  QHash<QString, Loop> m_loops;
  QString m_lastLoopName;
  CaseMapping m_lastLoopMapping = CaseMapping::Rfc1459;
  Loop* m_lastLoop = nullptr;
  // The pass over a channel line, its buffers kept for the next.
  WorkingText m_text;
  QString m_preview;
  qint64 m_chainWarnBytes = DefaultChainWarnBytes;
};

// A sentence of source's chain from a start the style picks: a sentence
// start (pairs) or any word (classic), "$n" as nick. Nothing when the chain
// gives none.
std::optional<QString> styledSentence(const Channel& source, ChannelOptions::Style style, const QString& nick,
                                      Random& rng, qsizetype maxUtf8Bytes);

// The UTF-8 bytes of text a "PRIVMSG target :text" line can carry for the
// send queue to pass it on whole, as one message.
qsizetype privmsgTextBudget(const QString& target);
