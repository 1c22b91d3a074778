#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A real ngircd on 127.0.0.1 for one test: fresh folder and port, run as
// nobody when we are root, logging to /dev/null, stopped by its process id.
class NgircdServer {
 public:
  struct Options {
    bool Tls = false;
    // An [Operator] block, for a load client that must lift its own throttle.
    QString OperName;
    QString OperPassword;
    // Extra lines for the [Global] section.
    QStringList GlobalExtra;
    // Seconds of silence before the server PINGs a client, and seconds it
    // then waits for the PONG.
    int PingTimeout = 300;
    int PongTimeout = 300;
  };

  NgircdServer() = default;
  NgircdServer(const NgircdServer&) = delete;
  NgircdServer& operator=(const NgircdServer&) = delete;
  ~NgircdServer() { Stop(); }

  // False when the server could not be started; Error says why.
  bool Start(const Options& options);
  bool Start() { return Start(Options{}); }
  void Stop();
  // Starts the stopped server again with the same folder, settings and
  // ports, as a server restart looks to its clients.
  bool Restart();

  quint16 Port = 0;
  quint16 TlsPort = 0;
  // PEM of the authority that signed the TLS certificate (Tls only).
  QString CaCertPath;
  QString Error;
  QString Folder() const { return m_dir ? m_dir->path() : QString(); }

 private:
  bool MakeCertificates();

  // Runs the server on the configuration written by Start.
  bool Launch();

  std::unique_ptr<QTemporaryDir> m_dir;
  qint64 m_pid = 0;
  bool m_tls = false;
};

// A free TCP port on 127.0.0.1.
quint16 FreeLocalPort();

// Makes an authority (basicConstraints critical CA:TRUE) in folder and a
// server certificate it signs for localhost and 127.0.0.1. Returns false on
// failure. Files: ca.pem, server.pem, server.key.
bool MakeTestCertificates(const QString& folder, QString* error);

// A plain IRC client for tests: the second person in the channel. All waits
// run the event loop, so a Zibbet in the same thread goes on working.
class IrcTestClient {
 public:
  ~IrcTestClient();

  // Connects and registers; true once the welcome (001) arrived.
  bool Connect(quint16 port, const QString& nick, int timeoutMs = 5000);
  void Send(const QString& line);
  // Waits for a received line that matches; returns it, or an empty text.
  QString WaitFor(const QRegularExpression& re, int timeoutMs = 5000);
  // Sends QUIT and waits for the server's ERROR before closing.
  void Quit();

  // Every line received so far, without CR LF.
  QStringList Lines;
  QString Nick;
  // Sent as PASS before registering, when set.
  QString Password;

 private:
  void Pump();

  QTcpSocket m_sock;
  QByteArray m_buf;
  qsizetype m_seen = 0;
};

// Runs the event loop until cond holds or the time is up.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs);
