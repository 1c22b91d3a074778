/*
 * Accepts connections in the caller's event loop, cuts what arrives into lines and writes back
 * what the reply function returns for each. Plain and TLS sockets meet in Accept, which treats
 * them alike except in how connections are counted. Listen has to come before Port, and the
 * calling thread must keep its event loop running.
 */
#include "support/ScriptedServer.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

ScriptedServer::ScriptedServer(Reply reply, const QSslCertificate& cert, const QSslKey& key)
    : m_reply(std::move(reply)) {
  if (cert.isNull()) {
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* s = m_server->nextPendingConnection()) Accept(s);
    });
    return;
  }
  auto tls = std::make_unique<QSslServer>();
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setLocalCertificate(cert);
  conf.setPrivateKey(key);
  conf.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls->setSslConfiguration(conf);
  // Counted when the handshake starts, so one that fails raises Connections but not Encrypted.
  connect(tls.get(), &QSslServer::startedEncryptionHandshake, this, [this] { ++Connections; });
  connect(tls.get(), &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
      ++Encrypted;
      Accept(s);
    }
  });
  m_server = std::move(tls);
}

ScriptedServer::~ScriptedServer() {
  // A deleted socket leaves a null pointer here.
  for (const QPointer<QTcpSocket>& s : m_sockets)
    if (s) s->abort();
}

bool ScriptedServer::Listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 ScriptedServer::Port() const { return m_server->serverPort(); }

void ScriptedServer::Accept(QTcpSocket* socket) {
  // TLS connections were counted at the start of their handshake.
  if (!qobject_cast<QSslServer*>(m_server.get())) ++Connections;
  m_sockets.append(socket);
  // One buffer per connection, kept alive by the lambda: after "A\r\nB", A is answered and B waits
  // for its CR LF.
  auto buffer = std::make_shared<QByteArray>();
  const auto read = [this, socket, buffer] {
    *buffer += socket->readAll();
    for (qsizetype end = buffer->indexOf("\r\n"); end >= 0; end = buffer->indexOf("\r\n")) {
      const QByteArray line = buffer->left(end);
      buffer->remove(0, end + 2);
      Lines.append(line);
      const QByteArray answer = m_reply(line);
      if (!answer.isEmpty()) socket->write(answer);
    }
  };
  connect(socket, &QTcpSocket::readyRead, this, read);
  // Bytes that came before readyRead was connected raise no further signal, so they are read now.
  read();
}

bool MakeSelfSignedCertificate(const QString& folder, QString* error) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(QStringLiteral("openssl"),
          {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
           "/CN=localhost", "-keyout", "self.key", "-out", "self.pem"});
  if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  if (error) *error = QStringLiteral("openssl req -x509: ") + QString::fromLocal8Bit(p.readAllStandardError());
  return false;
}
