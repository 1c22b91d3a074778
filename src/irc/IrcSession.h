#pragma once

#include "irc/CapNegotiator.h"
#include "irc/Capabilities.h"
#include "irc/Connection.h"
#include "irc/CtcpResponder.h"
#include "irc/IrcCommand.h"
#include "irc/LineFramer.h"
#include "irc/NickFallback.h"
#include "irc/ServerSupport.h"
#include "irc/StsPolicy.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

struct IrcMessage;

enum class LinkState { Closed, Connecting, Connected };

// Who we are to a server, and where it is.
struct ServerLogin {
  QString host;
  int port = 0;
  QString nick;
  QString realName;
  QString userName;
  QString hostName;
  bool tls = false;
  // A SASL login during capability negotiation, when its mechanism is not
  // None. Its password stays empty here: the session asks for it at each
  // connection and keeps it only while the login runs.
  CapNegotiator::Settings sasl;
  // PEM files of the client certificate TLS presents (SASL EXTERNAL);
  // the key may be in the certificate's file.
  QString clientCertFile;
  QString clientKeyFile;
  // Tried in order when the server refuses the nick, before the built-in
  // nick_, nick__ and nick with digits.
  QStringList altNicks;
  // The SHA-256 fingerprint of the one server certificate TLS trusts; empty
  // for the usual checks. Last, with its own initializer, so that logins
  // written out field by field need not name it.
  QByteArray tlsPin{};
};

// One IRC session on a connection: registration, the receive side cut into
// lines on a 500 ms tick, PING and client queries to us answered, and our
// nick as the server knows it. A nick refused during registration is
// replaced by the next alternative; once registered, the configured nick is
// asked for again when its holder quits or changes nick.
// Capabilities are negotiated at every connection, before NICK and USER, and
// followed as the server adds and removes them; with SASL configured the
// login is part of it, and a PLAIN password sent on a link without TLS is
// said once in the server pane.
// A host under a strict transport policy (STS) is reached with TLS on the
// policy's port; a plain-text server that offers one is left at once for its
// TLS port, and the policy is kept once TLS is up there; a TLS server's
// policy renews or ends it. No policy ever leads back to plain text.
// A link that stays quiet is tested with a PING of ours; one that then stays
// silent is closed as dropped ("Ping timeout").
// It knows no channel and no chain; every line it takes apart goes out
// through messageReceived, and what the operator should read about the link
// through notice.
class IrcSession : public QObject {
  Q_OBJECT

 public:
  static constexpr int TickMs = 500;
  // One step of the receive work handles at most this many lines, or runs
  // this long on the session's clock; a backlog goes on in further steps
  // with the event loop between them (the socket read, the window drawn).
  static constexpr int StepLines = 2000;
  static constexpr qint64 StepMs = 25;
  // Received and not yet handled, at most about this much: past it the
  // connection stops reading until the steps have worked the backlog down
  // to half, so a server that sends faster than we handle is slowed by TCP
  // instead of filling our memory. Far more than a line (MaxLineBytes), so
  // a full backlog always holds lines to handle.
  static constexpr qsizetype MaxBacklogBytes = 1024 * 1024;
  // No line for this long: we send a PING of our own.
  static constexpr qint64 QuietBeforePingMs = 120000;
  // No line for this long after that PING: the link is taken for dead.
  static constexpr qint64 PingTimeoutMs = 240000;

  // Milliseconds on a clock that never goes back.
  using Clock = std::function<qint64()>;
  // Gives the SASL password for one connection attempt.
  using PasswordSource = std::function<QString()>;

  // connection: the send queue in front of the real socket, or a fake.
  // version: what a VERSION query is told.
  explicit IrcSession(Connection& connection, const QString& version = {}, QObject* parent = nullptr);

  // The clock of the budget for answers to client queries (tests set theirs).
  void setQueryClock(CtcpResponder::Clock clock) { m_ctcp = CtcpResponder(m_version, std::move(clock)); }
  // The clock of the ping timeout and the SASL time limits (tests script it).
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // Asked once per connection whose SASL login may use a password (PLAIN,
  // SCRAM-SHA-256, auto).
  void setPasswordSource(PasswordSource source) { m_passwordSource = std::move(source); }
  // The strict transport policies to follow and keep (shared by the
  // program's sessions); none without.
  void setStsPolicies(StsPolicies* policies) { m_sts = policies; }

  // Starts a connection attempt and the tick. The nick is kept as the NICK
  // line sends it, so that the server's echoes of it are known as ours.
  void connectTo(const ServerLogin& login);
  // Sends one line built by IrcCommand, or says that there is no connection
  // to send it on.
  void send(const OutgoingMessage& m);
  // Lines that belong together (USER and NICK) as one send of the
  // connection, under the same check.
  void sendBatch(const QList<OutgoingMessage>& ms);
  // Hands a line to the connection whatever the link's state, for a sender
  // that asked itself (or a reply to a line that just came in).
  void transmit(const OutgoingMessage& m) {
    noteQuit(m);
    m_connection.sendMessage(m);
  }
  // Unchecked, too: bytes already made of whole lines or parts of one (the
  // console sends a line field by field where the server must see it so).
  void transmitText(const QString& text, SendKind kind = SendKind::Normal) { m_connection.Send(text, kind); }
  // False when a generated reply would only be dropped now.
  bool replyWanted() { return m_connection.ReplyWanted(); }
  // The Disconnect button: the quit line while connected, the attempt given
  // up while connecting, nothing otherwise.
  void quit();
  // Our side closes the link at once, without the quit line and without
  // closed(): the program is ending without waiting for the server.
  void abort() { m_connection.Close(); }
  // The tick: the complete lines received so far, in order, taken apart and
  // handed on, one step's worth; when more wait, the next step follows as
  // soon as the event loop has run. An unfinished last line waits for a
  // later tick.
  void drainLines();
  // Set while a step hands lines on: what they cause may be gathered and
  // shown once linesHandled() says the step is over.
  bool handlingLines() const { return m_draining; }
  // Whether complete lines wait for a step.
  bool linesWaiting() const { return m_framer.hasLine(); }
  // Reading is paused for the backlog.
  bool readingPaused() const { return m_readPaused; }
  // The capability negotiation of this connection while it runs.
  const CapNegotiator* negotiator() const { return m_cap.get(); }
  // What the server of this connection offers and has turned on for us.
  const Capabilities& capabilities() const { return m_caps; }
  // The bounds of one step (tests and benchmarks set their own).
  void setStep(int lines, qint64 ms) {
    m_stepLines = lines;
    m_stepMs = ms;
  }

  LinkState linkState() const;
  // Ours: from what connectTo sent, the welcome, or our NICK echo.
  const QString& nick() const { return m_nick; }
  void setNick(const QString& nick);
  const ServerLogin& login() const { return m_login; }
  // What the server said of itself in 005 on this connection (the
  // protocol's defaults until then).
  const ServerSupport& support() const { return m_support; }
  // Whether the welcome has come on this connection.
  bool registered() const { return m_registered; }
  const LineFramer& framer() const { return m_framer; }
  // The SASL account of this connection, when the login succeeded.
  const QString& account() const { return m_account; }
  // The last close was our own choice (our QUIT went out, or a SASL login
  // the settings require failed), not a dropped link: nothing should try
  // it again.
  bool closedOnPurpose() const { return m_closedOnPurpose; }

  bool tickActive() const { return m_tick.isActive(); }
  void setTickActive(bool on);

  static OutgoingMessage quitLine();

 signals:
  // TCP (and TLS) is up; USER and NICK are already sent.
  void connected();
  // Every line received, taken apart, in order (PING, the welcome, our NICK
  // echo and a not-registered reply are seen to here first).
  void messageReceived(const IrcMessage& m);
  // The link ended: the peer closed it, or our side after the quit line.
  void closed();
  // An attempt failed or the link broke; the text says why.
  void failed(const QString& reason);
  // A connection attempt failed before the link was up (refused, timed out,
  // certificate refused); no closed() follows.
  void attemptFailed(const QString& reason);
  // A line for the server pane.
  void notice(const QString& text);
  // Our nick is now nick: the one a connection attempt logs on with, the one
  // the welcome names (a fallback's), or our own NICK the server confirmed.
  void nickChanged(const QString& nick);
  void tickActiveChanged(bool on);
  // A step of received lines is over (before a close found in it is
  // announced).
  void linesHandled();

 private:
  void onConnected();
  void onClosed();
  void onError(const QString& reason);
  void handle(const IrcMessage& m);
  void afterDispatch(const IrcMessage& m);
  void answerQuery(const IrcMessage& m);
  void nickRefused(const IrcMessage& m);
  void reclaimNick();
  void reRegister();
  void startNegotiation();
  // The server's capability list (CAP LS, or NEW): its sts value, if any,
  // acted on. True when that left this link for TLS.
  bool capabilitiesListed(const QStringList& offered);
  // CAP ACK, NEW and DEL, during the negotiation and after it.
  void capLine(const IrcMessage& m);
  void dropNegotiator();
  void received(const QByteArray& data);
  void pauseReading(bool paused);
  // A ping of ours when the link is quiet; a close when it stays silent.
  void checkLink();
  // Our side ends the link and says so; closed() follows.
  void closeLink(const QString& why, bool onPurpose);
  void finishClose();
  // A QUIT of ours (the Disconnect button, /quit, a raw line) means the
  // server's close that follows was asked for.
  void noteQuit(const OutgoingMessage& m);
  qint64 now() const { return m_clock(); }
  OutgoingMessage userLine() const;
  OutgoingMessage nickLine() const;

  Connection& m_connection;
  ServerLogin m_login;
  QString m_nick;
  QString m_version;
  CtcpResponder m_ctcp;
  NickFallback m_fallback{QString()};
  ServerSupport m_support;
  bool m_registered = false;
  // No alternative is left; the operator was told once.
  bool m_gaveUp = false;
  LineFramer m_framer;
  QTimer m_tick;
  Clock m_clock;
  PasswordSource m_passwordSource;
  std::unique_ptr<CapNegotiator> m_cap;
  Capabilities m_caps;
  QString m_account;
  // The operator was told that this connection's login password went out
  // without TLS.
  bool m_toldUnencrypted = false;
  StsPolicies* m_sts = nullptr;
  // This attempt uses TLS because a policy asks for it.
  bool m_stsRequired = false;
  // The port a plain-text server's policy sends us to, once the close is
  // through; 0 for none.
  int m_stsUpgradePort = 0;
  // That policy's duration, kept once TLS is up on the port.
  std::optional<qint64> m_stsUpgradeDuration;
  qint64 m_lastLineAt = 0;
  // When our PING went out; -1 while none is waiting for an answer.
  qint64 m_pingSentAt = -1;
  bool m_closedOnPurpose = false;
  // Set while lines are being handed on: a close asked then waits for the
  // end of the batch, and the rest of the batch is ignored.
  bool m_closePending = false;
  bool m_draining = false;
  bool m_readPaused = false;
  int m_stepLines = StepLines;
  qint64 m_stepMs = StepMs;
  // The next step of a backlog, once the event loop has run.
  QTimer m_nextStep;
};
