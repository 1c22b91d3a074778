// The built program run as a person would run it on a server without a
// display: zibbet --headless against a real ngircd, a second client talking
// to it, its standard output read as it comes, and SIGTERM to end it.
#include "ai/ChainFormat.h"
#include "support/Ngircd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestHeadlessProcess : public QObject {
  Q_OBJECT

 private slots:
  void exitStatuses_data();
  void exitStatuses();
  void talksLearnsAnswersAndQuits();
  void journalStampsItsOwnLines();
  void quitWhileATryWaits_data();
  void quitWhileATryWaits();
};

namespace {

// No display of any kind, and the user's folders out of reach.
QProcessEnvironment NoDisplay(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
    env.remove(QString::fromLatin1(name));
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_DATA_HOME", home + "/data");
  return env;
}

// The program, its standard output kept as it arrives.
struct Zibbet {
  QProcess Process;
  QString Out;

  void Start(const QStringList& args, const QString& home, QProcessEnvironment env = {}) {
    if (env.isEmpty()) env = NoDisplay(home);
    Process.setProcessEnvironment(env);
    QObject::connect(&Process, &QProcess::readyReadStandardOutput,
                     [this] { Out += QString::fromUtf8(Process.readAllStandardOutput()); });
    Process.start(QStringLiteral(ZIBBET_PROGRAM), args);
  }
  bool Shows(const QRegularExpression& re, int timeoutMs = 10000) {
    return WaitUntil([&] { return re.match(Out).hasMatch(); }, timeoutMs);
  }
  void Type(const QByteArray& line) { Process.write(line + '\n'); }
  ~Zibbet() {
    if (Process.state() != QProcess::NotRunning) {
      Process.kill();
      Process.waitForFinished(5000);
    }
  }
};

}  // namespace

void TestHeadlessProcess::exitStatuses_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  // What the one line of output (stdout for 0, stderr otherwise) starts with.
  QTest::addColumn<QString>("starts");

  QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: zibbet [options]";
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "zibbet " ZIBBET_VERSION "\n";
  QTest::newRow("--help with --headless") << QStringList{"--headless", "-h"} << 0 << "Usage: zibbet";
  QTest::newRow("unknown option") << QStringList{"--headless", "--frobnicate"} << 2
                                  << "zibbet: Unknown option 'frobnicate'.\n";
  QTest::newRow("bad port") << QStringList{"--headless", "--port", "0"} << 2
                            << "zibbet: --port: '0' is no port from 1 to 65535\n";
  QTest::newRow("window without a display names --headless") << QStringList{} << 1 << "zibbet: ";
}

void TestHeadlessProcess::exitStatuses() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, starts);
  QTemporaryDir home;
  QProcess p;
  p.setProcessEnvironment(NoDisplay(home.path()));
  p.start(QStringLiteral(ZIBBET_PROGRAM), args);
  QVERIFY(p.waitForFinished(10000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QCOMPARE(p.exitCode(), status);
  const QString out = QString::fromUtf8(status == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
  QVERIFY2(out.startsWith(starts), qPrintable(out));
  if (status != 0) {
    QCOMPARE(out.count('\n'), 1);
    QVERIFY2(status != 1 || out.contains("zibbet --headless"), qPrintable(out));
  }
}

void TestHeadlessProcess::talksLearnsAnswersAndQuits() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  QTemporaryDir home;
  QVERIFY(home.isValid());
  const QString dataDir = home.filePath("bot");
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString nick = "zibHl" + pid;
  const QString channel = "#hl" + pid;

  IrcTestClient bob;
  QVERIFY(bob.Connect(server.Port, "bob" + pid));
  bob.Send("JOIN " + channel);
  QVERIFY(!bob.WaitFor(QRegularExpression(" 366 ")).isEmpty());

  Zibbet z;
  z.Start({"--headless", "--data-dir", dataDir, "--server", "127.0.0.1", "--port", QString::number(server.Port),
           "--nick", nick, "--join", channel, "--participate", channel, "--percent", "100"},
          home.path());
  const QString at = QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
  const QRegularExpression::PatternOption lines = QRegularExpression::MultilineOption;
  // Lines show while the program runs: each is flushed as it is written.
  QVERIFY2(z.Shows(QRegularExpression(at + "Connecting to 127\\.0\\.0\\.1:\\d+\\.\\.\\.$", lines)), qPrintable(z.Out));
  const QString who = "^:" + QRegularExpression::escape(nick) + "!\\S+ ";
  QVERIFY2(!bob.WaitFor(QRegularExpression(who + "JOIN :?" + QRegularExpression::escape(channel)), 10000).isEmpty(),
           qPrintable(z.Out));
  QVERIFY2(z.Shows(QRegularExpression(at + "End of Message of the Day$", lines)), qPrintable(z.Out));

  // Taught, it answers at 100 %; what was said shows with the channel's name.
  bob.Send("PRIVMSG " + channel + " :goats eat green grass.");
  QVERIFY2(
      !bob.WaitFor(QRegularExpression(who + "PRIVMSG " + QRegularExpression::escape(channel) + " :"), 10000).isEmpty(),
      qPrintable(z.Out));
  QVERIFY2(z.Shows(QRegularExpression(
               at + QRegularExpression::escape(channel + " <" + bob.Nick) + "> goats eat green grass\\.$", lines)),
           qPrintable(z.Out));

  // Standard input is the command line: a plain line and a command.
  z.Type("/channel " + channel.toUtf8());
  z.Type("hello from the terminal");
  QVERIFY(!bob.WaitFor(QRegularExpression(who + "PRIVMSG " + QRegularExpression::escape(channel) +
                                          " :hello from the terminal$"))
               .isEmpty());
  z.Type("/msg " + bob.Nick.toUtf8() + " \x1b[2Jpsst");
  QVERIFY(!bob.WaitFor(QRegularExpression(who + "PRIVMSG " + bob.Nick + " :")).isEmpty());
  bob.Send("PRIVMSG " + nick + " :\x1b]0;title\x07 hi");
  // In the query with bob, named as a channel's lines are.
  QVERIFY2(z.Shows(QRegularExpression(at + bob.Nick + " <" + bob.Nick + "> \\^\\[\\]0;title\\^G hi$", lines)),
           qPrintable(z.Out));
  QVERIFY(!z.Out.contains(QChar(0x1b)));

  // SIGTERM: the quit line, the chain kept, exit status 0.
  QVERIFY(::kill(pid_t(z.Process.processId()), SIGTERM) == 0);
  QVERIFY2(!bob.WaitFor(QRegularExpression(who + "QUIT :.*Beware the goats!"), 10000).isEmpty(),
           qPrintable(bob.Lines.join('\n')));
  // It may be over already: waiting for the quit line ran the event loop.
  QVERIFY(z.Process.state() == QProcess::NotRunning || z.Process.waitForFinished(15000));
  QCOMPARE(z.Process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(z.Process.exitCode(), 0);

  // Everything it wrote is under the folder it was given.
  QVERIFY(QFile::exists(dataDir + "/zibbet.ini"));
  QVERIFY(!QDir(home.filePath("config")).exists());
  bool found = false;
  QDirIterator files(dataDir, {"*.zbt"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile f(files.next());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const std::optional<ChainFile> chain = parseChainFile(f.readAll());
    QVERIFY(chain);
    if (chain->chain.find(u"goats") != 0 && chain->chain.find(u"grass") != 0) found = true;
  }
  QVERIFY2(found, "no chain file under the data folder holds what was taught");

  // A second run with no server options connects and joins as the first one
  // was told: the options were remembered.
  Zibbet again;
  again.Start({"--headless", "--data-dir", dataDir}, home.path());
  QVERIFY2(!bob.WaitFor(QRegularExpression(who + "JOIN :?" + QRegularExpression::escape(channel)), 10000).isEmpty(),
           qPrintable(again.Out));
  // SIGINT as Ctrl+C sends it.
  QVERIFY(::kill(pid_t(again.Process.processId()), SIGINT) == 0);
  QVERIFY(again.Process.waitForFinished(15000));
  QCOMPARE(again.Process.exitCode(), 0);
  bob.Quit();
}

// Under journald the journal stamps each line; ours would only repeat it.
void TestHeadlessProcess::journalStampsItsOwnLines() {
  QTemporaryDir home;
  QTcpServer closed;
  QVERIFY(closed.listen(QHostAddress::LocalHost));
  const QString port = QString::number(closed.serverPort());
  closed.close();
  QProcessEnvironment env = NoDisplay(home.path());
  env.insert("JOURNAL_STREAM", "8:12345");
  Zibbet z;
  z.Start({"--headless", "--server", "127.0.0.1", "--port", port, "--nick", "zibJournal"}, home.path(), env);
  const QRegularExpression connecting("^Connecting to 127\\.0\\.0\\.1:" + port + "\\.\\.\\.$",
                                      QRegularExpression::MultilineOption);
  QVERIFY2(z.Shows(connecting), qPrintable(z.Out));
  QVERIFY2(!z.Out.contains(QRegularExpression("^\\[\\d\\d:", QRegularExpression::MultilineOption)), qPrintable(z.Out));
}

void TestHeadlessProcess::quitWhileATryWaits_data() {
  QTest::addColumn<bool>("dropped");  // connected first, then the server went
  QTest::addColumn<QString>("how");   // "TERM" or a line typed on standard input
  QTest::newRow("nobody listens, SIGTERM") << false << "TERM";
  QTest::newRow("nobody listens, /quit") << false << "/quit";
  QTest::newRow("nobody listens, /quit with words") << false << "/QUIT gone fishing";
  QTest::newRow("server gone, SIGTERM") << true << "TERM";
  QTest::newRow("server gone, /quit") << true << "/quit";
}

void TestHeadlessProcess::quitWhileATryWaits() {
  QFETCH(bool, dropped);
  QFETCH(QString, how);
  QTemporaryDir home;
  QVERIFY(home.isValid());
  // A server that takes the connection and goes, or a port nobody listens
  // on: either way the next try is some seconds off.
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  const quint16 port = server.serverPort();
  if (!dropped) server.close();
  Zibbet z;
  z.Start({"--headless", "--data-dir", home.filePath("bot"), "--server", "127.0.0.1", "--port", QString::number(port),
           "--nick", "zibRetry"},
          home.path());
  if (dropped) {
    QVERIFY(WaitUntil([&] { return server.hasPendingConnections(); }, 10000));
    QTcpSocket* link = server.nextPendingConnection();
    server.close();
    QVERIFY2(z.Shows(QRegularExpression("Connected to server\\.")), qPrintable(z.Out));
    link->abort();
  }
  QVERIFY2(z.Shows(QRegularExpression("Reconnecting to 127\\.0\\.0\\.1:\\d+ in \\d+ s \\(attempt 1\\)")),
           qPrintable(z.Out));
  if (how == "TERM")
    QVERIFY(::kill(pid_t(z.Process.processId()), SIGTERM) == 0);
  else
    z.Type(how.toUtf8());
  // Promptly: the next try was ten seconds or more away.
  QVERIFY2(z.Process.waitForFinished(3000), qPrintable(z.Out));
  QCOMPARE(z.Process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(z.Process.exitCode(), 0);
  // Ended, not tried again first.
  z.Out += QString::fromUtf8(z.Process.readAllStandardOutput());
  QVERIFY2(z.Out.count("Connecting to ") == 1, qPrintable(z.Out));
}

QTEST_GUILESS_MAIN(TestHeadlessProcess)
#include "tst_headless_process.moc"
