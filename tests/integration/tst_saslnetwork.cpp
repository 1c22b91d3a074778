/*
 * Logs in with SASL against a live IRC server and its services, at two levels. A small raw client
 * drives the capability negotiator directly over a plain socket, feeding it the server's lines and
 * sending what it asks, while the later test fills in connect fields and lets the whole program do
 * the work. Both levels share one network, which is started once before the tests together with a
 * key pair whose public half is registered there. The key login depends on that setup, since it
 * reads the key file the setup writes. Successful and refused logins are both covered, and after
 * either one registration has to complete.
 */
#include "LiveZibbet.h"
#include "irc/CapNegotiator.h"
#include "support/Ngircd.h"
#include "support/SaslNetwork.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
const QString Account = QStringLiteral("zibsasl");
const QString AccountPassword = QStringLiteral("right-pass-123");
// The client certificate's account, and the one with a public key.
const QString CertAccount = QStringLiteral("zibcert");
// Logged in to by password once, during setup, to register the public key; the test rows then use
// the key alone.
const QString KeyAccount = QStringLiteral("zibkey");
const QString KeyPassword = QStringLiteral("key-pass-456");

// The counter gives every call its own nick, so a client does not collide with one that is still
// quitting. Process 123456 asking first with "zk" gets "zk23456x1".
QString UniqueNick(const char* base) {
  static int n = 0;
  return QStringLiteral("%1%2x%3").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid() % 100000).arg(++n);
}

// A raw client whose capability negotiation is the negotiator's: it sends
// what the negotiator asks, and feeds it every line the server sends.
struct SaslClient {
  // The handlers are connected before Connect() can start the negotiator, so its first line
  // already reaches the socket. They capture this, so the client has to stay where it was built.
  SaslClient(const CapNegotiator::Settings& settings, const QString& nick) : N(settings), Nick(nick) {
    QObject::connect(&N, &CapNegotiator::sendLine, [this](const QString& line, bool) { Write(line); });
    QObject::connect(&N, &CapNegotiator::failed, [this](const QString& reason) { Failure = reason; });
    QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Read(); });
    QObject::connect(&Tick, &QTimer::timeout, [this] { N.tick(); });
    Tick.start(200);
  }
  ~SaslClient() {
    if (Socket.state() == QAbstractSocket::ConnectedState) {
      // abort() throws away unsent data, so the QUIT gets up to a second to leave first.
      Write(QStringLiteral("QUIT :done"));
      Socket.waitForBytesWritten(1000);
    }
    Socket.abort();
  }

  bool Connect(quint16 port) {
    Socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!Socket.waitForConnected(5000)) return false;
    // Negotiation starts ahead of NICK and USER. With those two sent and no negotiation begun, a
    // server may finish registration before any login.
    N.start();
    Write(QStringLiteral("NICK ") + Nick);
    Write(QStringLiteral("USER zib 0 * :Zibbet SASL test"));
    return true;
  }
  void Write(const QString& line) { Socket.write(line.toUtf8() + "\r\n"); }

  // Cuts the stream into lines and each line into command and parameters. ":srv CAP * LS
  // :sasl=PLAIN EXTERNAL" becomes the command CAP with "*", "LS" and "sasl=PLAIN EXTERNAL", the
  // text after " :" staying in one piece. An unfinished line waits in m_buffer for the next read,
  // and decoding whole lines only keeps a UTF-8 character from being split.
  void Read() {
    m_buffer += Socket.readAll();
    qsizetype end;
    while ((end = m_buffer.indexOf("\r\n")) >= 0) {
      QString line = QString::fromUtf8(m_buffer.left(end));
      m_buffer.remove(0, end + 2);
      // Kept as it came, tags and source included; the stripping below works on the local copy, so
      // whoever searches Received has to skip the tags again.
      Received.append(line);
      if (line.startsWith('@')) line = line.mid(line.indexOf(' ') + 1);
      if (line.startsWith(':')) line = line.mid(line.indexOf(' ') + 1);
      const qsizetype colon = line.indexOf(QStringLiteral(" :"));
      QStringList params = (colon < 0 ? line : line.left(colon)).split(' ', Qt::SkipEmptyParts);
      if (colon >= 0) params.append(line.mid(colon + 2));
      if (params.isEmpty()) continue;
      const QString command = params.takeFirst();
      if (command == QLatin1String("PING")) Write(QStringLiteral("PONG :") + params.value(0));
      if (command == QLatin1String("001")) Registered = true;
      N.handle(command, params);
    }
  }

  // Looks at the second word, which follows the source: ":srv 903 nick :text" gives "903".
  bool Got(const QString& numeric) const {
    for (QString line : Received) {
      // With server-time the lines come tagged.
      if (line.startsWith('@')) line = line.section(' ', 1);
      if (line.section(' ', 1, 1) == numeric) return true;
    }
    return false;
  }

  CapNegotiator N;
  QString Nick;
  QTcpSocket Socket;
  QTimer Tick;
  QStringList Received;
  // The last reason the negotiator gave; empty as long as it has reported no failure.
  QString Failure;
  bool Registered = false;

 private:
  QByteArray m_buffer;
};
}  // namespace

// The negotiator against real servers: InspIRCd with Atheme services.
class TestSaslNetwork : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void plainLogin_data();
  void plainLogin();
  void programLogsIn_data();
  void programLogsIn();

 private:
  SaslNetwork m_net;
  QTemporaryDir m_dir;
  // What atheme-ecdsakeygen printed (the PEM key among it), mode 0600.
  QString m_keyFile;
};

// Runs before the tests, and a failed check here keeps them from running. It starts the network
// with three accounts, then makes the key pair and registers its public half.
void TestSaslNetwork::initTestCase() {
  QVERIFY2(m_net.Start({Account + QLatin1Char(':') + AccountPassword, KeyAccount + QLatin1Char(':') + KeyPassword,
                        CertAccount + QStringLiteral(":cert-pass-789")},
                       CertAccount),
           qPrintable(m_net.Error));
  // Checked early, so a server without these mechanisms shows up here and not as a timeout in a
  // login test.
  const QString mechanisms = m_net.Value(QStringLiteral("SASL_CAP"));
  QVERIFY2(mechanisms.contains(QStringLiteral("PLAIN")) && mechanisms.contains(QStringLiteral("ECDSA")),
           qPrintable(mechanisms));

  // A key pair; the public half is registered to its account by a client
  // logged in to it.
  QProcess keygen;
  keygen.start(QStringLiteral("atheme-ecdsakeygen"), {});
  QVERIFY(keygen.waitForFinished(10000));
  const QByteArray printed = keygen.readAllStandardOutput();
  const QList<QByteArray> lines = printed.split('\n');
  // The public key is the line right after this heading, hence the check that such a line exists.
  const qsizetype at = lines.indexOf("Public key (atheme format):");
  QVERIFY2(at >= 0 && at + 1 < lines.size(), printed.constData());
  const QString publicKey = QString::fromLatin1(lines[at + 1].trimmed());
  m_keyFile = m_dir.filePath(QStringLiteral("sasl.key"));
  QFile key(m_keyFile);
  QVERIFY(key.open(QIODevice::WriteOnly));
  // Narrowed while the file is still empty, so the private key is at no time in a file that others
  // can read.
  QVERIFY(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  key.write(printed);
  key.close();
  SaslClient c({CapNegotiator::Mechanism::Plain, KeyAccount, KeyPassword, false}, UniqueNick("zk"));
  QVERIFY(c.Connect(m_net.IrcPort()));
  QTRY_VERIFY_WITH_TIMEOUT(c.Registered, 10000);
  // SET PUBKEY acts on the account the sender is logged in to, so the password login must have
  // worked first.
  QVERIFY(c.N.isLoggedIn());
  c.Write(QStringLiteral("PRIVMSG NickServ :SET PUBKEY ") + publicKey);
  // True once NickServ has sent a line repeating the key. Waiting for it makes sure the key is
  // registered before a test logs in with it.
  const auto answered = [&] {
    for (const QString& line : c.Received)
      // Past the tags (server-time) the line may start with.
      if (line.section(QLatin1Char(' '), line.startsWith(QLatin1Char('@')) ? 1 : 0)
              .startsWith(QStringLiteral(":NickServ!")) &&
          line.contains(publicKey))
        return true;
    return false;
  };
  QTRY_VERIFY2_WITH_TIMEOUT(answered(), qPrintable(c.Received.join('\n')), 10000);
}

void TestSaslNetwork::plainLogin_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("loggedIn");
  QTest::addColumn<QString>("numeric");
  // 903 is the server's numeric for a successful SASL login, 904 the one for a failed login.
  QTest::newRow("right password") << AccountPassword << true << "903";
  QTest::newRow("wrong password") << QStringLiteral("wrong-pass-456") << false << "904";
}

void TestSaslNetwork::plainLogin() {
  QFETCH(QString, password);
  QFETCH(bool, loggedIn);
  QFETCH(QString, numeric);
  const QString nick =
      QStringLiteral("zs%1%2").arg(loggedIn ? 'r' : 'w').arg(QCoreApplication::applicationPid() % 100000);
  SaslClient c({CapNegotiator::Mechanism::Plain, Account, password, false}, nick);
  QVERIFY(c.Connect(m_net.IrcPort()));
  QTRY_VERIFY_WITH_TIMEOUT(c.N.isFinished(), 10000);
  QVERIFY2(c.Got(numeric), qPrintable(c.Received.join('\n')));
  QCOMPARE(c.N.isLoggedIn(), loggedIn);
  if (loggedIn) {
    QCOMPARE(c.N.account(), Account);
    QVERIFY(c.Failure.isEmpty());
  } else {
    QVERIFY2(c.Failure.contains(QStringLiteral("SASL")), qPrintable(c.Failure));
    // The reason is text meant for display, so it must not repeat the password.
    QVERIFY(!c.Failure.contains(password));
  }
  // Logged in or not, registration goes on after CAP END.
  QTRY_VERIFY_WITH_TIMEOUT(c.Registered, 10000);
}

void TestSaslNetwork::programLogsIn_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<QString>("account");
  QTest::addColumn<QString>("password");
  // Over TLS with the client certificate registered to CertAccount.
  QTest::addColumn<bool>("certificate");
  // Whether the key file from the setup is given to the program.
  QTest::addColumn<bool>("key");
  QTest::addColumn<QString>("said");

  const QString failed = "SASL: PLAIN login as zibsasl failed: SASL authentication failed; not logged in";
  QTest::newRow("PLAIN") << "PLAIN" << Account << AccountPassword << false << false
                         << "Logged in as " + Account + " (SASL).";
  QTest::newRow("EXTERNAL with the registered certificate")
      << "EXTERNAL" << QString() << QString() << true << false << "Logged in as " + CertAccount + " (SASL).";
  QTest::newRow("ECDSA with the registered key") << "ECDSA-NIST256P-CHALLENGE" << KeyAccount << QString() << false
                                                 << true << "Logged in as " + KeyAccount + " (SASL).";
  // The offer is PLAIN, EXTERNAL and ECDSA-NIST256P-CHALLENGE.
  QTest::newRow("auto takes the certificate over the password")
      << "auto" << Account << AccountPassword << true << false << "Logged in as " + CertAccount + " (SASL).";
  // With neither password nor certificate given, the key is all that auto has to log in with.
  QTest::newRow("auto takes the key") << "auto" << KeyAccount << QString() << false << true
                                      << "Logged in as " + KeyAccount + " (SASL).";
  // Only a password is given, so auto ends up with PLAIN, as the expected text shows.
  QTest::newRow("wrong password, the reason shown")
      << "auto" << Account << "wrong-pass-456" << false << false << failed;
}

// The whole program, from the connect fields to the login.
void TestSaslNetwork::programLogsIn() {
  QFETCH(QString, mechanism);
  QFETCH(QString, account);
  QFETCH(QString, password);
  QFETCH(bool, certificate);
  QFETCH(bool, key);
  QFETCH(QString, said);
  LiveZibbet z;
  ConnectFields f;
  f.server = QStringLiteral("127.0.0.1");
  // The client certificate is presented in the TLS handshake, so those rows need the TLS port.
  f.port = m_net.Value(certificate ? QStringLiteral("TLS_PORT") : QStringLiteral("IRC_PORT"));
  f.nick = UniqueNick("zp");
  f.realName = QStringLiteral("Zibbet Chainy");
  f.userName = QStringLiteral("ploven");
  f.hostName = QStringLiteral("localhost");
  f.saslMechanism = mechanism;
  f.saslUser = account;
  f.saslPassword = password;
  if (certificate) {
    // Added before connecting, so that the server's certificate can be verified against the
    // network's own CA.
    z.Tcp.AddCaCertificates(QSslCertificate::fromPath(m_net.Value(QStringLiteral("CA_CERT"))));
    f.useTls = true;
    f.clientCertFile = m_net.Value(QStringLiteral("CLIENT_CERT"));
    f.clientKeyFile = m_net.Value(QStringLiteral("CLIENT_KEY"));
  }
  if (key) f.saslKeyFile = m_keyFile;
  // Holds a reason if the fields are turned down at once; login failures come later, through the
  // server pane.
  const std::optional<QString> refused = z.Z.connectToServer(f);
  QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
  QVERIFY2(WaitUntil([&] { return z.Ui.ServerText.contains(said); }, 15000), qPrintable(z.Ui.ServerText));
  // Logged in or not, registration goes on.
  QVERIFY2(WaitUntil([&] { return z.Session.registered(); }, 10000), qPrintable(z.Ui.ServerText));
  // "Logged in as " is 13 characters long, so "Logged in as zibkey (SASL)." yields "zibkey". For
  // the failure text the account must be empty.
  QCOMPARE(z.Session.account(), said.startsWith("Logged in as ") ? said.mid(13).section(' ', 0, 0) : QString());
  // Every string contains the empty one, so rows without a password have to skip this check.
  if (!password.isEmpty()) QVERIFY(!z.Ui.ServerText.contains(password));
  z.Session.quit();
  QVERIFY(WaitUntil([&] { return z.Session.linkState() == LinkState::Closed; }, 5000));
  z.Z.endWithoutServer();
}

QTEST_GUILESS_MAIN(TestSaslNetwork)
#include "tst_saslnetwork.moc"
