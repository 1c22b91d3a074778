#pragma once

#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "irc/IrcSession.h"
#include "irc/ReconnectPolicy.h"
#include "network/AccountLookup.h"
#include "network/JoinBatches.h"
#include "network/Members.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Connection;
class Highlights;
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
  // The Remove button on slot n: a channel we are in is parted (the server's
  // PART empties its slot); a loaded chain file, or a channel we left, goes.
  void removeSlot(int n);
  // A JOIN with keys is going out: each key is told (keyLearned) for its
  // channel once our JOIN of it comes back.
  void noteJoinKeys(const QString& channels, const QString& keys);
  // After registering: every channel we are in (or were in before a drop)
  // is joined again, never doubled; then the remembered ones. As few JOIN
  // lines as fit; a long list goes out over several turns of the event loop.
  void joinOnRegister(const QList<RememberedChannel>& remembered);

  // Acts on one received line.
  void dispatch(const IrcMessage& m);
  // The words besides our nick that mark a channel's line (none without).
  void setHighlights(const Highlights* words) { m_highlights = words; }

  // What the server told of the people in our channels.
  const Members& members() const { return m_members; }
  // The services account a member (or we) is logged in to; empty for none,
  // or while the server has not said (it says with extended-join and
  // account-notify).
  QString accountOf(const QString& nick) const;
  // Whether the server tells accounts by itself: account-tag, extended-join
  // or account-notify is on.
  bool tellsAccounts() const;
  // Asks the server which account nick!user@host is logged in to (see
  // AccountLookup): answer gets it (empty for none), or is never called
  // when no reply comes in time.
  void lookupAccount(const QString& nick, const QString& user, const QString& host, AccountLookup::Answer answer) {
    m_lookup.ask(nick, user, host, std::move(answer));
  }

  // The quits of a netsplit that came without a batch ("hub.net leaf.net" as
  // the reason) are told in one line per channel once no more have come for
  // SplitWaitMs (SplitWaitMaxMs after the first at the latest).
  static constexpr int SplitWaitMs = 1000;
  static constexpr qint64 SplitWaitMaxMs = 5000;
  // Batches open at once, at most; a server's further ones are read as
  // plain lines.
  static constexpr int MaxOpenBatches = 16;
  // Names a folded netsplit line lists, at most; the rest are counted.
  static constexpr int MaxFoldedNames = 50;
  // Runs while netsplit quits wait to be told.
  QTimer& splitTimer() { return m_splitTimer; }
  // Tells the waiting netsplit quits now.
  void tellSplitQuits();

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
  // A PRIVMSG that starts with "!" (a command for a bot), to us (channel
  // empty) or in a channel we are in; account: its account tag, when the
  // server sent one.
  void bangMessage(const QString& nick, const QString& user, const QString& host, const QString& account,
                   const QString& channel, const QString& text);
  // The link dropped without the operator asking: the slots are held and a
  // try is scheduled.
  void dropped();
  // No more tries: the slots are about to go.
  void released();
  // A try failed and no other follows.
  void triesEnded();
  // The link closed, after the network did what it does about it.
  void closed();
  // The account of nick is now account (empty: none, or no longer known).
  void accountChanged(const QString& nick, const QString& account);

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
  // Whether a channel's text is one to mark: it names us or a highlight word.
  bool namesUs(const QString& text) const;
  // The services account the sender of m is logged in to; empty for none.
  QString senderAccount(const IrcMessage& m) const;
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

  // Members: what JOIN, names, WHO, ACCOUNT, AWAY, CHGHOST and SETNAME tell.
  void noteMember(const IrcMessage& m);
  void setAccount(const QString& nick, const QString& account);
  // Forgotten once no roster lists the nick.
  void forgetMember(const QString& nick);
  void renameMember(const QString& from, const QString& to);
  void accountLine(const IrcMessage& m);
  void awayLine(const IrcMessage& m);
  void chghostLine(const IrcMessage& m);
  void setnameLine(const IrcMessage& m);
  void inviteLine(const IrcMessage& m);
  // 301, 305, 306 and 352: who is away, and WHO's user, host and name.
  void awayState(const IrcMessage& m);
  // Names with "nick!user@host" entries (userhost-in-names) as the roster
  // keeps them, the user and host noted.
  QString namesEntries(const QString& names);

  // Lines told together: a netsplit's quits or a netjoin's joins, by
  // channel in the order they came.
  struct Fold {
    // Other: a batch of another type, whose lines are shown as they come.
    enum class Kind { Other, Quits, Joins } kind = Kind::Other;
    QString servers;
    QDateTime at;
    QStringList channels;
    QHash<QString, QStringList> nicks;
    void add(const QString& channel, const QString& nick);
  };
  void batchLine(const IrcMessage& m);
  // The open batch of that kind the line belongs to, or nullptr.
  Fold* foldOf(const IrcMessage& m, Fold::Kind kind);
  void splitQuit(const QString& reason, const QDateTime& at, const QList<int>& inSlots, const QString& nick);
  void tellFold(const Fold& fold);

  ServerPane& m_pane;
  const Highlights* m_highlights = nullptr;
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
  Members m_members;
  AccountLookup m_lookup{m_session, [this] { return m_clock(); }};
  // Open batches by reference.
  QHash<QString, Fold> m_batches;
  // Netsplit quits without a batch, by their reason.
  QList<Fold> m_splitQuits;
  qint64 m_splitSince = 0;
  QTimer m_splitTimer;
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
