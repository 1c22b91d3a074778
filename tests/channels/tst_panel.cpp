#include "channels/Panel.h"
#include "core/AppState.h"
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

void TwoChannels(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.S.Nick = "Zibbet";
  w.Receive({":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b"});
  w.ClearRecords();
}

}  // namespace

void TestPanel::percentage_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("percent");  // starts at 100
  QTest::newRow("plain") << "50" << 50;
  QTest::newRow("no number reads as 0") << "abc" << 0;
  QTest::newRow("empty reads as 0") << "" << 0;
  QTest::newRow("half to even, down") << "12.5" << 12;
  QTest::newRow("half to even, up") << "13.5" << 14;
  QTest::newRow("above 100 kept") << "150" << 150;
  QTest::newRow("negative kept") << "-5" << -5;
  QTest::newRow("leading blank skipped") << " 100" << 100;
  QTest::newRow("trailing text ignored") << "7 percent" << 7;
  QTest::newRow("exponent") << "1e3" << 1000;
  QTest::newRow("16-bit top") << "32767" << 32767;
  QTest::newRow("16-bit bottom") << "-32768" << -32768;
  QTest::newRow("too big: click ignored") << "99999" << 100;
  QTest::newRow("too small: click ignored") << "-32769" << 100;
  QTest::newRow("overflowing exponent: click ignored") << "1e999" << 100;
}

void TestPanel::percentage() {
  QFETCH(QString, text);
  World w;
  TwoChannels(w);
  cmdChange_Click(w.C, text);
  QTEST(w.S.Slot(2)->Percent, "percent");
  QCOMPARE(w.S.Slot(1)->Percent, 100);
}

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
  w.S.Slot(2)->Percent = percent;
  UpdateChan(w.C);
  QTEST(w.Ui.PercentText, "shown");
}

void TestPanel::unchangedPercentReadsBack() {
  World w;
  TwoChannels(w);
  for (int percent : {100, 0, -5, 37}) {
    w.S.Slot(2)->Percent = percent;
    UpdateChan(w.C);
    cmdChange_Click(w.C, w.Ui.PercentText);
    QCOMPARE(w.S.Slot(2)->Percent, percent);
  }
}

void TestPanel::selectingShowsTheWholeSlot() {
  World w;
  TwoChannels(w);
  w.Receive({":srv 353 Zibbet = #a :ann @bob", ":bob!b@h PART #a", ":ann!a@h PRIVMSG #a :hi"});
  ChanRec& a = *w.S.Slot(1);
  a.Listen = 0;
  a.Participate = 1;
  a.Percent = 25;
  a.AI = 2;
  lstChannels_Click(w.C, 0);
  QCOMPARE(w.S.CurChan, 1);
  QCOMPARE(w.Ui.Listen, 0);
  QCOMPARE(w.Ui.Participate, 1);
  QCOMPARE(w.Ui.PercentText, QString(" 25"));
  QCOMPARE(w.Ui.AiSelection, 1);
  QCOMPARE(w.Ui.LogText, QString("<ann> hi\r\n"));
  QCOMPARE(w.Ui.People, (QStringList{"ann", "@bob"}));  // bob left, but the roster keeps him
  // Showing a slot leaves it as it was.
  QCOMPARE(a.Listen, 0);
  QCOMPARE(a.AI, 2);
}

void TestPanel::boxesAndAiChoiceStayWithTheirChannel() {
  World w;
  TwoChannels(w);
  chkListen_Click(w.C, 0);
  chkPart_Click(w.C, 1);
  cmbAI_Click(w.C, 0);
  const ChanRec& a = *w.S.Slot(1);
  const ChanRec& b = *w.S.Slot(2);
  QCOMPARE(b.Listen, 0);
  QCOMPARE(b.Participate, 1);
  QCOMPARE(b.AI, 1);
  QCOMPARE(a.Listen, 1);
  QCOMPARE(a.Participate, 0);
  QCOMPARE(a.AI, 1);
  lstChannels_Click(w.C, 0);
  cmbAI_Click(w.C, 1);
  QCOMPARE(a.AI, 2);
  QCOMPARE(b.AI, 1);
}

void TestPanel::clicksWithoutASlotAreIgnored() {
  World w;  // as started: CurChan 1, no slot
  w.Ui.PercentText = "kept";
  UpdateChan(w.C);
  lstChannels_Click(w.C, 0);
  chkListen_Click(w.C, 1);
  chkPart_Click(w.C, 1);
  cmbAI_Click(w.C, 0);
  cmdChange_Click(w.C, "50");
  QCOMPARE(w.S.CurChan, 1);
  QVERIFY(w.S.Chans.empty());
  QCOMPARE(w.Ui.PercentText, QString("kept"));
}

void TestPanel::clicksPastTheListsAreIgnored() {
  World w;
  TwoChannels(w);
  lstChannels_Click(w.C, 5);
  lstChannels_Click(w.C, -1);
  QCOMPARE(w.S.CurChan, 2);
  cmbAI_Click(w.C, 2);
  cmbAI_Click(w.C, -1);
  QCOMPARE(w.S.Slot(2)->AI, 2);
}

void TestPanel::addSendsTheJoinAsTyped_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("sent");
  QTest::newRow("as typed, no # added") << "chat"
                                        << "JOIN chat\r\n";
  QTest::newRow("list and key, blanks kept") << " #a,#b key "
                                             << "JOIN  #a,#b key \r\n";
  QTest::newRow("empty") << ""
                         << "JOIN \r\n";
  QTest::newRow("a pasted line break starts no line") << "#a\r\nQUIT :bye"
                                                      << "JOIN #aQUIT :bye\r\n";
}

void TestPanel::addSendsTheJoinAsTyped() {
  QFETCH(QString, text);
  World w;
  TwoChannels(w);
  cmdAdd_Click(w.C, text);
  QCOMPARE(w.Tcp.Sends.size(), 1);
  QTEST(w.SendTexts().value(0), "sent");
  QCOMPARE(w.S.ChanCount, 2);  // the slot waits for the server's echo
}

void TestPanel::addWhileNotConnectedSaysSo() {
  World w;
  cmdAdd_Click(w.C, "#a");
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(w.Ui.ServerText, QString("Not connected to a server; nothing was sent.\r\n"));
}

QTEST_GUILESS_MAIN(TestPanel)
#include "tst_panel.moc"
