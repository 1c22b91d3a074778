// Joining a channel again after a KICK of us, where the channel asks for it:
// once, after a short wait, with its key; never again when the server
// refuses or the channel kicks us again soon.
#include "support/Fakes.h"

#include <QRegularExpression>
#include <QTest>

class TestAutoRejoin : public QObject {
  Q_OBJECT

 private slots:
  void offByDefault();
  void rejoinsOnceAfterTheWait();
  void refusedRejoinIsNotTriedAgain_data();
  void refusedRejoinIsNotTriedAgain();
  void kickedAgainSoonAfterIsLeftAlone();
  void closedLinkEndsTheWait();
};

namespace {

// Registered as Goat in #c, whose rejoin option is as given; the wait is a
// few milliseconds and the clock the test's.
struct Kickable {
  explicit Kickable(bool rejoin) {
    ConnectFields f{"irc.example.net", "6667", "Goat", "Billy Goat", "billy", "meadow", false};
    if (W.Z.connectToServer(f)) qFatal("connect refused");
    W.Tcp.RaiseConnected();
    W.Receive({":srv 001 Goat :Welcome", ":Goat!g@h JOIN :#c"});
    Rejoin().setDelay(5);
    Rejoin().setClock([this] { return Now; });
    if (rejoin) W.Z.console().enter("/set #c rejoin on");
    W.ClearRecords();
  }
  AutoRejoin& Rejoin() { return W.Z.findNetwork(W.Z.networkNames().first())->rejoin; }
  QStringList Joins() const { return W.SendTexts().filter(QRegularExpression("^JOIN ")); }
  void Kick() { W.Receive({":op!o@h KICK #c Goat :out"}); }
  // Long enough for any wait to have ended: the timers of the event loop
  // run until none of the rejoin's is left.
  void Settle() {
    QTRY_VERIFY(!Rejoin().pending("#c"));
    QCoreApplication::processEvents();
  }

  World W;
  qint64 Now = 1000;
};

}  // namespace

void TestAutoRejoin::offByDefault() {
  Kickable k(false);
  k.Kick();
  QVERIFY(!k.Rejoin().pending("#c"));
  k.Settle();
  QCOMPARE(k.Joins(), QStringList());
  QCOMPARE(k.W.Ui.ServerText, QString("You were kicked from #c by op: out\r\n"));
}

void TestAutoRejoin::rejoinsOnceAfterTheWait() {
  Kickable k(true);
  k.W.Z.settings().setJoinKey("#c", "sesame");
  k.Kick();
  QVERIFY(k.W.Ui.ServerText.endsWith("You were kicked from #c by op: out\r\nRejoining #c in 1 s.\r\n"));
  // Not at once: the wait comes first.
  QCOMPARE(k.Joins(), QStringList());
  QVERIFY(k.Rejoin().pending("#c"));
  QTRY_COMPARE(k.Joins(), QStringList{"JOIN #c sesame\r\n"});
  k.W.Receive({":Goat!g@h JOIN :#c"});
  QVERIFY(k.W.Table.isChannelSlot(k.W.Table.find("#c")));
  k.Settle();
  QCOMPARE(k.Joins().size(), 1);
}

void TestAutoRejoin::refusedRejoinIsNotTriedAgain_data() {
  QTest::addColumn<QString>("refusal");
  QTest::newRow("banned") << ":srv 474 Goat #c :Cannot join channel (+b)";
  QTest::newRow("full") << ":srv 471 Goat #c :Cannot join channel (+l)";
  QTest::newRow("invite only") << ":srv 473 Goat #c :Cannot join channel (+i)";
  QTest::newRow("a key") << ":srv 475 Goat #C :Cannot join channel (+k)";
  QTest::newRow("registered nicks only") << ":srv 477 Goat #c :You need a registered nick";
}

void TestAutoRejoin::refusedRejoinIsNotTriedAgain() {
  QFETCH(QString, refusal);
  Kickable k(true);
  k.Kick();
  QTRY_COMPARE(k.Joins(), QStringList{"JOIN #c\r\n"});
  k.W.Ui.ServerText.clear();
  k.W.Receive({refusal});
  QVERIFY2(k.W.Ui.ServerText.endsWith("Rejoining #c was refused; it is not tried again.\r\n"),
           qPrintable(k.W.Ui.ServerText));
  QVERIFY(!k.Rejoin().pending("#c"));
  k.Settle();
  QCOMPARE(k.Joins().size(), 1);
  // A refusal of a channel we did not rejoin says nothing of rejoining.
  k.W.Ui.ServerText.clear();
  k.W.Receive({":srv 474 Goat #other :Cannot join channel (+b)"});
  QVERIFY(!k.W.Ui.ServerText.contains("Rejoining"));
}

void TestAutoRejoin::kickedAgainSoonAfterIsLeftAlone() {
  Kickable k(true);
  k.Kick();
  QTRY_COMPARE(k.Joins().size(), 1);
  k.W.Receive({":Goat!g@h JOIN :#c"});
  // Out again within the minute: a ban script, or another bot.
  k.Now += AutoRejoin::KickedAgainMs - 1;
  k.W.Ui.ServerText.clear();
  k.Kick();
  QVERIFY(
      k.W.Ui.ServerText.endsWith("Kicked from #c again soon after rejoining it: it is not rejoined this time.\r\n"));
  k.Settle();
  QCOMPARE(k.Joins().size(), 1);
  // Joined by hand later and kicked long after: rejoined as before.
  k.W.Receive({":Goat!g@h JOIN :#c"});
  k.Now += 10 * AutoRejoin::KickedAgainMs;
  k.Kick();
  QTRY_COMPARE(k.Joins().size(), 2);
}

void TestAutoRejoin::closedLinkEndsTheWait() {
  Kickable k(true);
  k.Rejoin().setDelay(60000);
  k.Kick();
  QVERIFY(k.Rejoin().pending("#c"));
  k.W.Tcp.RaiseClosed();
  QVERIFY(!k.Rejoin().pending("#c"));
  QCOMPARE(k.Joins(), QStringList());
}

QTEST_GUILESS_MAIN(TestAutoRejoin)
#include "tst_autorejoin.moc"
