#include "irc/IrcSession.h"

#include "irc/IrcMsg.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

}  // namespace

IrcSession::IrcSession(Connection& connection, QObject* parent) : QObject(parent), m_connection(connection) {
  m_tick.setInterval(TickMs);
  connect(&m_tick, &QTimer::timeout, this, &IrcSession::drainLines);
  connect(&m_connection, &Connection::Connected, this, &IrcSession::onConnected);
  connect(&m_connection, &Connection::DataArrived, this, [this](const QByteArray& data) {
    TCP_DataArrival(m_recv, data, [this](const QString& text) { emit notice(text); });
  });
  connect(&m_connection, &Connection::Closed, this, &IrcSession::onClosed);
  connect(&m_connection, &Connection::Error, this, &IrcSession::onError);
}

QString IrcSession::quitLine() { return QStringLiteral("QUIT :Beware the goats!") + CrLf; }

// A line break inside a field would start a line of its own on the wire.
QString IrcSession::userLine() const {
  return QStringLiteral("USER ") + StripCrLf(m_login.userName) + QLatin1Char(' ') + StripCrLf(m_login.hostName) +
         QLatin1Char(' ') + StripCrLf(m_login.host) + QStringLiteral(" :") + StripCrLf(m_login.realName) + CrLf;
}

QString IrcSession::nickLine() const { return QStringLiteral("NICK ") + StripCrLf(m_nick) + CrLf; }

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
  m_nick = StripCrLf(login.nick);
  m_connection.ConnectTo(m_login.host, quint16(m_login.port), m_login.tls);
  setTickActive(true);
}

void IrcSession::send(const QString& text, SendKind kind) {
  if (linkState() != LinkState::Connected) {
    emit notice(QStringLiteral("Not connected to a server; nothing was sent."));
    return;
  }
  m_connection.Send(text, kind);
}

void IrcSession::quit() {
  const LinkState state = linkState();
  if (state == LinkState::Connected)
    send(quitLine());
  else if (state == LinkState::Connecting)
    m_connection.Close();
}

void IrcSession::onConnected() {
  // What the last connection left unfinished is no start of this one's lines.
  m_recv.RecvBuf.clear();
  m_recv.SkippingLongLine = false;
  setTickActive(true);
  send(userLine() + nickLine());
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
    // Leaves the connection ready for the next attempt.
    m_connection.Close();
  }
  emit failed(reason);
}

void IrcSession::onClosed() {
  m_connection.Close();
  emit closed();
}

void IrcSession::reRegister() {
  send(userLine());
  send(nickLine());
}

void IrcSession::handle(const IrcMsg& m) {
  if (m.FromServer) {
    // The welcome names us as the server registered us: the nick we typed
    // last may have been taken and another one sent before it came. A
    // welcome cut short may have its text where the nick belongs.
    if (m.Numeric == 1 && !m.Target.isEmpty() && !m.Target.contains(QLatin1Char(' '))) m_nick = m.Target;
    // Not registered (yet): register again; the operator needs no line for it.
    if (m.Numeric == 451) reRegister();
  } else if (m.Command == QLatin1String("PING")) {
    send(QStringLiteral("PONG ") + m.Param(1) + CrLf);
  } else if (m.Command == QLatin1String("NICK")) {
    // Only our own nick change matters, so that our later lines are still
    // told from other members'.
    if (m.SrcNick == m_nick && !m.Param(1).isEmpty()) m_nick = m.Param(1);
  }
}

void IrcSession::drainLines() {
  TakeCompleteLines(m_recv.RecvBuf, [this](QByteArrayView line) {
    const IrcMsg m = ParseLine(DecodeLine(line));
    handle(m);
    emit messageReceived(m);
  });
}
