#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>

#include <functional>
#include <memory>

// A server on 127.0.0.1 in the test's own thread, plain or TLS, that answers
// each line a client sends with what Reply returns (nothing: no answer). It
// knows no IRC beyond lines; the test scripts the protocol.
class ScriptedServer : public QObject {
  Q_OBJECT

 public:
  // Line without CR LF; the answer is sent as it is.
  using Reply = std::function<QByteArray(const QByteArray& line)>;

  // A plain server when cert is null.
  ScriptedServer(Reply reply, const QSslCertificate& cert = QSslCertificate(), const QSslKey& key = QSslKey());
  ~ScriptedServer() override;

  bool Listen();
  quint16 Port() const;

  // Connections accepted so far (for TLS: whose handshake began).
  int Connections = 0;
  // Connections whose TLS handshake ended well.
  int Encrypted = 0;
  // Every line received, in order, over all connections.
  QList<QByteArray> Lines;

 private:
  void Accept(QTcpSocket* socket);

  Reply m_reply;
  std::unique_ptr<QTcpServer> m_server;
  QList<QPointer<QTcpSocket>> m_sockets;
};

// Makes a certificate that signs itself (CN=localhost, no alternative
// names) in folder: self.pem and self.key.
bool MakeSelfSignedCertificate(const QString& folder, QString* error);
