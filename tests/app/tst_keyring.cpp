#include "app/PasswordStore.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/types.h>
#include <csignal>

// Which store the program picks for the password: the keyring only when a
// secret service owns its name on the session bus, and the answer comes
// quickly whatever the bus is like. A private bus daemon of the test's own
// stands for the desktop's.
class TestKeyring : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void choice_data();
  void choice();

 private:
  QTemporaryDir m_dir;
  QString m_address;
  qint64 m_pid = 0;
};

void TestKeyring::initTestCase() {
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed");
  QFile config(m_dir.filePath("bus.conf"));
  QVERIFY(config.open(QIODevice::WriteOnly));
  // A session bus that listens on a socket in the test's folder alone.
  config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_dir.filePath("bus"))
                   .toUtf8());
  config.close();
  QProcess bus;
  bus.setProgram(daemon);
  bus.setArguments({"--config-file=" + config.fileName(), "--nofork", "--nopidfile"});
  QVERIFY(bus.startDetached(&m_pid));
  m_address = "unix:path=" + m_dir.filePath("bus");
  QTRY_VERIFY(QFile::exists(m_dir.filePath("bus")));
}

void TestKeyring::cleanupTestCase() {
  if (m_pid > 0) ::kill(pid_t(m_pid), SIGTERM);
}

void TestKeyring::choice_data() {
  QTest::addColumn<QString>("address");  // "bus": the test's bus
  QTest::addColumn<bool>("secretService");
  QTest::addColumn<bool>("keyring");
  QTest::newRow("no session bus") << "" << false << false;
  QTest::newRow("a bus address where nothing listens") << "unix:path=/nonexistent/zibbet-bus" << false << false;
  QTest::newRow("a bus without a secret service") << "bus" << false << false;
  QTest::newRow("a bus with a secret service") << "bus" << true << true;
}

void TestKeyring::choice() {
  QFETCH(QString, address);
  QFETCH(bool, secretService);
  if (address == "bus") address = m_address;
  const QString serviceConnection = "test-secret-service";
  if (secretService) {
    QDBusConnection service = QDBusConnection::connectToBus(m_address, serviceConnection);
    QVERIFY(service.isConnected());
    QVERIFY(service.registerService("org.freedesktop.secrets"));
  }
  if (address.isEmpty())
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());

  QElapsedTimer clock;
  clock.start();
  const bool running = keyringRunning();
  const std::unique_ptr<PasswordStore> store = PasswordStore::open(DataFolders::under(m_dir.path()));
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (secretService) QDBusConnection::disconnectFromBus(serviceConnection);

  QFETCH(bool, keyring);
  QCOMPARE(running, keyring);
  QCOMPARE(store->kind(), keyring ? PasswordStore::Kind::Keyring : PasswordStore::Kind::File);
  QVERIFY(store->where().contains(keyring ? "keyring" : "sasl-password"));
  // The question never holds up the program for long.
  QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
