#pragma once

#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "irc/IrcSession.h"
#include "irc/ReconnectPolicy.h"
#include "network/JoinBatches.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Connection;
struct IrcMessage;

// A channel the operator wants to be in, with the key it is joined with
// (empty for none).
struct RememberedChannel {
  QString name;
  QString key;
};

// One server link: its session, its channels, its reconnect tries and what
// its server said of itself, and what every line from it does to them. It
// knows no settings, no bot and no window: what happened goes out as
// signals, and the program object stores, learns and answers. Lines for the
// operator about the link go to its pane.
class Network : public QObject {
  Q_OBJECT

 public:
  // connection: everything the link sends goes through it. version: what a
  // VERSION query is told. pane: the link's server pane.
  Network(Connection& connection, const QString& version, ServerPane& pane, QObject* parent = nullptr);

  IrcSession& session() { return m_session; }
  const IrcSession& session() const { return m_session; }
  ChannelTable& channels() { return m_table; }
  const ChannelTable& channels() const { return m_table; }
  ServerPane& pane() { return m_pane; }
  const ServerSupport& support() const { return m_session.support(); }

  // The operator's Connect: the tries start afresh. sayConnecting() tells
  // the pane, once the program has said what it has to say first.
  void connectTo(const ServerLogin& login);
  void sayConnecting();
  // The Disconnect button: the quit line, and no more tries after a drop.
  void disconnectFromServer();
  // No more tries, and none waiting (a quit or the program's end).
  void stopTrying();
  // The program is quitting: the server's close ends the link for good.
  void setQuitting(bool on) { m_quitting = on; }
  // Gives up what a drop held without the lines a Disconnect shows; true
  // when something was held.
  bool dropHeldLink();
  // Our side closes the link at once, without the quit line: what a close
  // does follows now (the program is ending without waiting for the server).
  void endLink() {
    m_session.abort();
    linkClosed();
  }
  // The try that retryTimer() waits for, now.
  void reconnectNow();

  // A link that drops without the operator asking is tried again after the
  // policy's wait; with this set, so is a first connection that fails.
  void setRetryFirstConnection(bool on) { m_retryFirst = on; }
  bool retryFirstConnection() const { return m_retryFirst; }
  void setReconnectPolicy(const ReconnectPolicy& policy) { m_policy = policy; }
  ReconnectPolicy& reconnectPolicy() { return m_policy; }
  // Runs while a try is due.
  QTimer& retryTimer() { return m_retryTimer; }
  // The slots of a dropped link are held for the rejoin.
  bool linkHeld() const { return m_linkHeld; }
  // The operator wants the link: Connect was pressed, and neither Disconnect
  // nor a quit since, nor a failed first try given up.
  bool wantsLink() const { return m_wantLink; }
  // The clock of the session's time limits and of the policy's "connected
  // long enough" (tests script it).
  void setClock(std::function<qint64()> clock);

  // The Add button: joins the channels as typed; what follows a blank is
  // the key, as with /join.
  void joinChannel(const QString& text);
  // A JOIN with keys is going out: each key is told (keyLearned) for its
  // channel once our JOIN of it comes back.
  void noteJoinKeys(const QString& channels, const QString& keys);
  // After registering: every channel we are in (or were in before a drop)
  // is joined again, never doubled; then the remembered ones. As few JOIN
  // lines as fit; a long list goes out over several turns of the event loop.
  void joinOnRegister(const QList<RememberedChannel>& remembered);

  // Acts on one received line.
  void dispatch(const IrcMessage& m);

 signals:
  // The welcome came; the program answers with joinOnRegister().
  void registered();
  // The server's 005 named how it folds names.
  void caseMappingChanged(CaseMapping mapping);
  // Our JOIN of channel came back (slot: its slot now).
  void ownJoin(const QString& channel);
  // That JOIN opened a new slot, whose options are the program's to set.
  void channelOpened(int slot);
  // Our PART of channel came back: left on purpose.
  void ownPart(const QString& channel);
  // We were kicked from channel.
  void kicked(const QString& channel, const QString& by, const QString& reason);
  // The key channel is joined with is now key (empty: none).
  void keyLearned(const QString& channel, const QString& key);
  // A member said text in channel (before the line is logged, so that an
  // answer made at once is logged first).
  void channelMessage(const QString& nick, const QString& channel, const QString& text, const QString& user,
                      const QString& host, bool latin1);
  // The link dropped without the operator asking: the slots are held and a
  // try is scheduled.
  void dropped();
  // No more tries: the slots are about to go.
  void released();
  // A try failed and no other follows.
  void triesEnded();
  // The link closed, after the network did what it does about it.
  void closed();

 private:
  void linkClosed();
  void onRegistered();
  void linkDropped();
  void scheduleRetry();
  void attemptFailed();
  void releaseHeldLink();
  void serverLine(const IrcMessage& m);
  void peerLine(const IrcMessage& m);
  void privmsg(const IrcMessage& m);
  void join(const IrcMessage& m);
  void part(const IrcMessage& m);
  void kick(const IrcMessage& m);
  void joinLine(const IrcMessage& m);
  void quitLine(const IrcMessage& m);
  void nickLine(const IrcMessage& m);
  void topicLine(const IrcMessage& m);
  void noticeLine(const IrcMessage& m);
  void serverNotice(const IrcMessage& m);
  void topicReply(const IrcMessage& m);
  void topicWhoTime(const IrcMessage& m);
  void namesReply(const IrcMessage& m);
  void namesEnd(const IrcMessage& m);
  // A PRIVMSG to us: its query's, or the server pane's.
  void privateMessage(const IrcMessage& m);
  // WHOIS and WHOWAS replies are gathered by nick and shown as one block
  // when their end comes.
  void whoisReply(const IrcMessage& m);
  void whoisEnd(const IrcMessage& m);
  void flushWhois(const QString& folded);
  void awayReply(const IrcMessage& m);
  void listReply(const IrcMessage& m);
  void channelModes(const IrcMessage& m);
  void channelCreated(const IrcMessage& m);
  // Any other reply: its text, in the log of the channel it names or in the
  // server pane.
  void otherReply(const IrcMessage& m);
  void errorReply(const IrcMessage& m);
  // 475: the channel wants a (different) key.
  void badKey(const IrcMessage& m);
  void supportSaid();
  void modeLine(const IrcMessage& m);
  // MODE on a channel we are in: marks, the key, a line in the log.
  void modeChange(const QString& by, const QString& channel, const QStringList& words, bool latin1);

  ServerPane& m_pane;
  IrcSession m_session;
  ChannelTable m_table;
  ReconnectPolicy m_policy;
  QTimer m_retryTimer;
  std::function<qint64()> m_clock;
  // The operator wants to be connected: set by Connect, cleared by
  // Disconnect and quitting.
  bool m_wantLink = false;
  bool m_linkHeld = false;
  bool m_retryFirst = false;
  bool m_quitting = false;
  // Keys of JOINs sent and not yet answered, by folded channel name.
  QHash<QString, QString> m_pendingKeys;
  JoinBatches m_joins{m_session};
  // Folded names of channels whose names replies answer our JOIN (until
  // their 366): those fill the roster alone; others are shown too.
  QSet<QString> m_namesAfterJoin;
  // Channels whose 324 (then 329) answers the MODE our JOIN sent.
  QSet<QString> m_quietModes;
  QSet<QString> m_quietCreated;
  // WHOIS or WHOWAS lines waiting for their end, by folded nick.
  QHash<QString, QStringList> m_whois;
  // The away text last shown in each query (by folded nick), so that every
  // message to someone away does not repeat it.
  QHash<QString, QString> m_awaySaid;
};
