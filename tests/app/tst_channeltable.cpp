#include "support/Fakes.h"

#include <QTest>

Q_DECLARE_METATYPE(CaseMapping)

// The slot table on its own, and how its logs and the server pane reach the
// panes.
class TestChannelTable : public QObject {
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
  void aiFollowsTheChainNotTheNumber();
};

static void AddSlots(ChannelTable& t, const QStringList& names, bool latin1 = false) {
  for (const QString& n : names) {
    Channel& c = *t.slot(t.createSlot(n));
    c.name = n;
    c.nameLatin1 = latin1;
  }
}

void TestChannelTable::findChan_data() {
  QTest::addColumn<QStringList>("names");
  // The slots' names, and the one looked for, came in lines read as
  // ISO-8859-1.
  QTest::addColumn<bool>("namesLatin1");
  QTest::addColumn<QString>("wanted");
  QTest::addColumn<bool>("wantedLatin1");
  QTest::addColumn<int>("slot");
  QTest::addColumn<CaseMapping>("mapping");
  const CaseMapping rfc = CaseMapping::Rfc1459;
  QTest::newRow("letter case ignored") << QStringList{"#x", "#chat"} << false << "#Chat" << false << 2 << rfc;
  // Names compare as the server folds them (rfc1459 unless it says ascii).
  QTest::newRow("brackets are capitals under rfc1459") << QStringList{"#a{b}"} << false << "#a[b]" << false << 1 << rfc;
  QTest::newRow("brackets are not letters under ascii")
      << QStringList{"#a{b}"} << false << "#a[b]" << false << 0 << CaseMapping::Ascii;
  QTest::newRow("lower slot wins") << QStringList{"#A", "#a"} << false << "#a" << false << 1 << rfc;
  QTest::newRow("empty name never finds an emptied slot")
      << QStringList{"#a", "", "#b"} << false << "" << false << 0 << rfc;
  QTest::newRow("empty name without emptied slot") << QStringList{"#a"} << false << "" << false << 0 << rfc;
  // Servers fold A to Z; other letters' case makes another channel.
  QTest::newRow("non-ASCII letters keep their case") << QStringList{"#ÄRGER"} << false << "#ärger" << false << 0 << rfc;
  QTest::newRow("ASCII letters fold beside others") << QStringList{"#ÄRGER"} << false << "#Ärger" << false << 1 << rfc;
  QTest::newRow("Kelvin sign is no k") << QStringList{"#kat"} << false << QString("#") + QChar(0x212a) + "at" << false
                                       << 0 << rfc;
  QTest::newRow("Latin-1 name is another channel") << QStringList{"#café"} << false << "#café" << true << 0 << rfc;
  QTest::newRow("Latin-1 slot found by Latin-1") << QStringList{"#CAFé"} << true << "#café" << true << 1 << rfc;
  // A line read as ISO-8859-1 for a byte elsewhere in it.
  QTest::newRow("UTF-8 bytes read as Latin-1") << QStringList{"#café"} << false << "#cafÃ©" << true << 1 << rfc;
  QTest::newRow("ASCII name read as Latin-1") << QStringList{"#chat"} << false << "#Chat" << true << 1 << rfc;
  QTest::newRow("no table") << QStringList{} << false << "#a" << false << 0 << rfc;
}

void TestChannelTable::findChan() {
  QFETCH(QStringList, names);
  QFETCH(bool, namesLatin1);
  QFETCH(QString, wanted);
  QFETCH(bool, wantedLatin1);
  QFETCH(CaseMapping, mapping);
  ChannelTable s;
  s.setCaseMapping(mapping);
  AddSlots(s, names, namesLatin1);
  QTEST(s.find(wanted, wantedLatin1), "slot");
}

void TestChannelTable::emptyingSlots() {
  ChannelTable s;
  AddSlots(s, {"#1", "#2", "#3"});
  s.emptySlot(2);
  // Emptying a slot in the middle leaves the count alone, so #3 keeps its number 3.
  QCOMPARE(s.count(), 3);
  QCOMPARE(s.find("#2"), 0);
  s.emptySlot(3);
  // Emptying the last slot lowers the count by that one slot. Slot 2 is empty as well but still
  // counts, giving 2 and not 1.
  QCOMPARE(s.count(), 2);
  QCOMPARE(s.find(""), 0);
  // The emptied last slot is still there to be shown until a slot replaces it.
  QVERIFY(s.slot(3) != nullptr);
}

void TestChannelTable::reusedSlotStartsEmpty() {
  ChannelTable s;
  AddSlots(s, {"#1", "#2"});
  // Fills each part of the channel that a reused slot could carry over. The pointer is not used
  // after createSlot, which replaces the channel.
  Channel* old = s.slot(2);
  old->addPerson("bob");
  old->log.append("<bob> hi");
  old->chain.append("hi");
  old->listening = true;
  s.emptySlot(2);

  const int slot = s.createSlot(QString());
  QCOMPARE(slot, 2);
  QCOMPARE(s.heldCount(), 2);
  const Channel* fresh = s.slot(2);
  QVERIFY(fresh->name.isEmpty());
  QCOMPARE(fresh->people().size(), 0);
  QVERIFY(fresh->nickRuns.isEmpty());
  QCOMPARE(fresh->log.lineCount(), 0);
  QCOMPARE(fresh->chain.wordCount(), 0);
  QCOMPARE(fresh->listening, false);
}

void TestChannelTable::nickRunsFollowTheRoster() {
  Channel c;
  c.addPerson("@Bob");
  c.addPerson("+carol");
  c.addPerson("dave");
  c.addPerson("");
  c.addPerson("@");
  // The runs hold nicks in lower case and without their mark, while people() keeps the entries as
  // they were given.
  QVERIFY(c.nickRuns.contains("bob"));
  QVERIFY(c.nickRuns.contains("carol"));
  QVERIFY(c.nickRuns.contains("dave"));
  // An empty entry is no member, nor is a lone mark, which leaves no empty
  // run behind either:
  // an empty run would match between any two separators.
  QVERIFY(!c.nickRuns.contains(""));
  QVERIFY(!c.nickRuns.contains("Bob"));
  QCOMPARE(c.people(), (QStringList{"@Bob", "+carol", "dave"}));
}

void TestChannelTable::chanLogFollowsTheShownSlot() {
  World w;
  AddSlots(w.Table, {"#a", "#b"});
  // select takes a list row, counted from 0, so this shows slot 1.
  w.Table.select(0);
  w.Table.appendLog(2, "<bob> elsewhere");
  QCOMPARE(w.Ui.LogText, QString());
  QCOMPARE(w.Table.slot(2)->log.text(), QStringLiteral("<bob> elsewhere\r\n"));
  w.Table.appendLog(1, "<bob> here");
  QCOMPARE(w.Ui.LogText, w.Table.slot(1)->log.text());
  // A number that names no slot is ignored.
  w.Table.appendLog(7, "lost");
  // 0 is what find returns for an unknown channel, so its result can be passed on without a check.
  w.Table.appendLog(0, "lost");
  QCOMPARE(w.Ui.LogText, QStringLiteral("<bob> here\r\n"));
}

void TestChannelTable::paneWriters() {
  World w;
  w.Z.serverPane().add("");
  // The pane adds its own line end even to text that has one, so an empty line follows "notice".
  w.Z.serverPane().add("notice\r\n");
  QCOMPARE(w.Ui.ServerText, QStringLiteral("\r\nnotice\r\n\r\n"));

  AddSlots(w.Table, {"#a"});
  w.Table.appendLog(1, "x\r\n");
  QCOMPARE(w.Table.slot(1)->log.allLines(), (QStringList{"x", ""}));
  QCOMPARE(w.Ui.LogText, QStringLiteral("x\r\n\r\n"));
}

void TestChannelTable::logKeepsTheMostRecentLines() {
  LineLog log(3);
  for (int i = 1; i <= 5; ++i) log.append(QString::number(i));
  QCOMPARE(log.allLines(), (QStringList{"3", "4", "5"}));
  log.append("6\r\n7");
  // The text is split at CR LF and counts as two lines, so "3" and "4" both drop out of a log
  // limited to three.
  QCOMPARE(log.allLines(), (QStringList{"5", "6", "7"}));
  // A log without lines gives an empty list, not a list with one empty line.
  QCOMPARE(LineLog().allLines(), QStringList());
}

// The chain that answers is named, not numbered: a number given out again
// to another channel does not hand that channel's chain over.
void TestChannelTable::aiFollowsTheChainNotTheNumber() {
  ChannelTable t;
  for (const char* name : {"#a", "#b", "#c"}) t.ownJoin(QLatin1String(name));
  QVERIFY(t.setOption(1, "ai", "#C"));
  QCOMPARE(t.aiSlot(1), 3);
  t.ownPart(3);
  t.ownJoin("#d");
  QCOMPARE(t.find("#d"), 3);
  QCOMPARE(t.aiSlot(1), 0);
  QCOMPARE(t.option(1, "ai"), QString(""));
  // Back again under another number: it answers again.
  t.ownJoin("#c");
  QCOMPARE(t.aiSlot(1), 4);
  QCOMPARE(t.option(1, "ai"), QString("#c"));
}

QTEST_GUILESS_MAIN(TestChannelTable)
#include "tst_channeltable.moc"
