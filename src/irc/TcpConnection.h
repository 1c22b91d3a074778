#pragma once

#include "irc/Connection.h"

#include <QSslSocket>

// The connection on a real socket, plain or TLS. A TLS server certificate is
// checked against the system's trusted authorities and the host name; one
// that fails is refused and the reason reported through Error.
class TcpConnection : public Connection {
  Q_OBJECT

 public:
  explicit TcpConnection(QObject* parent = nullptr);

  void ConnectTo(const QString& host, quint16 port, bool tls) override;
  void Send(const QString& text, SendKind kind = SendKind::Normal) override;
  int State() const override;
  void Close() override;

  // Extra authorities to trust besides the system's; tests use this for a
  // certificate made for them alone.
  void AddCaCertificates(const QList<QSslCertificate>& certs);

 private:
  void onSocketError(QAbstractSocket::SocketError error);
  void onSslErrors(const QList<QSslError>& errors);

  QSslSocket m_socket;
  bool m_tls = false;
  bool m_closing = false;
  QList<QSslCertificate> m_extraCas;
};
