/*
 * Checks the channel table and the text panes on real AppState, ChanRec and LineLog objects. Slots
 * are numbered from 1, and FindChan returns 0 when no slot matches. Tests that need just the table
 * build a bare AppState, while those for the pane writers use a World, whose fake Ui records what
 * would be shown. Each test builds its own objects, so their order doesn't matter.
 */
#include "core/Panes.h"
#include "support/Fakes.h"

#include <QTest>

class TestAppState : public QObject {
  Q_OBJECT

 private slots:
  void findChan_data();
  void findChan();
  void emptyingSlots();
  void reusedSlotStartsEmpty();
  void nickRunsFollowTheRoster();
  void chanLogFollowsTheShownSlot();
  void paneWriters();
  void logKeepsTheMostRecentLines();
};

// On a fresh state the names land in slots 1, 2 and so on, which is what lets the tests refer to
// slots by number.
static void AddSlots(AppState& s, const QStringList& names) {
  for (const QString& n : names) s.Slot(NewSlot(s))->Name = n;
}

void TestAppState::findChan_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("wanted");
  QTest::addColumn<int>("slot");
  QTest::newRow("letter case ignored") << QStringList{"#x", "#chat"} << "#Chat" << 2;
  // IRC servers often treat {} as the lower case of []. The lookup doesn't, so these count as two
  // different channels.
  QTest::newRow("no IRC equivalence of brackets") << QStringList{"#a{b}"} << "#a[b]" << 0;
  QTest::newRow("lower slot wins") << QStringList{"#A", "#a"} << "#a" << 1;
  QTest::newRow("empty name never finds an emptied slot") << QStringList{"#a", "", "#b"} << "" << 0;
  QTest::newRow("empty name without emptied slot") << QStringList{"#a"} << "" << 0;
  QTest::newRow("non-ASCII letters lower-cased") << QStringList{"#ÄRGER"} << "#ärger" << 1;
  QTest::newRow("no table") << QStringList{} << "#a" << 0;
}

void TestAppState::findChan() {
  QFETCH(QStringList, names);
  QFETCH(QString, wanted);
  AppState s;
  AddSlots(s, names);
  QTEST(FindChan(s, wanted), "slot");
}

void TestAppState::emptyingSlots() {
  AppState s;
  AddSlots(s, {"#1", "#2", "#3"});
  // Emptying a slot in the middle leaves the count alone, so "#3" keeps its number. Emptying the
  // last one lowers the count by one, to 2, even though slot 2 is empty as well.
  EmptySlot(s, 2);
  QCOMPARE(s.ChanCount, 3);
  QCOMPARE(FindChan(s, "#2"), 0);
  EmptySlot(s, 3);
  QCOMPARE(s.ChanCount, 2);
  QCOMPARE(FindChan(s, ""), 0);
  // The emptied last slot is still there to be shown until a slot replaces it.
  QVERIFY(s.Slot(3) != nullptr);
}

void TestAppState::reusedSlotStartsEmpty() {
  AppState s;
  AddSlots(s, {"#1", "#2"});
  // Each field checked at the end is filled first, so a value left over from the old channel would
  // show up in the reused slot.
  ChanRec* old = s.Slot(2);
  old->AddPerson("bob");
  old->Log.Append("<bob> hi");
  old->Chain.append("hi");
  old->Listen = 1;
  EmptySlot(s, 2);

  const int slot = NewSlot(s);
  QCOMPARE(slot, 2);
  // The table still has two entries: the new channel took over the emptied one and no third was
  // added.
  QCOMPARE(s.Chans.size(), size_t(2));
  const ChanRec* fresh = s.Slot(2);
  QVERIFY(fresh->Name.isEmpty());
  QCOMPARE(fresh->PeopleCount(), 0);
  QVERIFY(fresh->NickRuns.isEmpty());
  QCOMPARE(fresh->Log.LineCount(), 0);
  QCOMPARE(fresh->Chain.wordCount(), 0);
  QCOMPARE(fresh->Listen, 0);
}

void TestAppState::nickRunsFollowTheRoster() {
  ChanRec c;
  c.AddPerson("@Bob");
  c.AddPerson("+carol");
  c.AddPerson("dave");
  c.AddPerson("");
  c.AddPerson("@");
  // NickRuns holds the names in lower case and without the leading @ or +, while People keeps each
  // entry as it was given.
  QVERIFY(c.NickRuns.contains("bob"));
  QVERIFY(c.NickRuns.contains("carol"));
  QVERIFY(c.NickRuns.contains("dave"));
  // An empty entry is no member, and a lone mark leaves no empty run behind:
  // an empty run would match between any two separators.
  QVERIFY(!c.NickRuns.contains(""));
  QVERIFY(!c.NickRuns.contains("Bob"));
  QCOMPARE(c.People, (QStringList{"@Bob", "+carol", "dave", "@"}));
}

void TestAppState::chanLogFollowsTheShownSlot() {
  World w;
  AddSlots(w.S, {"#a", "#b"});
  w.S.CurChan = 1;
  // Slot 2 isn't the shown one, so the line goes to its own log and the pane stays untouched.
  AddChanLog(w.C, 2, "<bob> elsewhere");
  QCOMPARE(w.Ui.LogText, QString());
  QCOMPARE(w.S.Slot(2)->Log.Text(), QStringLiteral("<bob> elsewhere\r\n"));
  AddChanLog(w.C, 1, "<bob> here");
  QCOMPARE(w.Ui.LogText, w.S.Slot(1)->Log.Text());
  // A number that names no slot is ignored.
  AddChanLog(w.C, 7, "lost");
  AddChanLog(w.C, 0, "lost");
  QCOMPARE(w.Ui.LogText, QStringLiteral("<bob> here\r\n"));
}

void TestAppState::paneWriters() {
  World w;
  AddServerText(w.C, "");
  AddServerText(w.C, "notice\r\n");
  // A line end is added even to text that already has one. The empty text gives the first "\r\n",
  // and "notice\r\n" ends up with two.
  QCOMPARE(w.Ui.ServerText, QStringLiteral("\r\nnotice\r\n\r\n"));

  AddSlots(w.S, {"#a"});
  AddChanLog(w.C, 1, "x\r\n");
  QCOMPARE(w.S.Slot(1)->Log.AllLines(), (QStringList{"x", ""}));
  QCOMPARE(w.Ui.LogText, QStringLiteral("x\r\n\r\n"));
}

void TestAppState::logKeepsTheMostRecentLines() {
  LineLog log(3);
  for (int i = 1; i <= 5; ++i) log.Append(QString::number(i));
  QCOMPARE(log.AllLines(), (QStringList{"3", "4", "5"}));
  log.Append("6\r\n7");
  // The limit counts lines, not calls: "6\r\n7" adds two, which pushes out 3 and 4.
  QCOMPARE(log.AllLines(), (QStringList{"5", "6", "7"}));
  QCOMPARE(LineLog().AllLines(), QStringList());
}

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
