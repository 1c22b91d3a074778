#include "ai/Random.h"
#include "app/App.h"
#include "irc/SendQueue.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"
#include "support/Ngircd.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// On a real ngircd: what one run of the program joined and set is what the
// next run, a new program on the same folders and settings file, connects
// with, joins and applies.
class TestRememberedIrc : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseTemporaryDataFolder(); }
  void nextRunJoinsTheSameChannelsWithTheirOptions();
};

namespace {

QString Tag() { return QString::number(QCoreApplication::applicationPid() % 100000); }

// One run of the program on a real socket, its settings and data under dir.
struct Run {
  explicit Run(const QString& dir) : Z(Queue, Rng, Files, DataFolders::under(dir)) {
    Queue.SetNotify([this](const QString& text) { Z.serverPane().add(text); });
  }

  // Connect pressed with f; true once registered (the message of the day,
  // or the word that there is none, follows the welcome).
  bool Connect(const ConnectFields& f) {
    if (Z.connectToServer(f)) return false;
    return WaitUntil(
        [this] { return Ui.ServerText.contains(QLatin1String("message of the day"), Qt::CaseInsensitive); }, 10000);
  }
  bool Joined(const QString& channel) {
    return WaitUntil([&] { return Z.channels().find(channel) != 0; }, 10000);
  }
  Channel& Slot(const QString& channel) { return *Z.channels().slot(Z.channels().find(channel)); }
  // Closes as the window would: the quit line, then the server's close.
  bool Quit() {
    if (Z.requestQuit()) return true;
    return WaitUntil([this] { return Z.ended(); }, 10000);
  }

  TcpConnection Tcp;
  SendQueue Queue{Tcp};
  ClockRandom Rng;
  FakeFileChooser Files;
  App Z;
  PaneRecorder Ui{Z};
};

}  // namespace

void TestRememberedIrc::nextRunJoinsTheSameChannelsWithTheirOptions() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  QTemporaryDir dir;
  const QString nick = "zr" + Tag();
  {
    Run first(dir.path());
    ConnectFields f{"127.0.0.1", QString::number(server.Port), nick, "Zibbet Chainy", "ploven", "localhost", false};
    QVERIFY2(first.Connect(f), qPrintable(first.Ui.ServerText));
    first.Z.joinChannel("#one,#Two");
    QVERIFY(first.Joined("#one"));
    QVERIFY(first.Joined("#two"));
    ChannelTable& t = first.Z.channels();
    t.select(t.find("#one") - 1);
    t.setParticipating(true);
    t.applyPercent("30");
    t.chooseAi(t.find("#two") - 1);
    t.select(t.find("#two") - 1);
    t.setListening(false);
    QVERIFY(first.Quit());
  }

  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, "pr" + Tag()));
  peer.Send("JOIN #one");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());

  Run next(dir.path());
  const ConnectFields remembered = next.Z.rememberedFields();
  QCOMPARE(remembered.server, QString("127.0.0.1"));
  QCOMPARE(remembered.port, QString::number(server.Port));
  QCOMPARE(remembered.nick, nick);
  QVERIFY2(next.Connect(remembered), qPrintable(next.Ui.ServerText));
  // Joined without being asked, as the server saw it.
  QVERIFY(next.Joined("#one"));
  QVERIFY(next.Joined("#two"));
  QVERIFY(!peer.WaitFor(QRegularExpression("^:" + nick + "!\\S+ JOIN :?#one$")).isEmpty());
  const Channel& one = next.Slot("#one");
  QVERIFY(one.listening);
  QVERIFY(one.participating);
  QCOMPARE(one.percent, 30);
  QCOMPARE(next.Z.channels().aiSlot(one), next.Z.channels().find("#two"));
  const Channel& two = next.Slot("#two");
  QVERIFY(!two.listening);
  QVERIFY(!two.participating);
  QCOMPARE(next.Z.channels().aiSlot(two), next.Z.channels().find("#two"));
  // Still there, and the member who came meanwhile is on the roster.
  QTRY_VERIFY_WITH_TIMEOUT(one.people().join(' ').contains("pr" + Tag()), 10000);
  QVERIFY(next.Quit());
  peer.Quit();
}

QTEST_GUILESS_MAIN(TestRememberedIrc)
#include "tst_remembered_irc.moc"
