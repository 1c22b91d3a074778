// A chain learned on a real ngircd is kept without a manual save and
// continues in a new program object on the same folders: learn, disconnect,
// a fresh App connects and joins, and the same chain goes on learning.
#include "LiveZibbet.h"
#include "ai/ChainFormat.h"
#include "support/BigChainFile.h"
#include "support/Ngircd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

class TestBrainKept : public QObject {
  Q_OBJECT

 private slots:
  void chainContinuesInANewProgram();
  void serverIsHeardDuringABigLoad();
};

namespace {

QByteArray ChainOf(LiveZibbet& z, const QString& channel) {
  const int n = z.Table.find(channel);
  return n ? chainFileBytes(channel, z.Table.slot(n)->chain) : QByteArray();
}

}  // namespace

void TestBrainKept::serverIsHeardDuringABigLoad() {
  // ngircd pings a client silent for a second (it looks every few seconds)
  // and drops it when the PONG is two seconds late.
  NgircdServer server;
  NgircdServer::Options o;
  o.PingTimeout = 1;
  o.PongTimeout = 2;
  QVERIFY2(server.Start(o), qPrintable(server.Error));
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString channel = "#Load" + pid;
  QTemporaryDir dir;
  const QString big = dir.filePath("big.zbt");
  // Big enough that a load spans a few of the server's ping rounds;
  // ZIBBET_HEARTBEAT_MB sets it, and a sanitizer build, whose memory would
  // not hold the full one, takes less.
  int megabytes = qEnvironmentVariableIntValue("ZIBBET_HEARTBEAT_MB");
#if defined(__SANITIZE_ADDRESS__)
  if (megabytes <= 0) megabytes = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  if (megabytes <= 0) megabytes = 40;
#endif
#endif
  WriteBigChainFile(big, megabytes > 0 ? megabytes : 500);

  LiveZibbet z;
  QVERIFY2(z.Connect(server.Port, "zibLoad" + pid), qPrintable(z.Ui.ServerText));
  int pingsDuringLoad = 0;
  ChainJobs& jobs = z.Z.chainFiles().jobs();
  QObject::connect(&z.Tcp, &Connection::DataArrived, &z, [&](const QByteArray& data) {
    if (jobs.busy()) pingsDuringLoad += int(data.count("PING "));
  });
  z.Z.joinChannel(channel);
  QVERIFY(WaitUntil([&] { return z.Table.find(channel) != 0; }, 5000));
  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, "peer" + pid));
  peer.Send("JOIN " + channel);
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());

  // The worker waits at its first report until the line below was taken in,
  // so that the load outlasts the line's way in (up to a receive tick)
  // however fast the machine reads the file.
  QSemaphore heard;
  std::atomic<bool> held{false};
  QObject::connect(
      &jobs, &ChainJobs::progressed, &jobs,
      [&](qint64, qint64) {
        if (!held.exchange(true)) heard.tryAcquire(1, 20000);
      },
      Qt::DirectConnection);
  z.Files.Answer = big;
  z.Z.chainFiles().loadChainFile();
  QVERIFY(jobs.busy());
  // Another client's line is taken in while the worker reads.
  peer.Send("PRIVMSG " + channel + " :goats graze meanwhile");
  const int slot = z.Table.find(channel);
  QVERIFY(WaitUntil([&] { return z.Table.slot(slot)->chain.find(QStringLiteral("meanwhile")) != 0; }, 10000));
  QVERIFY(jobs.busy());
  heard.release();
  QVERIFY(WaitUntil([&] { return !jobs.busy(); }, 600000));
  qInfo("server PINGs that came during the load: %d", pingsDuringLoad);
  QVERIFY(z.Table.find("#big") != 0);
  // Every PING was answered in time: the server kept us.
  QVERIFY(z.IsConnected());
  peer.Send("PRIVMSG " + channel + " :still here");
  QVERIFY(WaitUntil([&] { return z.Table.slot(slot)->chain.find(QStringLiteral("still")) != 0; }, 10000));
}

void TestBrainKept::chainContinuesInANewProgram() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString channel = "#Brain" + pid;

  IrcTestClient teacher;
  QVERIFY(teacher.Connect(server.Port, "tea" + pid));
  teacher.Send("JOIN " + channel);
  QVERIFY(!teacher.WaitFor(QRegularExpression(" 366 ")).isEmpty());

  QByteArray learned;
  QString path;
  {
    LiveZibbet z;
    QVERIFY2(z.Connect(server.Port, "zibKeep" + pid), qPrintable(z.Ui.ServerText));
    z.Z.joinChannel(channel);
    QVERIFY(WaitUntil([&] { return z.Table.find(channel) != 0; }, 5000));
    teacher.Send("PRIVMSG " + channel + " :goats eat grass");
    QVERIFY(WaitUntil([&] { return z.Table.slot(1)->chain.find(QStringLiteral("grass")) != 0; }, 5000));
    learned = ChainOf(z, channel);
    path = z.Z.chainFiles().autosavePath(channel);
    QVERIFY(!QFileInfo::exists(path));

    z.Z.disconnectFromServer();
    QVERIFY(WaitUntil([&] { return z.Table.heldCount() == 0; }, 10000));
    z.Z.chainFiles().waitForJobs();
    QVERIFY2(z.Ui.ServerText.contains("The chain of " + channel + " (4 words) was saved to " + path),
             qPrintable(z.Ui.ServerText));
  }
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), learned);

  LiveZibbet again;
  QVERIFY2(again.Connect(server.Port, "zibKeep" + pid), qPrintable(again.Ui.ServerText));
  again.Z.joinChannel(channel);
  QVERIFY(WaitUntil([&] { return again.Table.find(channel) != 0; }, 5000));
  again.Z.chainFiles().waitForJobs();
  QCOMPARE(ChainOf(again, channel), learned);
  QVERIFY2(again.Ui.ServerText.contains("The chain of " + channel + " continues from " + path + " (4 words)."),
           qPrintable(again.Ui.ServerText));

  // It goes on learning from where it was.
  teacher.Send("PRIVMSG " + channel + " :goats sleep");
  QVERIFY(WaitUntil([&] { return again.Table.slot(1)->chain.find(QStringLiteral("sleep")) != 0; }, 5000));
  QCOMPARE(ChainOf(again, channel), QByteArray(channel.toUtf8() + "\n.,2,2,\ngoats,3,5,\neat,4,\ngrass,\nsleep,\n"));
  teacher.Quit();
}

QTEST_GUILESS_MAIN(TestBrainKept)
#include "tst_brainkept.moc"
