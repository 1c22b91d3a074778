/*
 * Runs a real ngircd and talks to it as a second IRC user. Start writes the configuration, and
 * certificates if asked, into a fresh folder; Launch then starts the process and waits until its
 * ports answer, and Restart goes through Launch again with the same files. On the client side,
 * arriving bytes pass through Pump into Lines, which WaitFor searches from where the last search
 * stopped. The client's waits go through WaitUntil, which keeps the event loop turning.
 */
#include "support/Ngircd.h"

#include "support/TestServerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

namespace {

bool WriteFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write counts as failure too.
  return f.write(data) == data.size();
}

bool Run(const QString& program, const QStringList& args, const QString& dir, QString* error) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  // Fails alike when the program cannot start, runs past 30 seconds, crashes or returns a nonzero
  // code; the error text carries the command and what it wrote to stderr.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error)
      *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
               QString::fromLocal8Bit(p.readAllStandardError());
    return false;
  }
  return true;
}

}  // namespace

quint16 FreeLocalPort() {
  QTcpServer server;
  // Port 0 lets the system choose. The socket is closed again so that the server can bind the
  // port; 0 is returned when listening fails.
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

bool MakeTestCertificates(const QString& folder, QString* error) {
  const QString openssl = QStringLiteral("openssl");
  // TLS clients compare the host they dialled with subjectAltName, so both the name and the
  // address are listed.
  const QByteArray srvExt =
      "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
      "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n";
  if (!WriteFile(folder + QStringLiteral("/srv.ext"), srvExt)) {
    if (error) *error = QStringLiteral("cannot write certificate settings");
    return false;
  }
  // The order matters: signing needs the authority's key and the server's request. The first
  // failing step ends the chain and leaves its message in error. The keys have no passphrase
  // (-nodes), so the server can load them unattended.
  return Run(openssl,
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Zibbet Test CA", "-keyout",
              "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"},
             folder, error) &&
         Run(openssl,
             {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key", "-out",
              "server.csr"},
             folder, error) &&
         Run(openssl,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
              "-extfile", "srv.ext", "-out", "server.pem"},
             folder, error);
}

bool NgircdServer::Start(const Options& options) {
  Stop();
  // Replacing m_dir deletes the previous folder, so the old server is stopped first.
  m_dir = MakeServerFolder(&Error);
  if (!m_dir) return false;
  const QString dir = m_dir->path();
  QDir().mkpath(dir + QStringLiteral("/conf.d"));

  Port = FreeLocalPort();
  QByteArray conf;
  conf += "[Global]\n";
  conf += "Name = irc.zibbet.test\n";
  conf += "Info = Zibbet test server\n";
  conf += "Listen = 127.0.0.1\n";
  conf += "Ports = " + QByteArray::number(Port) + "\n";
  conf += "MotdPhrase = Welcome to the Zibbet test server\n";
  conf += "IncludeDir = " + QFile::encodeName(dir) + "/conf.d\n";
  // These lines must come before [Limits], as a setting belongs to the section header above it.
  for (const QString& line : options.GlobalExtra) conf += line.toUtf8() + "\n";
  conf += "[Limits]\n";
  // 0 means no limit; all test clients share the address 127.0.0.1.
  conf += "MaxConnectionsIP = 0\n";
  conf += "MaxNickLength = 30\n";
  conf += "PingTimeout = " + QByteArray::number(options.PingTimeout) + "\n";
  conf += "PongTimeout = " + QByteArray::number(options.PongTimeout) + "\n";
  conf += "[Options]\n";
  conf += "DNS = no\n";
  conf += "Ident = no\n";
  conf += "PAM = no\n";
  if (options.Tls) {
    QString why;
    if (!MakeTestCertificates(dir, &why)) {
      Error = why;
      return false;
    }
    CaCertPath = dir + QStringLiteral("/ca.pem");
    TlsPort = FreeLocalPort();
    conf += "[SSL]\n";
    conf += "CertFile = " + QFile::encodeName(dir) + "/server.pem\n";
    conf += "KeyFile = " + QFile::encodeName(dir) + "/server.key\n";
    conf += "Ports = " + QByteArray::number(TlsPort) + "\n";
  }
  if (!options.OperName.isEmpty()) {
    conf += "[Operator]\n";
    conf += "Name = " + options.OperName.toUtf8() + "\n";
    conf += "Password = " + options.OperPassword.toUtf8() + "\n";
  }
  const QString confPath = dir + QStringLiteral("/ngircd.conf");
  if (!WriteFile(confPath, conf)) {
    Error = QStringLiteral("cannot write the server's configuration");
    return false;
  }
  // Done after the last file is written, so that the configuration and any certificates and keys
  // are all covered.
  for (const QString& name : QDir(dir).entryList(QDir::Files)) OpenTestFile(dir + QLatin1Char('/') + name);

  // Kept for Launch, which Restart calls without any options.
  m_tls = options.Tls;
  return Launch();
}

bool NgircdServer::Restart() {
  if (!m_dir) {
    Error = QStringLiteral("the server was never started");
    return false;
  }
  // The folder and port numbers stay, so clients can reconnect to the same address.
  StopServerProcess(m_pid);
  return Launch();
}

bool NgircdServer::Launch() {
  const QString dir = m_dir->path();
  // -n keeps ngircd in the foreground, so the process started is the server itself.
  const QStringList args = {QStringLiteral("-n"), QStringLiteral("-f"), dir + QStringLiteral("/ngircd.conf")};
  if (!StartServerProcess(QStringLiteral("/usr/sbin/ngircd"), args, dir, &m_pid, &Error)) return false;
  const bool tls = m_tls;
  // With TLS both ports must answer before the server counts as ready.
  const auto listening = [this, tls] { return LocalPortAnswers(Port) && (!tls || LocalPortAnswers(TlsPort)); };
  if (WaitForServer(m_pid, listening, 10000)) return true;
  Error = QStringLiteral("ngircd did not start listening on port %1").arg(Port);
  Stop();
  return false;
}

void NgircdServer::Stop() { StopServerProcess(m_pid); }

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // timeout of 0, and events handled in the last round still count.
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Keeps the loop from taking a whole processor while nothing arrives.
    QThread::msleep(2);
  }
  return true;
}

// Closes the socket while m_buf still exists: members go in reverse order, so m_buf would be
// destroyed before the socket whose signal calls Pump.
IrcTestClient::~IrcTestClient() { m_sock.abort(); }

void IrcTestClient::Pump() {
  m_buf += m_sock.readAll();
  for (;;) {
    const qsizetype lf = m_buf.indexOf('\n');
    // An unfinished line waits in m_buf for more data: "A\r\nB" yields the line "A" and keeps "B".
    if (lf < 0) break;
    QByteArray line = m_buf.left(lf);
    m_buf.remove(0, lf + 1);
    if (line.endsWith('\r')) line.chop(1);
    // "PING :x" is answered with "PONG :x"; the PING itself is still added to Lines.
    const QString text = QString::fromUtf8(line);
    // Answer the server's keep-alive so long tests stay connected.
    if (text.startsWith(QLatin1String("PING "))) Send(QStringLiteral("PONG ") + text.mid(5));
    Lines.append(text);
  }
}

bool IrcTestClient::Connect(quint16 port, const QString& nick, int timeoutMs) {
  Nick = nick;
  QObject::connect(&m_sock, &QTcpSocket::readyRead, &m_sock, [this] { Pump(); });
  m_sock.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!WaitUntil([this] { return m_sock.state() == QAbstractSocket::ConnectedState; }, timeoutMs)) return false;
  // PASS has to precede NICK and USER, which complete the registration.
  if (!Password.isEmpty()) Send(QStringLiteral("PASS ") + Password);
  Send(QStringLiteral("NICK ") + nick);
  Send(QStringLiteral("USER ") + nick + QStringLiteral(" 0 * :Test client"));
  // The timeout applies to each of the two waits, so Connect can take up to twice as long.
  return !WaitFor(QRegularExpression(QStringLiteral("^:\\S+ 001 ")), timeoutMs).isEmpty();
}

void IrcTestClient::Send(const QString& line) {
  m_sock.write(line.toUtf8() + "\r\n");
  m_sock.flush();
}

QString IrcTestClient::WaitFor(const QRegularExpression& re, int timeoutMs) {
  QString found;
  WaitUntil(
      [&] {
        // m_seen lasts between calls, so each line is tested once. If Lines holds a, b, c and b is
        // awaited, a is passed over for good and the next wait begins at c.
        for (; m_seen < Lines.size(); ++m_seen) {
          if (re.match(Lines[m_seen]).hasMatch()) {
            found = Lines[m_seen++];
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

void IrcTestClient::Quit() {
  if (m_sock.state() != QAbstractSocket::ConnectedState) return;
  Send(QStringLiteral("QUIT :done"));
  // ERROR shows that the server has handled the QUIT. If it does not come within 3 seconds, the
  // socket is closed anyway.
  WaitFor(QRegularExpression(QStringLiteral("^ERROR ")), 3000);
  m_sock.disconnectFromHost();
  m_sock.abort();
}
