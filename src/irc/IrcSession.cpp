#include "irc/IrcSession.h"

#include "irc/Framing.h"
#include "irc/IrcMessage.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {

const QString CrLf = QStringLiteral("\r\n");

}  // namespace

IrcSession::IrcSession(Connection& connection, const QString& version, QObject* parent)
    : QObject(parent), m_connection(connection), m_version(version), m_ctcp(version) {
  m_tick.setInterval(TickMs);
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  m_clock = [timer] { return timer->elapsed(); };
  m_framer.onNotice = [this](const QString& text) { emit notice(text); };
  connect(&m_tick, &QTimer::timeout, this, &IrcSession::drainLines);
  m_nextStep.setSingleShot(true);
  m_nextStep.setInterval(0);
  connect(&m_nextStep, &QTimer::timeout, this, &IrcSession::drainLines);
  connect(&m_connection, &Connection::Connected, this, &IrcSession::onConnected);
  connect(&m_connection, &Connection::DataArrived, this, &IrcSession::received);
  connect(&m_connection, &Connection::Closed, this, &IrcSession::onClosed);
  connect(&m_connection, &Connection::Error, this, &IrcSession::onError);
}

OutgoingMessage IrcSession::quitLine() { return IrcCommand::quit(QStringLiteral("Beware the goats!")); }

OutgoingMessage IrcSession::userLine() const {
  return IrcCommand::user(m_login.userName, m_login.hostName, m_login.host, m_login.realName);
}

OutgoingMessage IrcSession::nickLine() const { return IrcCommand::nick(m_nick); }

void IrcSession::setNick(const QString& nick) {
  if (nick == m_nick) return;
  m_nick = nick;
  emit nickChanged(m_nick);
}

LinkState IrcSession::linkState() const {
  switch (m_connection.State()) {
    case Connection::StateConnected:
      return LinkState::Connected;
    case Connection::StateConnecting:
      return LinkState::Connecting;
    default:
      return LinkState::Closed;
  }
}

void IrcSession::setTickActive(bool on) {
  if (on == m_tick.isActive()) return;
  if (on)
    m_tick.start();
  else
    m_tick.stop();
  emit tickActiveChanged(on);
}

void IrcSession::connectTo(const ServerLogin& login) {
  m_login = login;
  setNick(StripCrLf(login.nick));
  QStringList alternatives;
  for (const QString& alt : login.altNicks)
    if (!StripCrLf(alt).trimmed().isEmpty()) alternatives.append(StripCrLf(alt).trimmed());
  m_fallback = NickFallback(m_nick, alternatives);
  m_support.reset();
  // Never kept here: the source is asked when the login starts.
  m_login.sasl.password.clear();
  m_stsRequired = false;
  m_stsUpgradePort = 0;
  m_stsUpgradeDuration.reset();
  if (m_sts && !m_login.tls) {
    if (const std::optional<StsPolicies::Policy> policy = m_sts->find(m_login.host)) {
      m_login.tls = true;
      m_login.port = policy->port;
      m_stsRequired = true;
      emit notice(QStringLiteral("%1 asks for TLS until %2 (its STS policy): connecting to port %3 with TLS.")
                      .arg(m_login.host, QDateTime::fromSecsSinceEpoch(policy->expires, Qt::UTC).toString(Qt::ISODate))
                      .arg(policy->port));
    }
  }
  m_connection.SetClientCertificate(m_login.clientCertFile, m_login.clientKeyFile);
  m_connection.SetPinnedCertificate(m_login.tlsPin);
  m_connection.ConnectTo(m_login.host, quint16(m_login.port), m_login.tls);
  setTickActive(true);
}

void IrcSession::send(const OutgoingMessage& m) {
  if (linkState() != LinkState::Connected) {
    emit notice(QStringLiteral("Not connected to a server; nothing was sent."));
    return;
  }
  noteQuit(m);
  m_connection.sendMessage(m);
}

void IrcSession::noteQuit(const OutgoingMessage& m) {
  const QString word = m.isRaw() ? m.raw.trimmed().section(QLatin1Char(' '), 0, 0) : QString::fromLatin1(m.command);
  if (word.compare(QLatin1String("QUIT"), Qt::CaseInsensitive) == 0) m_closedOnPurpose = true;
}

void IrcSession::sendBatch(const QList<OutgoingMessage>& ms) {
  if (linkState() != LinkState::Connected) {
    emit notice(QStringLiteral("Not connected to a server; nothing was sent."));
    return;
  }
  m_connection.sendMessages(ms);
}

void IrcSession::quit() {
  const LinkState state = linkState();
  if (state == LinkState::Connected)
    send(quitLine());
  else if (state == LinkState::Connecting)
    m_connection.Close();
}

void IrcSession::received(const QByteArray& data) {
  m_framer.append(data);
  if (m_framer.buffered().size() < MaxBacklogBytes) return;
  pauseReading(true);
  // A full backlog is worked off at once, not a tick from now: reading
  // waits for it.
  if (m_tick.isActive() && !m_draining) m_nextStep.start();
}

void IrcSession::pauseReading(bool paused) {
  if (paused == m_readPaused) return;
  m_readPaused = paused;
  // Going on may hand over what waited at once, and so pause again.
  m_connection.PauseReading(paused);
}

void IrcSession::onConnected() {
  // What the last connection left unfinished is no start of this one's lines.
  m_framer.reset();
  pauseReading(false);
  m_fallback.restart();
  m_registered = false;
  m_gaveUp = false;
  m_account.clear();
  m_toldUnencrypted = false;
  m_closedOnPurpose = false;
  m_closePending = false;
  m_lastLineAt = now();
  m_pingSentAt = -1;
  m_caps.reset();
  setTickActive(true);
  // The plain-text server's policy holds now that TLS is up where it said.
  if (m_sts && m_login.tls && m_stsUpgradeDuration) m_sts->set(m_login.host, m_login.port, *m_stsUpgradeDuration);
  m_stsUpgradeDuration.reset();
  startNegotiation();
  sendBatch({userLine(), nickLine()});
  emit notice(QStringLiteral("Connected to server.") + CrLf + QStringLiteral("Logging on as ") + m_nick +
              QStringLiteral(".") + CrLf);
  emit connected();
}

void IrcSession::onError(const QString& reason) {
  if (linkState() == LinkState::Connected) {
    // The close event follows and does the rest.
    emit notice(QStringLiteral("Connection error: ") + reason);
  } else {
    emit notice(QStringLiteral("Connection failed: ") + reason);
    if (m_stsRequired || m_stsUpgradePort)
      emit notice(QStringLiteral("No plain-text attempt follows: %1's STS policy asks for TLS.").arg(m_login.host));
    // Leaves the connection ready for the next attempt.
    m_connection.Close();
    emit failed(reason);
    emit attemptFailed(reason);
    return;
  }
  emit failed(reason);
}

void IrcSession::onClosed() {
  if (m_sts && m_login.tls) m_sts->reschedule(m_login.host);
  m_connection.Close();
  dropNegotiator();
  emit closed();
}

void IrcSession::startNegotiation() {
  dropNegotiator();
  CapNegotiator::Settings settings = m_login.sasl;
  const bool login = settings.mechanism != CapNegotiator::Mechanism::None;
  using Mechanism = CapNegotiator::Mechanism;
  const bool password = settings.mechanism == Mechanism::Plain || settings.mechanism == Mechanism::ScramSha256 ||
                        settings.mechanism == Mechanism::Auto;
  if (password && m_passwordSource) settings.password = m_passwordSource();
  settings.clientCertificate = m_login.tls && !m_login.clientCertFile.isEmpty();
  m_cap = std::make_unique<CapNegotiator>(settings, m_clock);
  CapNegotiator* cap = m_cap.get();
  connect(cap, &CapNegotiator::capsListed, &m_caps, &Capabilities::offer);
  connect(cap, &CapNegotiator::capsListed, this, &IrcSession::capabilitiesListed);
  connect(cap, &CapNegotiator::sendLine, this, [this, cap](const QString& line, bool secret) {
    m_connection.sendMessage(secret ? IrcCommand::secretRaw(line) : IrcCommand::raw(line));
    // Anyone on the path may read it; the operator should know.
    // SCRAM's proof is secret too, but tells an eavesdropper no password.
    if (secret && !m_login.tls && !m_toldUnencrypted && cap->trying() == CapNegotiator::Mechanism::Plain) {
      m_toldUnencrypted = true;
      emit notice(
          QStringLiteral("The SASL password went to the server unencrypted: this connection does not use "
                         "TLS."));
    }
  });
  connect(cap, &CapNegotiator::loggedIn, this, [this](const QString& account) {
    m_account = account;
    emit notice(QStringLiteral("Logged in as ") + account + QStringLiteral(" (SASL)."));
  });
  connect(cap, &CapNegotiator::failed, this, [this](const QString& reason) { emit notice(reason); });
  connect(cap, &CapNegotiator::notice, this, &IrcSession::notice);
  connect(cap, &CapNegotiator::finished, this, [this, login] {
    if (login && m_account.isEmpty()) emit notice(QStringLiteral("Going on without a SASL login."));
    dropNegotiator();
  });
  connect(cap, &CapNegotiator::disconnectWanted, this, [this] {
    dropNegotiator();
    closeLink(QStringLiteral("Disconnecting: the SASL login failed and the settings ask not to go on without it."),
              true);
  });
  cap->start();
}

bool IrcSession::capabilitiesListed(const QStringList& offered) {
  if (!m_sts) return false;
  std::optional<QString> value;
  for (const QString& cap : offered)
    if (cap.section(QLatin1Char('='), 0, 0).compare(QLatin1String("sts"), Qt::CaseInsensitive) == 0)
      value = cap.section(QLatin1Char('='), 1);
  if (!value) return false;
  const StsValue sts = StsValue::parse(*value);
  if (m_login.tls) {
    // The port is the one we are on; a port named here means nothing.
    if (!sts.duration) return false;
    const bool known = m_sts->find(m_login.host).has_value();
    m_sts->set(m_login.host, m_login.port, *sts.duration);
    if (*sts.duration == 0 && known)
      emit notice(QStringLiteral("%1 ends its STS policy: TLS is no longer required.").arg(m_login.host));
    else if (*sts.duration > 0 && !known)
      emit notice(QStringLiteral("%1 asks for TLS for %2 s (STS); later connections use TLS on port %3.")
                      .arg(m_login.host)
                      .arg(*sts.duration)
                      .arg(m_login.port));
    return false;
  }
  // Over plain text the policy is only the way to TLS; it is kept once TLS
  // is up on that port, so a port that anyone on the path could have written
  // and that leads nowhere leaves nothing behind.
  if (!sts.port) return false;
  m_stsUpgradePort = *sts.port;
  m_stsUpgradeDuration = sts.duration;
  closeLink(QStringLiteral("%1 asks for TLS on port %2 (STS); reconnecting there.").arg(m_login.host).arg(*sts.port),
            false);
  return true;
}

void IrcSession::capLine(const IrcMessage& m) {
  // "CAP nick SUB [*] :names": the addressed nick is the target of a
  // server's line, a parameter of one without a source.
  QStringList params = m.params;
  if (m.fromServer && !m.target.isEmpty()) params.prepend(m.target);
  const QString sub = params.value(1).toUpper();
  const QStringList names =
      params.size() >= 3 ? params.last().split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
  if (sub == QLatin1String("ACK")) {
    m_caps.acknowledge(names);
  } else if (sub == QLatin1String("DEL")) {
    m_caps.withdraw(names);
  } else if (sub == QLatin1String("NEW")) {
    // A policy may come late this way (cap-notify) and is kept as one in
    // CAP LS is; nothing more is asked for on a link it leaves.
    if (capabilitiesListed(names)) return;
    m_caps.offer(names);
    QStringList offered;
    for (const QString& token : names) offered.append(Capabilities::nameOf(token));
    const QStringList wanted = m_caps.toRequest(offered);
    if (!wanted.isEmpty()) transmit(IrcCommand::raw(QStringLiteral("CAP REQ :") + wanted.join(QLatin1Char(' '))));
  }
}

void IrcSession::dropNegotiator() {
  if (!m_cap) return;
  // Often called from one of its own signals: it goes once that returns, and
  // the password with it.
  m_cap->disconnect(this);
  m_cap.release()->deleteLater();
}

void IrcSession::closeLink(const QString& why, bool onPurpose) {
  if (m_closePending || linkState() == LinkState::Closed) return;
  m_closedOnPurpose = m_closedOnPurpose || onPurpose;
  if (m_sts && m_login.tls) m_sts->reschedule(m_login.host);
  m_connection.Close();
  dropNegotiator();
  emit notice(why);
  // Inside a batch of lines the rest of it is ignored, and the close is
  // announced once the batch is through.
  m_closePending = true;
  if (!m_draining) finishClose();
}

void IrcSession::finishClose() {
  if (!m_closePending) return;
  m_closePending = false;
  if (m_stsUpgradePort) {
    // Not the end of the link: the same login, now on TLS.
    m_login.tls = true;
    m_login.port = std::exchange(m_stsUpgradePort, 0);
    m_stsRequired = true;
    m_connection.ConnectTo(m_login.host, quint16(m_login.port), true);
    return;
  }
  emit closed();
}

void IrcSession::checkLink() {
  if (m_closePending || linkState() != LinkState::Connected) return;
  if (m_cap) m_cap->tick();
  if (linkState() != LinkState::Connected) return;
  const qint64 t = now();
  const qint64 quiet = t - m_lastLineAt;
  if (m_pingSentAt < 0) {
    if (quiet < QuietBeforePingMs) return;
    m_pingSentAt = t;
    // Before the welcome a PING is not allowed everywhere; the silence is
    // timed all the same.
    if (m_registered) send(IrcCommand::ping(QStringLiteral("zibbet")));
    return;
  }
  if (t - m_pingSentAt < PingTimeoutMs) return;
  closeLink(QStringLiteral("Ping timeout: no line from the server for %1 s.").arg(quiet / 1000), false);
}

void IrcSession::reRegister() {
  send(userLine());
  send(nickLine());
}

void IrcSession::handle(const IrcMessage& m) {
  // Kept before the negotiator sees the line: what it does next (the login,
  // CAP END) may rest on it.
  if (m.command == QLatin1String("CAP")) capLine(m);
  if (m_cap) {
    // The negotiator reads server lines with the addressed nick as their
    // first parameter.
    QStringList params = m.params;
    if (m.fromServer && !m.target.isEmpty()) params.prepend(m.target);
    m_cap->handle(m.command, params);
  }
  if (m.fromServer) {
    // The welcome names us as the server registered us: the nick we typed
    // last may have been taken and another one sent before it came. A
    // welcome cut short may have its text where the nick belongs.
    if (m.numeric == 1) {
      // A new registration: what a server said of itself before counts no
      // more; its 005 lines follow the welcome.
      m_support.reset();
      m_registered = true;
      if (!m.target.isEmpty() && !m.target.contains(QLatin1Char(' '))) setNick(m.target);
    }
    // Not registered (yet): register again; the operator needs no line for it.
    if (m.numeric == 451) reRegister();
    if (m.numeric == 5) {
      m_support.read(m.params);
      m_fallback.setNickLen(m_support.nickLen());
      m_fallback.setCaseMapping(m_support.caseMapping());
    }
  } else if (m.command == QLatin1String("PING")) {
    send(IrcCommand::pong(m.param(1)));
  } else if (m.command == QLatin1String("NICK")) {
    // Only our own nick change matters, so that our later lines are still
    // told from other members'.
    if (m.srcNick == m_nick && !m.param(1).isEmpty()) {
      setNick(m.param(1));
    } else if (m_registered && m_fallback.shouldReclaimOnNick(m_nick, m.srcNick, m.param(1))) {
      reclaimNick();
    }
  } else if (m.command == QLatin1String("QUIT")) {
    if (m_registered && m_fallback.shouldReclaimOnQuit(m_nick, m.srcNick)) reclaimNick();
  } else if (m.command == QLatin1String("PRIVMSG")) {
    answerQuery(m);
  }
}

// Runs once the line has been shown, so that our word about it follows the
// server's.
void IrcSession::afterDispatch(const IrcMessage& m) {
  if (m.fromServer && !m_registered && (m.numeric == 432 || m.numeric == 433 || m.numeric == 437)) nickRefused(m);
}

void IrcSession::answerQuery(const IrcMessage& m) {
  const QString target = m.param(1);
  if (m_support.fold(target) != m_support.fold(m_nick)) return;
  if (const std::optional<QString> answer = m_ctcp.respond(m.srcNick, target, m.param(2)))
    send(IrcCommand::notice(m.srcNick, *answer));
}

void IrcSession::nickRefused(const IrcMessage& m) {
  if (m_gaveUp) return;
  const QString refused = m.param(1).isEmpty() ? m_nick : m.param(1);
  const std::optional<QString> alt = m_fallback.next();
  if (!alt) {
    m_gaveUp = true;
    emit notice(QStringLiteral("No nickname could be registered; choose another one with /nick."));
    return;
  }
  const QString why = m.numeric == 432   ? QStringLiteral(" is not allowed")
                      : m.numeric == 437 ? QStringLiteral(" is unavailable")
                                         : QStringLiteral(" is taken");
  emit notice(QStringLiteral("Nickname ") + refused + why + QStringLiteral("; trying ") + *alt + QStringLiteral("."));
  // Our nick stays as it was until the welcome names the one we got.
  send(IrcCommand::nick(*alt));
}

void IrcSession::reclaimNick() { send(IrcCommand::nick(m_fallback.wanted())); }

void IrcSession::drainLines() {
  m_nextStep.stop();
  m_draining = true;
  bool gotLine = false;
  const qint64 started = now();
  const bool more = m_framer.drainSome(
      [this, &gotLine, started](QByteArrayView line) {
        if (m_closePending) return false;
        gotLine = true;
        bool latin1 = false;
        IrcMessage m = parseLine(DecodeLine(line, &latin1));
        m.latin1 = latin1;
        handle(m);
        if (m_closePending) return false;
        emit messageReceived(m);
        afterDispatch(m);
        return now() - started < m_stepMs;
      },
      m_stepLines);
  m_draining = false;
  // Any line shows the link alive, and answers a PING of ours.
  if (gotLine) {
    m_lastLineAt = now();
    m_pingSentAt = -1;
    emit linesHandled();
  }
  if (m_closePending) {
    // What came after the close is no longer ours to handle.
    m_framer.reset();
    finishClose();
    return;
  }
  if (m_readPaused && m_framer.buffered().size() < MaxBacklogBytes / 2) pauseReading(false);
  if (more || m_framer.hasLine()) m_nextStep.start();
  checkLink();
}
