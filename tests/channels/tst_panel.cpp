/*
 * Drives the channel panel's handlers directly, without a window, and compares the fake window's
 * fields with the slots of the channel table. Handlers such as applyPercent and setListening
 * change the current slot, while show and select copy a slot out to the window. Positions passed
 * to select and chooseAi count from 0, slots from 1. The last tests cover the add box, whose text
 * goes out as a JOIN and makes no slot by itself.
 */
#include "support/Fakes.h"

#include <QTest>

// The channel panel's handlers on a program that has joined #a and #b (#b is
// shown), or on one without any channel.
class TestPanel : public QObject {
  Q_OBJECT

 private slots:
  void percentage_data();
  void percentage();
  void percentShownWithItsBlank_data();
  void percentShownWithItsBlank();
  void unchangedPercentReadsBack();
  void selectingShowsTheWholeSlot();
  void boxesAndAiChoiceStayWithTheirChannel();
  void clicksWithoutASlotAreIgnored();
  void clicksPastTheListsAreIgnored();
  void addSendsTheJoinAsTyped_data();
  void addSendsTheJoinAsTyped();
  void addWhileNotConnectedSaysSo();
};

namespace {

// Leaves #b current in slot 2, with #a in slot 1 as the channel that must not change. The send
// records are cleared so that a test can expect exactly one send.
void TwoChannels(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Zibbet");
  w.Receive({":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b"});
  w.ClearRecords();
}

}  // namespace

// The number at the front of the text is read, rounded and stored without clamping to 0..100. What
// does not fit in 16 signed bits is refused.
void TestPanel::percentage_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("percent");  // starts at 100
  QTest::newRow("plain") << "50" << 50;
  QTest::newRow("no number reads as 0") << "abc" << 0;
  QTest::newRow("empty reads as 0") << "" << 0;
  // A half goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where plain rounding up
  // would give 13 and 14.
  QTest::newRow("half to even, down") << "12.5" << 12;
  QTest::newRow("half to even, up") << "13.5" << 14;
  QTest::newRow("above 100 kept") << "150" << 150;
  QTest::newRow("negative kept") << "-5" << -5;
  QTest::newRow("leading blank skipped") << " 100" << 100;
  QTest::newRow("trailing text ignored") << "7 percent" << 7;
  QTest::newRow("exponent") << "1e3" << 1000;
  QTest::newRow("16-bit top") << "32767" << 32767;
  QTest::newRow("16-bit bottom") << "-32768" << -32768;
  // An ignored click leaves the starting value of 100. This differs from text without a number,
  // which does store 0.
  QTest::newRow("too big: click ignored") << "99999" << 100;
  QTest::newRow("too small: click ignored") << "-32769" << 100;
  QTest::newRow("overflowing exponent: click ignored") << "1e999" << 100;
}

void TestPanel::percentage() {
  QFETCH(QString, text);
  World w;
  TwoChannels(w);
  w.Table.applyPercent(text);
  QTEST(w.Table.slot(2)->percent, "percent");
  QCOMPARE(w.Table.slot(1)->percent, 100);
}

// Zero and positive numbers are shown with a blank where a minus sign would stand, so 100 becomes
// " 100" and -5 stays "-5".
void TestPanel::percentShownWithItsBlank_data() {
  QTest::addColumn<int>("percent");
  QTest::addColumn<QString>("shown");
  QTest::newRow("hundred") << 100 << " 100";
  QTest::newRow("zero") << 0 << " 0";
  QTest::newRow("negative without blank") << -5 << "-5";
}

void TestPanel::percentShownWithItsBlank() {
  QFETCH(int, percent);
  World w;
  TwoChannels(w);
  w.Table.slot(2)->percent = percent;
  w.Table.show();
  QTEST(w.Ui.PercentText, "shown");
}

// Applying the percent box untouched must not alter the channel. That rests on two rules agreeing:
// show writes 37 as " 37", and applyPercent skips the blank in front.
void TestPanel::unchangedPercentReadsBack() {
  World w;
  TwoChannels(w);
  for (int percent : {100, 0, -5, 37}) {
    w.Table.slot(2)->percent = percent;
    w.Table.show();
    w.Table.applyPercent(w.Ui.PercentText);
    QCOMPARE(w.Table.slot(2)->percent, percent);
  }
}

void TestPanel::selectingShowsTheWholeSlot() {
  World w;
  TwoChannels(w);
  // #a is hidden while these lines arrive, so its roster and log have to build up unseen and
  // appear complete on selection. The names reply adds no log line.
  w.Receive({":srv 353 Zibbet = #a :ann @bob", ":bob!b@h PART #a", ":ann!a@h PRIVMSG #a :hi"});
  Channel& a = *w.Table.slot(1);
  a.listening = false;
  a.participating = true;
  a.percent = 25;
  // The source is stored as an entry, not as a slot number: entryOf turns slot 2 into one, and
  // aiSlot turns it back.
  a.aiSource = w.Table.entryOf(2);
  w.Table.select(0);
  QCOMPARE(w.Table.currentSlot(), 1);
  QCOMPARE(w.Ui.Listen, 0);
  QCOMPARE(w.Ui.Participate, 1);
  QCOMPARE(w.Ui.PercentText, QString(" 25"));
  QCOMPARE(w.Ui.AiSelection, 1);
  QCOMPARE(w.Ui.LogText, QString("* bob has left #a\r\n<ann> hi\r\n"));
  QCOMPARE(w.Ui.People, QStringList{"ann"});
  // Showing a slot leaves it as it was.
  QCOMPARE(a.listening, false);
  QCOMPARE(w.Table.aiSlot(a), 2);
}

// The setters take no channel and act on the current one, here #b. A channel starts with itself as
// its source, so #a still reports slot 1 after #b was pointed there.
void TestPanel::boxesAndAiChoiceStayWithTheirChannel() {
  World w;
  TwoChannels(w);
  w.Table.setListening(false);
  w.Table.setParticipating(true);
  w.Table.chooseAi(0);
  const Channel& a = *w.Table.slot(1);
  const Channel& b = *w.Table.slot(2);
  QCOMPARE(b.listening, false);
  QCOMPARE(b.participating, true);
  QCOMPARE(w.Table.aiSlot(b), 1);
  QCOMPARE(a.listening, true);
  QCOMPARE(a.participating, false);
  QCOMPARE(w.Table.aiSlot(a), 1);
  w.Table.select(0);
  w.Table.chooseAi(1);
  QCOMPARE(w.Table.aiSlot(a), 2);
  QCOMPARE(w.Table.aiSlot(b), 1);
}

void TestPanel::clicksWithoutASlotAreIgnored() {
  World w;  // as started: CurChan 1, no slot
  // The marker text shows whether show writes to the window when there is no slot behind the
  // current number.
  w.Ui.PercentText = "kept";
  w.Table.show();
  w.Table.select(0);
  w.Table.setListening(true);
  w.Table.setParticipating(true);
  w.Table.chooseAi(0);
  w.Table.applyPercent("50");
  QCOMPARE(w.Table.currentSlot(), 1);
  QVERIFY((w.Table.heldCount() == 0));
  QCOMPARE(w.Ui.PercentText, QString("kept"));
}

void TestPanel::clicksPastTheListsAreIgnored() {
  World w;
  TwoChannels(w);
  w.Table.select(5);
  w.Table.select(-1);
  QCOMPARE(w.Table.currentSlot(), 2);
  // Two entries make 0 and 1 the valid positions, so 2 is the first one past the end. #b keeps its
  // own slot 2 as source.
  w.Table.chooseAi(2);
  w.Table.chooseAi(-1);
  QCOMPARE(w.Table.aiSlot(*w.Table.slot(2)), 2);
}

void TestPanel::addSendsTheJoinAsTyped_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("sent");
  QTest::newRow("as typed, no # added") << "chat"
                                        << "JOIN chat\r\n";
  // Two blanks follow JOIN: the command's own and the one typed in front of #a.
  QTest::newRow("list and key, blanks kept") << " #a,#b key "
                                             << "JOIN  #a,#b key \r\n";
  QTest::newRow("empty") << ""
                         << "JOIN \r\n";
  // CR and LF are taken out of the text, which joins the two pasted lines into one and leaves the
  // final line end as the only one sent.
  QTest::newRow("a pasted line break starts no line") << "#a\r\nQUIT :bye"
                                                      << "JOIN #aQUIT :bye\r\n";
}

void TestPanel::addSendsTheJoinAsTyped() {
  QFETCH(QString, text);
  World w;
  TwoChannels(w);
  w.Z.joinChannel(text);
  QCOMPARE(w.Tcp.Sends.size(), 1);
  QTEST(w.SendTexts().value(0), "sent");
  QCOMPARE(w.Table.count(), 2);  // the slot waits for the server's echo
}

// World starts unconnected, and this test leaves it so. The refusal goes to the server text, and
// nothing reaches the connection.
void TestPanel::addWhileNotConnectedSaysSo() {
  World w;
  w.Z.joinChannel("#a");
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(w.Ui.ServerText, QString("Not connected to a server; nothing was sent.\r\n"));
}

QTEST_GUILESS_MAIN(TestPanel)
#include "tst_panel.moc"
