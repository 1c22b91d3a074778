#include "ai/Chain.h"
#include "support/Fakes.h"

#include <QTest>

// Rosters and slots as the server's JOIN, PART and names lines drive them.
// Our nick is Zibbet.
class TestRoster : public QObject {
  Q_OBJECT

 private slots:
  void ownJoinCreatesAndShowsTheSlot();
  void ownJoinOfAKnownChannelChangesNothing();
  void joinInAnotherCaseIsAMember();
  void namesSplitting_data();
  void namesSplitting();
  void namesAppendWithoutDeduplication();
  void emptyEntriesNeverBecomePlaceholders_data();
  void emptyEntriesNeverBecomePlaceholders();
  void linesForUnknownChannelsAreDropped();
  void memberJoinShownAndHidden();
  void memberPart_data();
  void memberPart();
  void memberPartOfAHiddenChannel();
  void partOfTheLastSlotGivesItsNumberOutAgain();
  void twoTrailingPartsKeepTheListsInStep();
  void rejoinAfterPartTakesANewSlot();
};

namespace {

void Connected(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Zibbet");
}

QString Join(const QString& chan, const QString& nick = "Zibbet") { return ":" + nick + "!u@h JOIN :" + chan; }
QString Part(const QString& chan, const QString& nick = "Zibbet") { return ":" + nick + "!u@h PART " + chan; }
QString Names(const QString& chan, const QString& names) { return ":srv 353 Zibbet = " + chan + " :" + names; }

}  // namespace

void TestRoster::ownJoinCreatesAndShowsTheSlot() {
  World w;
  Connected(w);
  w.Ui.LogText = "old text\r\n";
  w.Receive({Join("#Chat")});
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Table.currentSlot(), 1);
  const Channel& c = *w.Table.slot(1);
  QCOMPARE(c.name, QString("#Chat"));
  QCOMPARE(c.listening, true);
  QCOMPARE(c.participating, false);
  QCOMPARE(c.percent, 100);
  QCOMPARE(c.aiSource, 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#Chat"});
  QCOMPARE(w.Ui.Ai, QStringList{"#Chat"});
  QCOMPARE(w.Ui.Listen, 1);
  QCOMPARE(w.Ui.Participate, 0);
  QCOMPARE(w.Ui.PercentText, QString(" 100"));
  QCOMPARE(w.Ui.AiSelection, 0);
  QVERIFY(w.Ui.LogText.isEmpty());
  QVERIFY(w.Ui.People.isEmpty());

  w.Receive({Join("#two")});
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(w.Ui.AiSelection, 1);
}

void TestRoster::ownJoinOfAKnownChannelChangesNothing() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b")});
  w.Table.slot(1)->listening = false;
  w.Ui.PercentText = "shown";
  w.Receive({Join("#A")});
  QCOMPARE(w.Table.count(), 2);
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(w.Table.slot(1)->listening, false);
  QCOMPARE(w.Ui.Channels, (QStringList{"#a", "#b"}));
  QCOMPARE(w.Ui.PercentText, QString("shown"));  // no refresh either
}

void TestRoster::joinInAnotherCaseIsAMember() {
  World w;
  Connected(w);
  w.Receive({Join("#a", "zibbet")});
  QCOMPARE(w.Table.count(), 0);
  QVERIFY(w.Ui.Channels.isEmpty());
}

void TestRoster::namesSplitting_data() {
  QTest::addColumn<QString>("names");
  QTest::addColumn<QStringList>("entries");
  QTest::newRow("marks stay on the entries") << "@op +voice plain" << QStringList{"@op", "+voice", "plain"};
  QTest::newRow("blank at the end adds nothing") << "@op +voice plain " << QStringList{"@op", "+voice", "plain"};
  QTest::newRow("two blanks give no empty entry") << "ann  bob" << QStringList{"ann", "bob"};
  QTest::newRow("blank at the start gives no empty entry") << " ann" << QStringList{"ann"};
  QTest::newRow("blanks at the end give no empty entry") << "ann  " << QStringList{"ann"};
  QTest::newRow("blanks only") << "   " << QStringList{};
  QTest::newRow("one name") << "ann" << QStringList{"ann"};
}

void TestRoster::namesSplitting() {
  QFETCH(QString, names);
  QFETCH(QStringList, entries);
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#A", names)});
  QCOMPARE(w.Table.slot(1)->people, entries);
  QCOMPARE(w.Ui.People, entries);
}

void TestRoster::namesAppendWithoutDeduplication() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "ann bob"), Names("#a", "ann")});
  w.Table.namesReply(1, QString());  // an empty names text gives no entry
  QCOMPARE(w.Table.slot(1)->people, (QStringList{"ann", "bob", "ann"}));
  QCOMPARE(w.Ui.People, (QStringList{"ann", "bob", "ann"}));
}

void TestRoster::emptyEntriesNeverBecomePlaceholders_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("two blanks in a names reply") << QStringList{Names("#a", "cid  bob")};
  QTest::newRow("blank at the end of a names reply") << QStringList{Names("#a", "cid bob ")};
  QTest::newRow("names reply of blanks") << QStringList{Names("#a", "  ")};
  QTest::newRow("lone operator mark") << QStringList{Names("#a", "@ cid")};
  QTest::newRow("join without a nick") << QStringList{":!u@h JOIN :#a"};
}

void TestRoster::emptyEntriesNeverBecomePlaceholders() {
  QFETCH(QStringList, lines);
  World w;
  Connected(w);
  w.Receive(QStringList{Join("#a"), Names("#a", "ann")} + lines + QStringList{":ann!a@h PRIVMSG #a :hi, there ann"});
  const Channel& chan = *w.Table.slot(1);
  QVERIFY(!chan.people.contains(QString()));
  QVERIFY(!w.Ui.People.contains(QString()));
  QStringList words;
  for (qint32 pos = 1; pos <= chan.chain.wordCount(); ++pos) words.append(chan.chain.wordAt(pos).toString());
  // The real member still becomes the placeholder; the empty run after the
  // comma stays empty rather than turning "hi," into "hi$n".
  QCOMPARE(words, (QStringList{".", "hi", "there", "$n"}));
}

void TestRoster::linesForUnknownChannelsAreDropped() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#b", "x y"), Join("#b", "bob"), Part("#b", "bob"), Part("#b")});
  QCOMPARE(w.Table.count(), 1);
  QVERIFY(w.Table.slot(1)->people.isEmpty());
  QVERIFY(w.Ui.People.isEmpty());
}

void TestRoster::memberJoinShownAndHidden() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b"), Join("#a", "ann"), Join("#B", "bob")});
  QCOMPARE(w.Table.slot(1)->people, QStringList{"ann"});
  QCOMPARE(w.Table.slot(2)->people, QStringList{"bob"});
  QCOMPARE(w.Ui.People, QStringList{"bob"});  // #b is shown
  w.Table.select(0);
  QCOMPARE(w.Ui.People, QStringList{"ann"});
}

void TestRoster::memberPart_data() {
  QTest::addColumn<QString>("leaver");
  QTest::addColumn<QStringList>("listed");
  QTest::newRow("bare and @ entries go, the voiced one stays, also when moved up")
      << "bob" << QStringList{"+bob", "bobby", "ann"};
  QTest::newRow("last entry") << "ann" << QStringList{"@bob", "bob", "+bob", "bobby", "@bob"};
  QTest::newRow("letter case matters") << "BOB" << QStringList{"@bob", "bob", "+bob", "bobby", "@bob", "ann"};
}

void TestRoster::memberPart() {
  QFETCH(QString, leaver);
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "@bob bob +bob bobby @bob ann"), Part("#a", leaver)});
  QTEST(w.Ui.People, "listed");
  QCOMPARE(w.Table.slot(1)->people, (QStringList{"@bob", "bob", "+bob", "bobby", "@bob", "ann"}));
}

void TestRoster::memberPartOfAHiddenChannel() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "ann bob"), Join("#b"), Names("#b", "cid"), Part("#a", "bob")});
  QCOMPARE(w.Ui.People, QStringList{"cid"});
  w.Table.select(0);
  QCOMPARE(w.Ui.People, (QStringList{"ann", "bob"}));
  // Parting the shown channel takes the member off the list, not the roster.
  w.Receive({Part("#a", "bob")});
  QCOMPARE(w.Ui.People, QStringList{"ann"});
  w.Table.select(0);
  QCOMPARE(w.Ui.People, (QStringList{"ann", "bob"}));
}

void TestRoster::partOfTheLastSlotGivesItsNumberOutAgain() {
  World w;
  Connected(w);
  w.Receive({Join("#1"), Join("#2"), Join("#3"), Names("#3", "ann"), ":ann!a@h PRIVMSG #3 :hello"});
  w.Receive({Part("#2")});
  QCOMPARE(w.Table.count(), 3);
  QCOMPARE(w.Table.find("#2"), 0);
  w.Receive({Part("#3")});
  QCOMPARE(w.Table.count(), 2);
  QCOMPARE(w.Table.currentSlot(), 3);  // our PART moves nothing
  QCOMPARE(w.Ui.Channels.size(), 3);

  w.Receive({Join("#4")});
  QCOMPARE(w.Table.find("#4"), 3);
  const Channel& fresh = *w.Table.slot(3);
  QVERIFY(fresh.people.isEmpty());
  QCOMPARE(fresh.log.lineCount(), 0);
  // Position p is slot p + 1 in both lists.
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#2", "#4"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#1", "#2", "#4"}));
  QCOMPARE(w.Ui.AiSelection, 2);
}

void TestRoster::twoTrailingPartsKeepTheListsInStep() {
  World w;
  Connected(w);
  w.Receive({Join("#1"), Join("#2"), Join("#3"), Part("#3"), Part("#2")});
  QCOMPARE(w.Table.count(), 1);
  w.Receive({Join("#new")});
  QCOMPARE(w.Table.find("#new"), 2);
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#new"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#1", "#new"}));
  QCOMPARE(w.Table.heldCount(), 2);
  w.Table.select(0);
  w.Table.select(1);
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(w.Table.current()->name, QString("#new"));
}

void TestRoster::rejoinAfterPartTakesANewSlot() {
  World w;
  Connected(w);
  w.Receive({Join("#1"), Join("#2"), Part("#1"), Join("#1")});
  QCOMPARE(w.Table.count(), 3);
  QCOMPARE(w.Table.find("#1"), 3);
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#2", "#1"}));
}

QTEST_GUILESS_MAIN(TestRoster)
#include "tst_roster.moc"
