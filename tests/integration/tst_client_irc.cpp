#include "ai/Random.h"
#include "app/App.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"
#include "support/Ngircd.h"
#include "ui/ConnectDialog.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>

// Zibbet's window on its real socket against a real ngircd on 127.0.0.1,
// with a second, plain client as the other person in the channel.
class TestClientIrc : public QObject {
  Q_OBJECT

 private slots:
  void talkInAChannelThenServerGoes();
  void closingWhileConnectedEndsWhenTheServerCloses();
  void pingIsAnswered();
  void tlsWithTheTestAuthority();
  void tlsUntrustedIsRefused();
};

namespace {

QString UniqueNick(const char* base) {
  static int n = 0;
  return QStringLiteral("%1%2x%3").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid()).arg(++n);
}

// The program as main() makes it, but with a file chooser nobody has to answer.
struct Zibbet {
  Zibbet() {
    UseTemporaryDataFolder();
    // The panes are read as text here; their time stamps are tested on
    // their own.
    Z.setShowTimestamps(false);
    W.show();
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    T* w = W.findChild<T*>(QLatin1String(name));
    if (!w) qFatal("no control %s", name);
    return w;
  }

  QString ServerPane() const { return Find<QPlainTextEdit>("txtServer")->toPlainText(); }
  QString LogPane() const { return Find<QPlainTextEdit>("txtLog")->toPlainText(); }
  QStringList Items(const char* list) const {
    QStringList out;
    auto* l = Find<QListWidget>(list);
    for (int i = 0; i < l->count(); ++i) out.append(l->item(i)->text());
    return out;
  }

  // Fills the connect dialog as an operator would and presses Connect.
  void Connect(quint16 port, const QString& nick, bool tls = false) {
    QTest::mouseClick(Find<QPushButton>("cmdConnect"), Qt::LeftButton);
    ConnectDialog* d = W.connectDialog();
    QVERIFY(d);
    auto set = [d](const char* name, const QString& text) {
      auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
      e->clear();
      QTest::keyClicks(e, text);
    };
    QLineEdit* server = d->findChild<QComboBox*>(QStringLiteral("cmbServer"))->lineEdit();
    server->clear();
    QTest::keyClicks(server, QStringLiteral("127.0.0.1"));
    if (tls) QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("chkTls")), Qt::LeftButton);
    set("txtPort", QString::number(port));
    set("txtNick", nick);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdConnect")), Qt::LeftButton);
  }

  bool Registered(int timeoutMs = 10000) {
    return WaitUntil([this] { return ServerPane().contains(QStringLiteral("End of Message of the Day")); }, timeoutMs);
  }

  TemporaryFolders Folders;
  // Every test is a first run: nothing remembered from the one before.
  struct FirstRun {
    FirstRun() { QFile::remove(DataFolders::standard().settingsFile()); }
  } Fresh;
  TcpConnection Tcp;
  ClockRandom Rng;
  FakeFileChooser Files;
  App Z{Tcp, Rng, Files};
  MainWindow W{Z};
};

}  // namespace

void TestClientIrc::talkInAChannelThenServerGoes() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  Zibbet z;
  const QString nick = UniqueNick("zb");
  z.Connect(server.Port, nick);
  QVERIFY2(z.Registered(), qPrintable(z.ServerPane()));
  QVERIFY(z.ServerPane().startsWith(QStringLiteral("Connecting to 127.0.0.1:%1...\n\nConnected to server.\n"
                                                   "Logging on as %2.\n")
                                        .arg(server.Port)
                                        .arg(nick)));
  QVERIFY(z.ServerPane().contains(QStringLiteral("Welcome to the Zibbet test server")));
  QCOMPARE(z.W.windowTitle(), QStringLiteral("127.0.0.1 (%1)").arg(nick));

  // Add >> asks to join; the channel appears once the server says we are in.
  QTest::keyClicks(z.Find<QLineEdit>("txtNewChan"), QStringLiteral("#zt"));
  QTest::mouseClick(z.Find<QPushButton>("cmdAdd"), Qt::LeftButton);
  QVERIFY(WaitUntil([&] { return z.Items("lstChannels") == QStringList{"#zt"}; }, 5000));

  IrcTestClient other;
  QVERIFY(other.Connect(server.Port, UniqueNick("ot")));
  other.Send(QStringLiteral("JOIN #zt"));
  QVERIFY(!other.WaitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
  other.Send(QStringLiteral("PRIVMSG #zt :hello there goats"));
  const QString said = QStringLiteral("<%1> hello there goats").arg(other.Nick);
  QVERIFY2(WaitUntil([&] { return z.LogPane().contains(said); }, 5000), qPrintable(z.LogPane()));
  QCOMPARE(z.Z.channels().slot(1)->log.allLines(),
           (QStringList{QStringLiteral("* %1 has joined #zt").arg(other.Nick), said}));

  // The roster holds both: us from the names reply, the other from its JOIN.
  const QStringList people = z.Items("lstAllPeople");
  QVERIFY2(people.contains(nick) || people.contains('@' + nick), qPrintable(people.join(' ')));
  QVERIFY2(people.contains(other.Nick), qPrintable(people.join(' ')));
  QCOMPARE(z.Z.channels().slot(1)->people(), people);

  // What the operator types goes to the channel; a slash command as its line.
  auto* cmd = z.Find<QLineEdit>("txtCmd");
  QTest::keyClicks(cmd, QStringLiteral("hello from the meadow"));
  QTest::keyClick(cmd, Qt::Key_Return);
  QVERIFY(!other.WaitFor(QRegularExpression(QStringLiteral("^:%1!\\S+ PRIVMSG #zt :hello from the meadow$").arg(nick)))
               .isEmpty());
  QVERIFY(z.LogPane().endsWith(QStringLiteral("<%1> hello from the meadow").arg(nick)));
  QTest::keyClicks(cmd, QStringLiteral("/me waves"));
  QTest::keyClick(cmd, Qt::Key_Return);
  QVERIFY(!other.WaitFor(QRegularExpression(QStringLiteral("^:%1!\\S+ PRIVMSG #zt :\\x01ACTION waves\\x01$").arg(nick)))
               .isEmpty());
  QCOMPARE(cmd->text(), QString());

  other.Quit();
  server.Stop();
  // A server that goes away is tried again; the channel stays meanwhile.
  QVERIFY2(WaitUntil([&] { return z.ServerPane().contains(QStringLiteral("Reconnecting to 127.0.0.1:")); }, 10000),
           qPrintable(z.ServerPane()));
  QCOMPARE(z.Items("lstChannels"), QStringList{"#zt"});
  // Its log too, what was said before the drop included.
  QVERIFY2(z.Z.channels().slot(1)->log.text().contains(QStringLiteral(" waves")),
           qPrintable(z.Z.channels().slot(1)->log.text()));
  // Disconnect gives up the tries and closes as it always has.
  QTest::mouseClick(z.Find<QPushButton>("cmdDiscon"), Qt::LeftButton);
  QVERIFY2(WaitUntil([&] { return z.ServerPane().contains(QStringLiteral("Disconnected from server.")); }, 10000),
           qPrintable(z.ServerPane()));
  QVERIFY(!z.Z.retryTimer().isActive());
  QVERIFY(z.Items("lstChannels").isEmpty());
  QVERIFY(z.Items("lstAllPeople").isEmpty());
  QCOMPARE(z.LogPane(), QString());
  QCOMPARE(z.Z.channels().count(), 0);
  QVERIFY(z.W.isVisible());
}

void TestClientIrc::closingWhileConnectedEndsWhenTheServerCloses() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  IrcTestClient watcher;
  QVERIFY(watcher.Connect(server.Port, UniqueNick("wa")));
  watcher.Send(QStringLiteral("JOIN #bye"));
  QVERIFY(!watcher.WaitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());

  Zibbet z;
  const QString nick = UniqueNick("zq");
  z.Connect(server.Port, nick);
  QVERIFY(z.Registered());
  QTest::keyClicks(z.Find<QLineEdit>("txtNewChan"), QStringLiteral("#bye"));
  QTest::mouseClick(z.Find<QPushButton>("cmdAdd"), Qt::LeftButton);
  QVERIFY(!watcher.WaitFor(QRegularExpression(QStringLiteral("^:%1!.* JOIN :?#bye$").arg(nick))).isEmpty());

  QSignalSpy ended(&z.W, &MainWindow::programEnded);
  QVERIFY(!z.W.close());
  QVERIFY(z.W.isVisible());
  // The others see our quit line; the server then closes and we end.
  QVERIFY(
      !watcher.WaitFor(QRegularExpression(QStringLiteral("^:%1!.* QUIT :.*Beware the goats!").arg(nick))).isEmpty());
  QVERIFY(WaitUntil([&] { return ended.count() == 1; }, 10000));
  QVERIFY(!z.W.isVisible());
  QVERIFY(!z.ServerPane().contains(QStringLiteral("Disconnected from server.")));
  watcher.Quit();
}

void TestClientIrc::pingIsAnswered() {
  NgircdServer server;
  NgircdServer::Options o;
  // A PING after one idle second (ngircd looks every few seconds), and a drop
  // when its PONG is two seconds late.
  o.PingTimeout = 1;
  o.PongTimeout = 2;
  QVERIFY2(server.Start(o), qPrintable(server.Error));
  Zibbet z;
  int pings = 0;
  QObject::connect(&z.Tcp, &Connection::DataArrived, &z.W,
                   [&pings](const QByteArray& data) { pings += int(data.count("PING ")); });
  z.Connect(server.Port, UniqueNick("zp"));
  QVERIFY(z.Registered());
  // The server pings again only once the last PING was answered; an
  // unanswered one would have ended the connection instead.
  QVERIFY2(WaitUntil([&] { return pings >= 2; }, 30000), qPrintable(z.ServerPane()));
  QCOMPARE(z.Tcp.State(), int(Connection::StateConnected));
  QVERIFY(!z.ServerPane().contains(QStringLiteral("Disconnected from server.")));
}

void TestClientIrc::tlsWithTheTestAuthority() {
  NgircdServer server;
  NgircdServer::Options o;
  o.Tls = true;
  QVERIFY2(server.Start(o), qPrintable(server.Error));
  Zibbet z;
  const QList<QSslCertificate> ca = QSslCertificate::fromPath(server.CaCertPath);
  QCOMPARE(ca.size(), 1);
  z.Tcp.AddCaCertificates(ca);
  z.Connect(server.TlsPort, UniqueNick("zs"), true);
  QVERIFY2(z.Registered(), qPrintable(z.ServerPane()));
  QVERIFY(z.Z.session().login().tls);
  QCOMPARE(z.Tcp.State(), int(Connection::StateConnected));

  QTest::keyClicks(z.Find<QLineEdit>("txtNewChan"), QStringLiteral("#sealed"));
  QTest::mouseClick(z.Find<QPushButton>("cmdAdd"), Qt::LeftButton);
  QVERIFY(WaitUntil([&] { return z.Items("lstChannels") == QStringList{"#sealed"}; }, 5000));
}

void TestClientIrc::tlsUntrustedIsRefused() {
  NgircdServer server;
  NgircdServer::Options o;
  o.Tls = true;
  QVERIFY2(server.Start(o), qPrintable(server.Error));
  Zibbet z;
  z.Connect(server.TlsPort, UniqueNick("zu"), true);
  QVERIFY2(WaitUntil([&] { return z.ServerPane().contains(QStringLiteral("certificate")); }, 10000),
           qPrintable(z.ServerPane()));
  QVERIFY(!z.ServerPane().contains(QStringLiteral("Connected to server.")));
  QVERIFY(WaitUntil([&] { return z.Tcp.State() == Connection::StateClosed; }, 5000));
  // The refusal is told once, and nothing after it claims another failure.
  QCoreApplication::processEvents();
  QCOMPARE(z.ServerPane().count(QStringLiteral("TLS certificate refused")), 1);
  QCOMPARE(z.ServerPane().count(QStringLiteral("Connection failed")), 1);
  QVERIFY(!z.ServerPane().contains(QStringLiteral("Disconnected from server.")));

  // Nothing is left half-open: the next attempt can be made at once.
  QTest::mouseClick(z.Find<QPushButton>("cmdConnect"), Qt::LeftButton);
  QVERIFY(z.W.connectDialog());
}

QTEST_MAIN(TestClientIrc)
#include "tst_client_irc.moc"
