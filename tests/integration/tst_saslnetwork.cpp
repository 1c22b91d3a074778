#include "irc/CapNegotiator.h"
#include "support/SaslNetwork.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {
const QString Account = QStringLiteral("zibsasl");
const QString AccountPassword = QStringLiteral("right-pass-123");

// A raw client whose capability negotiation is the negotiator's: it sends
// what the negotiator asks, and feeds it every line the server sends.
struct SaslClient {
  SaslClient(const CapNegotiator::Settings& settings, const QString& nick) : N(settings), Nick(nick) {
    QObject::connect(&N, &CapNegotiator::sendLine, [this](const QString& line, bool) { Write(line); });
    QObject::connect(&N, &CapNegotiator::failed, [this](const QString& reason) { Failure = reason; });
    QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Read(); });
    QObject::connect(&Tick, &QTimer::timeout, [this] { N.tick(); });
    Tick.start(200);
  }
  ~SaslClient() {
    if (Socket.state() == QAbstractSocket::ConnectedState) {
      Write(QStringLiteral("QUIT :done"));
      Socket.waitForBytesWritten(1000);
    }
    Socket.abort();
  }

  bool Connect(quint16 port) {
    Socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!Socket.waitForConnected(5000)) return false;
    N.start();
    Write(QStringLiteral("NICK ") + Nick);
    Write(QStringLiteral("USER zib 0 * :Zibbet SASL test"));
    return true;
  }
  void Write(const QString& line) { Socket.write(line.toUtf8() + "\r\n"); }

  void Read() {
    m_buffer += Socket.readAll();
    qsizetype end;
    while ((end = m_buffer.indexOf("\r\n")) >= 0) {
      QString line = QString::fromUtf8(m_buffer.left(end));
      m_buffer.remove(0, end + 2);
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

 private:
  SaslNetwork m_net;
};

void TestSaslNetwork::initTestCase() {
  QVERIFY2(m_net.Start({Account + QLatin1Char(':') + AccountPassword}), qPrintable(m_net.Error));
  QVERIFY(m_net.Value(QStringLiteral("SASL_CAP")).contains(QStringLiteral("PLAIN")));
}

void TestSaslNetwork::plainLogin_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("loggedIn");
  QTest::addColumn<QString>("numeric");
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
    QVERIFY(!c.Failure.contains(password));
  }
  // Logged in or not, registration goes on after CAP END.
  QTRY_VERIFY_WITH_TIMEOUT(c.Registered, 10000);
}

QTEST_GUILESS_MAIN(TestSaslNetwork)
#include "tst_saslnetwork.moc"
