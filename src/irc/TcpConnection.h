#pragma once

#include "irc/Connection.h"

#include <QSslSocket>
#include <QTimer>

// The connection on a real socket, plain or TLS. A TLS server certificate is
// checked against the system's trusted authorities and the host name, or,
// with a pin, is trusted when it is the pinned one and refused otherwise; a
// refused one is reported through Error, once, with its SHA-256 fingerprint
// so that the operator can pin it. An
// attempt that is not connected (and, with TLS, encrypted) within the connect
// timeout is given up and reported through Error as "timed out".
class TcpConnection : public Connection {
  Q_OBJECT

 public:
  static constexpr int DefaultConnectTimeoutMs = 30000;
  // Each arrival holds at most this much, and at most this much waits in
  // the socket's own buffer while reading is paused.
  static constexpr qint64 ReadChunkBytes = 256 * 1024;

  explicit TcpConnection(QObject* parent = nullptr);
  // Ends an open connection without raising any event: the owner is going
  // away, and the peer did not close.
  ~TcpConnection() override;

  void ConnectTo(const QString& host, quint16 port, bool tls) override;
  // Read at each TLS attempt, so a renewed certificate is picked up; one
  // that cannot be read fails the attempt rather than connecting without it.
  void SetClientCertificate(const QString& certFile, const QString& keyFile) override;
  void SetPinnedCertificate(const QByteArray& sha256) override { m_pin = sha256; }
  void Send(const QString& text, SendKind kind = SendKind::Normal) override;
  int State() const override;
  void Close() override;
  void PauseReading(bool paused) override;

  // Extra authorities to trust besides the system's; tests use this for a
  // certificate made for them alone.
  void AddCaCertificates(const QList<QSslCertificate>& certs);
  // Tests shorten the wait for a silent server; applies from the next attempt.
  void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

 private:
  void onSocketError(QAbstractSocket::SocketError error);
  void onSslErrors(const QList<QSslError>& errors);
  void onEncrypted();
  void onConnectTimeout();
  // Ends the attempt and reports why; what the socket says after that is
  // the same failure again.
  void Fail(const QString& reason);
  // Puts the client certificate and key into conf; false (with why) when
  // they cannot be read.
  bool AddClientCertificate(QSslConfiguration& conf, QString* why) const;

  QSslSocket m_socket;
  bool m_readPaused = false;
  bool m_tls = false;
  bool m_closing = false;
  bool m_failed = false;
  QTimer m_connectTimer;
  int m_connectTimeoutMs = DefaultConnectTimeoutMs;
  QList<QSslCertificate> m_extraCas;
  QString m_clientCertFile;
  QString m_clientKeyFile;
  QByteArray m_pin;
};
