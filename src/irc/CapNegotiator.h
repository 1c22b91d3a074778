#pragma once

#include "irc/SaslMechanisms.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The capability negotiation at the start of every connection: the
// capabilities the program uses (Capabilities::wanted()) that the server
// offers are requested, then a SASL login follows when one is configured
// (see Sasl::Mechanism). With auto, the mechanisms the server offers decide
// which are tried, the strongest first; one the server refuses (904, 908)
// gives way to the next. A server that breaks a mechanism's rules, or cannot
// show SCRAM's server signature, ends the login: no other mechanism offers it
// the password.
//
// start() asks for the server's capabilities; the caller then sends NICK and
// USER as always, and feeds every server line to handle() until finished()
// or disconnectWanted(). capsListed() hands on the whole offer once it is in;
// what the server acknowledges is the caller's to keep (CAP ACK lines go by
// handle() like the rest, and on after the negotiation). Without a login CAP
// END follows the request at once; with one, the answer to the request is
// awaited before the login starts, so that a refusal of those capabilities
// (a NAK refuses the whole request) is never taken for a refusal of sasl.
// A server that knows nothing of capabilities just
// registers us (001) or says the command is unknown (421/451): negotiation
// ends quietly then. One that says nothing at all within CapTimeoutMs (to
// CAP LS, or to our request) is sent CAP END so that registration goes on. A login that gets no answer within
// SaslTimeoutMs of our last step fails, as a vanished services server looks
// just like silence. A capability list longer than MaxLsLines lines or
// MaxOfferedChars characters is cut short the same way: a server may not keep
// us (and our memory) in negotiation for ever. So every exchange is over by
// the first tick() or handle() once MaxExchangeMs have passed.
//
// The login's results (900 and 902 to 908) count only while our own
// AUTHENTICATE waits for them; at any other time they are not ours, and no
// server line can make us claim a login we did not make.
//
// A failed login is reported with failed(), with a reason that says "SASL"
// and never holds the password; then the connection goes on unauthenticated
// (CAP END, finished()) or, when the settings say so, disconnectWanted()
// asks the caller to close it. Lines carrying the password are sent with
// secret set: they must never be shown or logged.
class CapNegotiator : public QObject {
  Q_OBJECT

 public:
  using Mechanism = Sasl::Mechanism;
  struct Settings {
    Mechanism mechanism = Mechanism::None;
    // The account name; PLAIN sends it as both authorisation and
    // authentication identity.
    QString user;
    QString password;
    bool disconnectOnFailure = false;
    // ECDSA-NIST256P-CHALLENGE's private key (PEM), read when it is used.
    QString keyFile{};
    // The TLS connection presents a client certificate (auto tries EXTERNAL).
    bool clientCertificate = false;
  };

  static constexpr qint64 CapTimeoutMs = 15000;
  static constexpr qint64 SaslTimeoutMs = 15000;
  // The wait for LS and for the answer to our request, then for the sasl
  // ACK and the login's steps: a server that answers each step in time still
  // cannot keep the login going for ever.
  static constexpr qint64 MaxExchangeMs = 2 * CapTimeoutMs + 3 * SaslTimeoutMs;
  // Real servers list their capabilities in a few lines of 512 bytes.
  static constexpr int MaxLsLines = 32;
  static constexpr qsizetype MaxOfferedChars = 16 * 1024;
  // AUTHENTICATE carries at most this much base64 per line.
  static constexpr int ChunkBytes = 400;
  // A server message of the login longer than this (base64) is refused.
  static constexpr qsizetype MaxServerMessage = 8 * 1024;

  // Milliseconds on a clock that never goes back.
  using Clock = std::function<qint64()>;

  explicit CapNegotiator(const Settings& settings, Clock clock = {}, QObject* parent = nullptr);

  // Where SCRAM's client nonce comes from (tests set theirs).
  void setRandomBytes(Sasl::RandomBytes random) { m_random = std::move(random); }

  // Sends CAP LS 302. Call once the connection is open, before NICK and USER.
  void start();
  // A server line as command and parameters as they came, the addressed nick
  // included: CAP * LS * :a b is ("CAP", {"*", "LS", "*", "a b"}), and 903
  // is ("903", {nick, text}). True when the line was part of the
  // negotiation; 001 is seen but left to the caller (false).
  bool handle(const QString& command, const QStringList& params);
  // Checks the time limits. Call it regularly (once a second is plenty).
  void tick();

  bool isFinished() const { return m_state == State::Done; }
  bool isLoggedIn() const { return m_loggedIn; }
  QString account() const { return m_account; }
  // The mechanism of the login's last AUTHENTICATE (None before it).
  Mechanism trying() const { return m_current; }
  // The capabilities the server offered, with their values (sasl=PLAIN,...).
  QStringList offered() const { return m_offered; }

 signals:
  void sendLine(const QString& line, bool secret);
  // The server's whole CAP LS, as tokens ("sasl=PLAIN,EXTERNAL"), before
  // anything is requested of it: a listener may still end the connection.
  void capsListed(const QStringList& offered);
  void loggedIn(const QString& account);
  void failed(const QString& reason);
  // A step of the login for the server pane (a mechanism refused, the next
  // one tried).
  void notice(const QString& text);
  // CAP END has gone out (or the server needs none); registration goes on.
  void finished();
  // The login failed and the settings say not to go on without it.
  void disconnectWanted();

 private:
  enum class State { Idle, WaitLs, WaitCaps, WaitAck, WaitChallenge, WaitResult, Done };

  void handleCap(const QStringList& params);
  // The offer is in: the capabilities the program uses are asked for, and
  // lsComplete() follows (after their answer when a login waits).
  void requestCaps();
  void lsComplete();
  // The sasl capability is ours: the next mechanism is tried.
  void startMechanism();
  // One whole server message of the login, decoded.
  void answer(const QByteArray& message);
  // The server refused the mechanism being tried.
  void refused(const QString& command, const QStringList& params);
  void sendMessage(const QByteArray& data, bool secret);
  void waitFor(qint64 ms);
  // Ends negotiation; CAP END goes out unless the server needs none.
  void end(bool sendCapEnd);
  void fail(const QString& reason, bool sendCapEnd = true);
  void send(const QString& line, bool secret = false);
  bool saslWanted() const { return m_settings.mechanism != Mechanism::None; }
  Sasl::Credentials credentials() const;
  // Our AUTHENTICATE is out and its result not yet in.
  bool authenticating() const { return m_state == State::WaitChallenge || m_state == State::WaitResult; }
  QString mechanismName() const { return Sasl::name(m_current); }

  Settings m_settings;
  Clock m_clock;
  Sasl::RandomBytes m_random = Sasl::systemRandomBytes;
  State m_state = State::Idle;
  qint64 m_deadline = 0;
  qint64 m_endBy = 0;
  // The mechanisms still to try, and why none fits when there are none.
  QList<Mechanism> m_candidates;
  QString m_unfit;
  Mechanism m_current = Mechanism::None;
  std::unique_ptr<Sasl::Exchange> m_exchange;
  // A server message of the login that comes in several lines.
  QByteArray m_incoming;
  QStringList m_offered;
  qsizetype m_offeredChars = 0;
  int m_lsLines = 0;
  QString m_account;
  // The mechanisms the server listed in 908, for the failure reason.
  QString m_serverMechanisms;
  bool m_loggedIn = false;
};
