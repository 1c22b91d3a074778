/*
 * Drives a single QSslSocket and turns its signals into Connected, DataArrived, Closed and Error.
 * A plain link counts as connected once TCP is up, a TLS link only after the handshake and the pin
 * check. One single-shot timer spans the whole attempt, and whatever settles the attempt stops it.
 * Two flags, one for a close of our own and one for a failed attempt, mute what the socket reports
 * as a result, so a failure gives one Error and no Closed. Each new attempt resets them.
 */
#include "irc/TcpConnection.h"

#include "irc/CertificatePin.h"
#include "irc/SaslMechanisms.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>
#include <QTimer>

TcpConnection::TcpConnection(QObject* parent) : Connection(parent) {
  connect(&m_socket, &QSslSocket::connected, this, [this] {
    // With TLS this is only the halfway point: the timer keeps running through the handshake, and
    // onEncrypted emits Connected.
    if (m_tls) return;
    m_connectTimer.stop();
    emit Connected();
  });
  connect(&m_socket, &QSslSocket::encrypted, this, &TcpConnection::onEncrypted);
  // The limit is what makes pausing work: once the buffer is full the socket stops reading, and
  // TCP's own flow control holds the peer back.
  m_socket.setReadBufferSize(ReadChunkBytes);
  connect(&m_socket, &QSslSocket::readyRead, this, [this] {
    if (!m_readPaused) emit DataArrived(m_socket.readAll());
  });
  connect(&m_socket, &QSslSocket::disconnected, this, [this] {
    m_connectTimer.stop();
    // The peer's last lines, held back while paused, are still its.
    if (!m_closing && !m_failed && m_socket.bytesAvailable() > 0) emit DataArrived(m_socket.readAll());
    // Only a close we did not ask for is the peer's.
    if (!m_closing && !m_failed) emit Closed();
  });
  connect(&m_socket, &QSslSocket::errorOccurred, this, &TcpConnection::onSocketError);
  connect(&m_socket, &QSslSocket::sslErrors, this, &TcpConnection::onSslErrors);
  m_connectTimer.setSingleShot(true);
  connect(&m_connectTimer, &QTimer::timeout, this, &TcpConnection::onConnectTimeout);
}

TcpConnection::~TcpConnection() {
  // The socket, a member, would otherwise report its close to handlers of an
  // object already half taken down.
  m_socket.disconnect(this);
  m_connectTimer.stop();
}

void TcpConnection::AddCaCertificates(const QList<QSslCertificate>& certs) { m_extraCas += certs; }

void TcpConnection::ConnectTo(const QString& host, quint16 port, bool tls) {
  m_closing = false;
  m_readPaused = false;
  m_failed = false;
  m_tls = tls;
  // Started before the branches, so it covers name lookup, connecting and handshake together.
  m_connectTimer.start(m_connectTimeoutMs);
  if (tls) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Added to the default configuration's authorities, not put in their place.
    if (!m_extraCas.isEmpty()) conf.addCaCertificates(m_extraCas);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QString why;
    if (!AddClientCertificate(conf, &why)) {
      // Reported once the caller has seen the attempt start, as any other
      // failure of it.
      m_failed = true;
      // Having this as its context, the call is dropped if the connection is destroyed before the
      // event loop reaches it.
      QTimer::singleShot(0, this, [this, why] {
        m_connectTimer.stop();
        emit Error(why);
      });
      return;
    }
    m_socket.setSslConfiguration(conf);
    m_socket.connectToHostEncrypted(host, port);
  } else {
    m_socket.connectToHost(host, port);
  }
}

void TcpConnection::SetClientCertificate(const QString& certFile, const QString& keyFile) {
  m_clientCertFile = certFile;
  m_clientKeyFile = keyFile;
}

bool TcpConnection::AddClientCertificate(QSslConfiguration& conf, QString* why) const {
  // With no certificate set, conf is left alone and the attempt goes on without one.
  if (m_clientCertFile.isEmpty()) return true;
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(m_clientCertFile, QSsl::Pem);
  if (certs.isEmpty()) {
    *why = QStringLiteral("the client certificate %1 could not be read").arg(m_clientCertFile);
    return false;
  }
  // The key may sit in the certificate's own file.
  QFile keyFile(m_clientKeyFile.isEmpty() ? m_clientCertFile : m_clientKeyFile);
  if (!keyFile.open(QIODevice::ReadOnly)) {
    *why = QStringLiteral("the client key %1 could not be read").arg(keyFile.fileName());
    return false;
  }
  // Checked before the key is read; a non-empty result refuses the key and serves as the reason
  // reported.
  if (const QString exposed = Sasl::keyFileExposed(keyFile); !exposed.isEmpty()) {
    *why = exposed;
    return false;
  }
  const QByteArray pem = keyFile.readAll();
  QSslKey key;
  // QSslKey must be told the algorithm beforehand, so each is tried until one yields a key.
  for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    key = QSslKey(pem, algorithm, QSsl::Pem);
    if (!key.isNull()) break;
  }
  if (key.isNull()) {
    *why = QStringLiteral("the client key %1 could not be read").arg(keyFile.fileName());
    return false;
  }
  // conf is changed only after both certificate and key have loaded, so a false return leaves it
  // as it was.
  conf.setLocalCertificate(certs.first());
  conf.setPrivateKey(key);
  return true;
}

void TcpConnection::Send(const QString& text, SendKind) {
  if (m_socket.state() != QAbstractSocket::ConnectedState) return;
  // The socket state is already ConnectedState during the handshake. Text sent then is dropped,
  // not queued for later.
  if (m_tls && !m_socket.isEncrypted()) return;
  m_socket.write(SanitizeOutgoing(text));
}

int TcpConnection::State() const {
  switch (m_socket.state()) {
    case QAbstractSocket::ConnectedState:
      // Agrees with Send and Connected: a TLS link still shaking hands is not yet connected to the
      // caller.
      if (m_tls && !m_socket.isEncrypted()) return StateConnecting;
      return StateConnected;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
      return StateConnecting;
    default:
      return StateClosed;
  }
}

void TcpConnection::Close() {
  m_connectTimer.stop();
  m_closing = true;
  // abort discards unsent data and can emit disconnected before it returns, so m_closing has to be
  // set around it for Closed to stay silent.
  m_socket.abort();
  m_closing = false;
}

void TcpConnection::PauseReading(bool paused) {
  m_readPaused = paused;
  // readyRead announces new bytes only, so data gathered during the pause is handed over here; a
  // peer that has gone quiet would otherwise leave it unread.
  if (!paused && m_socket.bytesAvailable() > 0) emit DataArrived(m_socket.readAll());
}

void TcpConnection::onSocketError(QAbstractSocket::SocketError error) {
  // The peer closing is reported as Closed, not as an error.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  if (m_closing || m_failed) return;
  m_connectTimer.stop();
  emit Error(m_socket.errorString());
}

void TcpConnection::onSslErrors(const QList<QSslError>& errors) {
  QSslCertificate cert = m_socket.peerCertificate();
  // When the socket has no peer certificate to give, the first one carried by an error is used for
  // the fingerprint.
  for (qsizetype i = 0; cert.isNull() && i < errors.size(); ++i) cert = errors[i].certificate();
  const QByteArray digest = CertificatePin::of(cert);
  // The pinned certificate is trusted as it is: self-signed, expired or made
  // out to another name.
  if (!m_pin.isEmpty() && digest == m_pin) {
    // This works only while sslErrors is being handled. The handshake then goes on, and
    // onEncrypted compares the pin once more.
    m_socket.ignoreSslErrors();
    return;
  }
  QStringList why;
  for (const QSslError& e : errors) why << e.errorString();
  const QString fingerprint = digest.isEmpty() ? QStringLiteral("unknown") : CertificatePin::text(digest);
  if (!m_pin.isEmpty()) {
    Fail(QStringLiteral("TLS certificate refused: its SHA-256 fingerprint %1 is not the pinned one (%2)")
             .arg(fingerprint, why.join(QStringLiteral("; "))));
    return;
  }
  Fail(QStringLiteral("TLS certificate refused: %1 (its SHA-256 fingerprint is %2)")
           .arg(why.join(QStringLiteral("; ")), fingerprint));
}

void TcpConnection::onEncrypted() {
  // A certificate the authorities vouch for is still not the pinned one.
  if (!m_pin.isEmpty()) {
    // A certificate that verifies without errors never reaches onSslErrors, so this is the only
    // place where it meets the pin.
    const QByteArray digest = CertificatePin::of(m_socket.peerCertificate());
    if (digest != m_pin) {
      Fail(QStringLiteral("TLS certificate refused: its SHA-256 fingerprint %1 is not the pinned one")
               .arg(digest.isEmpty() ? QStringLiteral("unknown") : CertificatePin::text(digest)));
      return;
    }
  }
  m_connectTimer.stop();
  emit Connected();
}

void TcpConnection::onConnectTimeout() { Fail(QStringLiteral("timed out")); }

// The flags are set before abort so that the resulting disconnect is silent. Error comes last,
// with the socket down and m_closing cleared, so a handler may start a new attempt from within it.
// m_failed stays set until ConnectTo resets it.
void TcpConnection::Fail(const QString& reason) {
  m_connectTimer.stop();
  m_failed = true;
  m_closing = true;
  m_socket.abort();
  m_closing = false;
  emit Error(reason);
}
