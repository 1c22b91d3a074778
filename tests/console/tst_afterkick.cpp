/*
 * Puts a World of fakes through a server KICK and checks the server pane, the sends and the slot
 * that still answers to the channel's name. A kick of our own nick leaves the slot current but
 * takes the name from it, so lines meant for the current channel are refused until a JOIN brings
 * the name back. InChannels has to run before the KICK is received, and ClearRecords then drops
 * the traces of the setup, so the comparisons see only the step under test.
 */
#include "ai/Chain.h"
#include "support/Fakes.h"

#include <QTest>

// A KICK of us, as the server pane shows it, and the channel it leaves
// behind: shown still, but nothing typed goes there. Our nick is Zibbot.
class TestAfterKick : public QObject {
  Q_OBJECT

 private slots:
  void kickLine_data();
  void kickLine();
  void typedAfterAKickIsRefused_data();
  void typedAfterAKickIsRefused();
  void rejoinTakesTypedLinesAgain();
};

namespace {

// Leaves #a in slot 1 and #c in slot 2, the current one. The nick is set before the JOIN, whose
// prefix carries it, so that the line is taken as our own.
void InChannels(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Zibbot");
  w.Table.slot(w.Table.createSlot(QString()))->name = "#a";
  w.Receive({":Zibbot!z@h JOIN #c"});
  w.Table.slot(2)->listening = false;  // no chain to keep, so no recovery line either
  w.ClearRecords();
}

}  // namespace

void TestAfterKick::kickLine_data() {
  QTest::addColumn<QString>("kick");
  QTest::addColumn<QString>("server");
  QTest::addColumn<int>("slotOfC");
  // An expected slot of 0 means find has nothing for #c any more. Rows where somebody else is
  // kicked expect 2, the slot untouched.
  QTest::newRow("with a reason") << ":Op!o@h KICK #c Zibbot :spamming, again"
                                 << "You were kicked from #c by Op: spamming, again\r\n"
                                 << 0;
  QTest::newRow("without a reason") << ":Op!o@h KICK #c Zibbot"
                                    << "You were kicked from #c by Op\r\n"
                                    << 0;
  // The slot is named #c and still loses its name, so channel names match across letter case while
  // the pane repeats the server's #C.
  QTest::newRow("channel name as the server spells it") << ":Op!o@h KICK #C Zibbot :out"
                                                        << "You were kicked from #C by Op: out\r\n"
                                                        << 0;
  QTest::newRow("someone else kicked") << ":Op!o@h KICK #c bob :out"
                                       << "" << 2;
  // Nicks are compared exactly, unlike channel names: zibbot is not Zibbot.
  QTest::newRow("another letter case is someone else") << ":Op!o@h KICK #c zibbot :out"
                                                       << "" << 2;
}

void TestAfterKick::kickLine() {
  QFETCH(QString, kick);
  World w;
  InChannels(w);
  w.Receive({kick});
  QTEST(w.Ui.ServerText, "server");
  QTEST(w.Table.find("#c"), "slotOfC");
}

void TestAfterKick::typedAfterAKickIsRefused_data() {
  QTest::addColumn<QString>("typed");
  QTest::newRow("plain line") << "am I still here?";
  QTest::newRow("action") << "/me waves";
  QTest::newRow("topic of the current channel") << "/topic hello";
  QTest::newRow("mode of the current channel") << "/mode +m";
  QTest::newRow("generated sentence") << "/say hello";
}

void TestAfterKick::typedAfterAKickIsRefused() {
  QFETCH(QString, typed);
  World w;
  InChannels(w);
  w.Receive({":Op!o@h KICK #c Zibbot :bye"});
  QCOMPARE(w.Table.currentSlot(), 2);  // still shown
  // Words to say, so /say would have something to send.
  w.Table.slot(2)->chain.addLink("hello", "world");
  w.ClearRecords();
  w.Ui.LogText.clear();

  w.Z.console().enter(typed);
  QVERIFY2(w.Tcp.Sends.isEmpty(), qPrintable(w.SendTexts().join('|')));
  // The refusal is the whole pane text, and the checks after it make sure the line was not logged
  // in either slot.
  QCOMPARE(w.Ui.ServerText, Console::notInChannelText() + "\r\n");
  QCOMPARE(w.Table.slot(2)->log.lineCount(), 0);
  QCOMPARE(w.Table.slot(1)->log.lineCount(), 0);
  QCOMPARE(w.Ui.LogText, QString());
}

void TestAfterKick::rejoinTakesTypedLinesAgain() {
  World w;
  InChannels(w);
  w.Receive({":Op!o@h KICK #c Zibbot :bye", ":Zibbot!z@h JOIN #c"});
  w.ClearRecords();
  w.Z.console().enter("back");
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #c :back\r\n"});
  // An exact list, so the log must hold nothing but the new line after the rejoin.
  QCOMPARE(w.Table.current()->log.allLines(), QStringList{"<Zibbot> back"});
}

QTEST_GUILESS_MAIN(TestAfterKick)
#include "tst_afterkick.moc"
