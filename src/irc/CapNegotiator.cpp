#include "irc/CapNegotiator.h"

#include "irc/Capabilities.h"

#include <QElapsedTimer>

#include <memory>

namespace {
QString Last(const QStringList& params) { return params.isEmpty() ? QString() : params.last(); }
}  // namespace

CapNegotiator::CapNegotiator(const Settings& settings, Clock clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(std::move(clock)) {
  if (!m_clock) {
    // Shared, because a std::function may be copied and the copies must read the same running
    // timer. elapsed() is monotonic, so a change of the system time cannot disturb the deadlines.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
  }
}

Sasl::Credentials CapNegotiator::credentials() const {
  return {m_settings.user, m_settings.password, m_settings.keyFile, m_settings.clientCertificate};
}

void CapNegotiator::send(const QString& line, bool secret) { emit sendLine(line, secret); }

void CapNegotiator::start() {
  if (m_state != State::Idle) return;
  m_state = State::WaitLs;
  m_deadline = m_clock() + CapTimeoutMs;
  m_endBy = m_clock() + MaxExchangeMs;
  send(QStringLiteral("CAP LS 302"));
}

bool CapNegotiator::handle(const QString& command, const QStringList& params) {
  if (m_state == State::Idle || m_state == State::Done) return false;
  // A line after the wait is over comes too late for it: otherwise each
  // step could begin late and the whole run past MaxExchangeMs.
  tick();
  if (m_state == State::Done) return false;
  const QString cmd = command.toUpper();
  if (cmd == QLatin1String("CAP")) {
    handleCap(params);
    return true;
  }
  if (cmd == QLatin1String("001")) {
    // Registered without CAP END: the server does not hold registration for
    // capabilities, so no login can come any more.
    if (!saslWanted())
      end(false);
    else if (m_state == State::WaitLs)
      fail(QStringLiteral("SASL: the server does not support capability negotiation; not logged in"), false);
    else
      fail(QStringLiteral("SASL: the server completed registration before the login; not logged in"), false);
    return false;
  }
  if (cmd == QLatin1String("421") || cmd == QLatin1String("451")) {
    const QString what = params.value(1).toUpper();
    if (what == QLatin1String("CAP") && m_state == State::WaitLs) {
      if (saslWanted())
        fail(QStringLiteral("SASL: the server does not support capability negotiation; not logged in"), false);
      else
        end(false);
      return true;
    }
    if (what == QLatin1String("AUTHENTICATE") && authenticating()) {
      fail(QStringLiteral("SASL: the server does not know AUTHENTICATE; not logged in"));
      return true;
    }
    return false;
  }
  if (cmd == QLatin1String("AUTHENTICATE")) {
    if (!authenticating()) return true;
    // A message of ChunkBytes or more goes on in the next line; "+" ends
    // one that filled its last line, or is the empty message.
    const QString chunk = params.value(0);
    if (chunk != QLatin1String("+")) m_incoming += chunk.toLatin1();
    if (m_incoming.size() > MaxServerMessage) {
      send(QStringLiteral("AUTHENTICATE *"));
      fail(QStringLiteral("SASL: the server's %1 message is too long; not logged in").arg(mechanismName()));
    } else if (chunk.size() < ChunkBytes) {
      const QByteArray message = QByteArray::fromBase64(m_incoming);
      m_incoming.clear();
      answer(message);
    }
    return true;
  }
  // Whatever the server says of a login we did not ask for is not ours.
  if (!authenticating()) return false;
  if (cmd == QLatin1String("900")) {
    if (params.size() >= 3) m_account = params[2];
    return true;
  }
  if (cmd == QLatin1String("903") || cmd == QLatin1String("907")) {
    if (cmd == QLatin1String("903") && m_exchange && !m_exchange->serverProven()) {
      fail(QStringLiteral("SASL: the server claimed a %1 login without proving that it knows the password; not "
                          "logged in")
               .arg(mechanismName()));
      return true;
    }
    if (m_state == State::WaitResult || cmd == QLatin1String("907")) {
      if (m_account.isEmpty()) m_account = m_settings.user;
      m_loggedIn = true;
      emit loggedIn(m_account);
      end(true);
    }
    return true;
  }
  if (cmd == QLatin1String("908")) {
    m_serverMechanisms = params.value(1);
    return true;
  }
  if (cmd == QLatin1String("902") || cmd == QLatin1String("904") || cmd == QLatin1String("905") ||
      cmd == QLatin1String("906")) {
    refused(cmd, params);
    return true;
  }
  return false;
}

void CapNegotiator::refused(const QString& cmd, const QStringList& params) {
  QString reason;
  if (cmd == QLatin1String("902"))
    reason = QStringLiteral("SASL: the account is locked or the nick is held");
  else if (cmd == QLatin1String("904"))
    reason = QStringLiteral("SASL: %1 login as %2 failed").arg(mechanismName(), m_settings.user);
  else if (cmd == QLatin1String("905"))
    reason = QStringLiteral("SASL: the login message was too long for the server");
  else
    reason = QStringLiteral("SASL: the server aborted the login");
  if (!m_serverMechanisms.isEmpty()) reason += QStringLiteral(" (the server offers %1)").arg(m_serverMechanisms);
  const QString text = Last(params.mid(1));
  if (!text.isEmpty()) reason += QStringLiteral(": ") + text;
  // Only a refused mechanism gives way to the next; of those left, the ones
  // the server listed in 908.
  if (cmd == QLatin1String("904") && !m_serverMechanisms.isEmpty()) {
    const QStringList listed = m_serverMechanisms.split(QLatin1Char(','), Qt::SkipEmptyParts);
    m_candidates.removeIf([&](Mechanism m) { return !listed.contains(Sasl::name(m), Qt::CaseInsensitive); });
  }
  if (cmd != QLatin1String("904") || m_candidates.isEmpty()) {
    fail(reason + QStringLiteral("; not logged in"));
    return;
  }
  emit notice(reason + QStringLiteral("; trying %1.").arg(Sasl::name(m_candidates.first())));
  startMechanism();
}

void CapNegotiator::handleCap(const QStringList& params) {
  const QString sub = params.value(1).toUpper();
  const QStringList caps = Last(params.mid(2)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (sub == QLatin1String("LS") && m_state == State::WaitLs) {
    ++m_lsLines;
    for (const QString& cap : caps) m_offeredChars += cap.size() + 1;
    if (m_lsLines > MaxLsLines || m_offeredChars > MaxOfferedChars) {
      // What was offered so far is no whole list to choose from.
      const QString what = QStringLiteral("the server's capability list is too long (over %1 lines or %2 characters)")
                               .arg(MaxLsLines)
                               .arg(MaxOfferedChars);
      fail(saslWanted() ? QStringLiteral("SASL: ") + what + QStringLiteral("; not logged in")
                        : QStringLiteral("Capability negotiation ended: ") + what + QLatin1Char('.'));
      return;
    }
    m_offered += caps;
    // "CAP * LS * :..." says more lines follow.
    const bool more = params.size() >= 4 && params[2] == QLatin1String("*");
    if (!more) requestCaps();
  } else if ((sub == QLatin1String("ACK") || sub == QLatin1String("NAK")) && m_state == State::WaitCaps) {
    // An answer may come in several lines, "*" before all but the last.
    if (params.size() >= 4 && params[2] == QLatin1String("*")) return;
    lsComplete();
  } else if (sub == QLatin1String("ACK") && m_state == State::WaitAck) {
    if (!caps.contains(QStringLiteral("sasl"), Qt::CaseInsensitive)) return;
    // Asked for even when nothing fits, so the server sees the login
    // wanted; the line then says what it offers.
    if (m_candidates.isEmpty()) {
      fail(QStringLiteral("SASL: ") + m_unfit + QStringLiteral("; not logged in"));
      return;
    }
    startMechanism();
  } else if (sub == QLatin1String("NAK") && m_state == State::WaitAck &&
             caps.contains(QStringLiteral("sasl"), Qt::CaseInsensitive)) {
    fail(QStringLiteral("SASL: the server refused the sasl capability; not logged in"));
  }
}

void CapNegotiator::requestCaps() {
  emit capsListed(m_offered);
  QStringList names;
  for (const QString& cap : m_offered) names.append(Capabilities::nameOf(cap));
  QStringList wanted;
  for (const QString& name : Capabilities::wanted())
    if (names.contains(name) && !wanted.contains(name)) wanted.append(name);
  if (!wanted.isEmpty()) send(QStringLiteral("CAP REQ :") + wanted.join(QLatin1Char(' ')));
  // Without a login CAP END follows at once: the server answers the request
  // before it registers us, and registering sooner leaves less time for a
  // NICK of the operator's to come in between (ngircd refuses a second
  // NICK while CAP END is outstanding).
  if (wanted.isEmpty() || !saslWanted()) {
    lsComplete();
    return;
  }
  m_state = State::WaitCaps;
  m_deadline = m_clock() + CapTimeoutMs;
}

void CapNegotiator::lsComplete() {
  if (!saslWanted()) {
    end(true);
    return;
  }
  // What the login lacks, whatever the server offers.
  QString why;
  if (Sasl::choose(m_settings.mechanism, credentials(), {}, &why).isEmpty()) {
    fail(QStringLiteral("SASL: ") + why + QStringLiteral("; not logged in"));
    return;
  }
  QString sasl;
  bool offered = false;
  for (const QString& cap : m_offered) {
    const qsizetype eq = cap.indexOf(QLatin1Char('='));
    if (cap.left(eq).compare(QLatin1String("sasl"), Qt::CaseInsensitive) != 0) continue;
    offered = true;
    if (eq >= 0) sasl = cap.mid(eq + 1);
  }
  if (!offered) {
    fail(QStringLiteral("SASL: the server does not offer it; not logged in"));
    return;
  }
  // Without a list (older servers) each mechanism is simply tried.
  m_candidates =
      Sasl::choose(m_settings.mechanism, credentials(), sasl.split(QLatin1Char(','), Qt::SkipEmptyParts), &m_unfit);
  m_state = State::WaitAck;
  waitFor(SaslTimeoutMs);
  send(QStringLiteral("CAP REQ :sasl"));
}

void CapNegotiator::waitFor(qint64 ms) { m_deadline = std::min(m_clock() + ms, m_endBy); }

void CapNegotiator::startMechanism() {
  m_exchange.reset();
  m_incoming.clear();
  m_serverMechanisms.clear();
  while (!m_candidates.isEmpty()) {
    m_current = m_candidates.takeFirst();
    QString why;
    m_exchange = Sasl::makeExchange(m_current, credentials(), m_random, &why);
    if (m_exchange) break;
    const QString reason = QStringLiteral("SASL: %1 cannot be used: %2").arg(mechanismName(), why);
    if (m_candidates.isEmpty()) {
      fail(reason + QStringLiteral("; not logged in"));
      return;
    }
    emit notice(reason + QStringLiteral("; trying %1.").arg(Sasl::name(m_candidates.first())));
  }
  m_state = State::WaitChallenge;
  waitFor(SaslTimeoutMs);
  send(QStringLiteral("AUTHENTICATE ") + mechanismName());
}

void CapNegotiator::answer(const QByteArray& message) {
  const Sasl::Reply reply = m_exchange->next(message);
  if (!reply.error.isEmpty()) {
    send(QStringLiteral("AUTHENTICATE *"));
    // No other mechanism is tried: a server that breaks the rules of one is
    // not offered the password through another.
    m_candidates.clear();
    fail(QStringLiteral("SASL: ") + reply.error + QStringLiteral("; not logged in"));
    return;
  }
  m_state = State::WaitResult;
  waitFor(SaslTimeoutMs);
  sendMessage(reply.data, reply.secret);
}

void CapNegotiator::sendMessage(const QByteArray& data, bool secret) {
  const QString encoded = QString::fromLatin1(data.toBase64());
  for (qsizetype at = 0; at < encoded.size(); at += ChunkBytes)
    send(QStringLiteral("AUTHENTICATE ") + encoded.mid(at, ChunkBytes), secret);
  // The empty message, or a last chunk of full length that would leave the
  // server waiting for more.
  if (encoded.size() % ChunkBytes == 0) send(QStringLiteral("AUTHENTICATE +"));
}

void CapNegotiator::tick() {
  if (m_state == State::Idle || m_state == State::Done || m_clock() < m_deadline) return;
  if (m_state == State::WaitLs || m_state == State::WaitCaps) {
    const QString what = m_state == State::WaitLs ? QStringLiteral("CAP LS") : QStringLiteral("CAP REQ");
    if (saslWanted())
      fail(QStringLiteral("SASL: no answer to %1 within %2 s; not logged in").arg(what).arg(CapTimeoutMs / 1000));
    else
      end(true);
    return;
  }
  if (m_state == State::WaitChallenge || m_state == State::WaitResult) send(QStringLiteral("AUTHENTICATE *"));
  if (m_clock() >= m_endBy)
    fail(QStringLiteral("SASL: the login took longer than %1 s; not logged in").arg(MaxExchangeMs / 1000));
  else
    fail(QStringLiteral("SASL: no answer from the server within %1 s; not logged in").arg(SaslTimeoutMs / 1000));
}

void CapNegotiator::end(bool sendCapEnd) {
  m_state = State::Done;
  m_exchange.reset();
  if (sendCapEnd) send(QStringLiteral("CAP END"));
  emit finished();
}

void CapNegotiator::fail(const QString& reason, bool sendCapEnd) {
  // What the exchange holds of the password goes with it.
  m_exchange.reset();
  m_candidates.clear();
  emit failed(reason);
  if (m_settings.disconnectOnFailure) {
    m_state = State::Done;
    emit disconnectWanted();
    return;
  }
  end(sendCapEnd);
}
