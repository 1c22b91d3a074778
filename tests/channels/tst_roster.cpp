#include "ai/Chain.h"
#include "channels/Panel.h"
#include "channels/Roster.h"
#include "core/AppState.h"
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
  w.S.Nick = "Zibbet";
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
  QCOMPARE(w.S.ChanCount, 1);
  QCOMPARE(w.S.CurChan, 1);
  const ChanRec& c = *w.S.Slot(1);
  QCOMPARE(c.Name, QString("#Chat"));
  QCOMPARE(c.Listen, 1);
  QCOMPARE(c.Participate, 0);
  QCOMPARE(c.Percent, 100);
  QCOMPARE(c.AI, 1);
  QCOMPARE(w.Ui.Channels, QStringList{"#Chat"});
  QCOMPARE(w.Ui.Ai, QStringList{"#Chat"});
  QCOMPARE(w.Ui.Listen, 1);
  QCOMPARE(w.Ui.Participate, 0);
  QCOMPARE(w.Ui.PercentText, QString(" 100"));
  QCOMPARE(w.Ui.AiSelection, 0);
  QVERIFY(w.Ui.LogText.isEmpty());
  QVERIFY(w.Ui.People.isEmpty());

  w.Receive({Join("#two")});
  QCOMPARE(w.S.CurChan, 2);
  QCOMPARE(w.Ui.AiSelection, 1);
}

void TestRoster::ownJoinOfAKnownChannelChangesNothing() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b")});
  w.S.Slot(1)->Listen = 0;
  w.Ui.PercentText = "shown";
  w.Receive({Join("#A")});
  QCOMPARE(w.S.ChanCount, 2);
  QCOMPARE(w.S.CurChan, 2);
  QCOMPARE(w.S.Slot(1)->Listen, 0);
  QCOMPARE(w.Ui.Channels, (QStringList{"#a", "#b"}));
  QCOMPARE(w.Ui.PercentText, QString("shown"));  // no refresh either
}

void TestRoster::joinInAnotherCaseIsAMember() {
  World w;
  Connected(w);
  w.Receive({Join("#a", "zibbet")});
  QCOMPARE(w.S.ChanCount, 0);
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
  QCOMPARE(w.S.Slot(1)->People, entries);
  QCOMPARE(w.Ui.People, entries);
}

void TestRoster::namesAppendWithoutDeduplication() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "ann bob"), Names("#a", "ann")});
  NamesReply(w.C, 1, QString());  // an empty names text gives no entry
  QCOMPARE(w.S.Slot(1)->People, (QStringList{"ann", "bob", "ann"}));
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
  const ChanRec& chan = *w.S.Slot(1);
  QVERIFY(!chan.People.contains(QString()));
  QVERIFY(!w.Ui.People.contains(QString()));
  QStringList words;
  for (qint32 pos = 1; pos <= chan.Chain.wordCount(); ++pos) words.append(chan.Chain.wordAt(pos));
  // The real member still becomes the placeholder; the empty run after the
  // comma stays empty rather than turning "hi," into "hi$n".
  QCOMPARE(words, (QStringList{".", "hi", "there", "$n"}));
}

void TestRoster::linesForUnknownChannelsAreDropped() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#b", "x y"), Join("#b", "bob"), Part("#b", "bob"), Part("#b")});
  QCOMPARE(w.S.ChanCount, 1);
  QVERIFY(w.S.Slot(1)->People.isEmpty());
  QVERIFY(w.Ui.People.isEmpty());
}

void TestRoster::memberJoinShownAndHidden() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b"), Join("#a", "ann"), Join("#B", "bob")});
  QCOMPARE(w.S.Slot(1)->People, QStringList{"ann"});
  QCOMPARE(w.S.Slot(2)->People, QStringList{"bob"});
  QCOMPARE(w.Ui.People, QStringList{"bob"});  // #b is shown
  lstChannels_Click(w.C, 0);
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
  QCOMPARE(w.S.Slot(1)->People, (QStringList{"@bob", "bob", "+bob", "bobby", "@bob", "ann"}));
}

void TestRoster::memberPartOfAHiddenChannel() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "ann bob"), Join("#b"), Names("#b", "cid"), Part("#a", "bob")});
  QCOMPARE(w.Ui.People, QStringList{"cid"});
  lstChannels_Click(w.C, 0);
  QCOMPARE(w.Ui.People, (QStringList{"ann", "bob"}));
  // Parting the shown channel takes the member off the list, not the roster.
  w.Receive({Part("#a", "bob")});
  QCOMPARE(w.Ui.People, QStringList{"ann"});
  lstChannels_Click(w.C, 0);
  QCOMPARE(w.Ui.People, (QStringList{"ann", "bob"}));
}

void TestRoster::partOfTheLastSlotGivesItsNumberOutAgain() {
  World w;
  Connected(w);
  w.Receive({Join("#1"), Join("#2"), Join("#3"), Names("#3", "ann"), ":ann!a@h PRIVMSG #3 :hello"});
  w.Receive({Part("#2")});
  QCOMPARE(w.S.ChanCount, 3);
  QCOMPARE(FindChan(w.S, "#2"), 0);
  w.Receive({Part("#3")});
  QCOMPARE(w.S.ChanCount, 2);
  QCOMPARE(w.S.CurChan, 3);  // our PART moves nothing
  QCOMPARE(w.Ui.Channels.size(), 3);

  w.Receive({Join("#4")});
  QCOMPARE(FindChan(w.S, "#4"), 3);
  const ChanRec& fresh = *w.S.Slot(3);
  QVERIFY(fresh.People.isEmpty());
  QCOMPARE(fresh.Log.LineCount(), 0);
  // Position p is slot p + 1 in both lists.
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#2", "#4"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#1", "#2", "#4"}));
  QCOMPARE(w.Ui.AiSelection, 2);
}

void TestRoster::twoTrailingPartsKeepTheListsInStep() {
  World w;
  Connected(w);
  w.Receive({Join("#1"), Join("#2"), Join("#3"), Part("#3"), Part("#2")});
  QCOMPARE(w.S.ChanCount, 1);
  w.Receive({Join("#new")});
  QCOMPARE(FindChan(w.S, "#new"), 2);
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#new"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#1", "#new"}));
  QCOMPARE(w.S.Chans.size(), size_t(2));
  lstChannels_Click(w.C, 0);
  lstChannels_Click(w.C, 1);
  QCOMPARE(w.S.CurChan, 2);
  QCOMPARE(w.S.Current()->Name, QString("#new"));
}

void TestRoster::rejoinAfterPartTakesANewSlot() {
  World w;
  Connected(w);
  w.Receive({Join("#1"), Join("#2"), Part("#1"), Join("#1")});
  QCOMPARE(w.S.ChanCount, 3);
  QCOMPARE(FindChan(w.S, "#1"), 3);
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#2", "#1"}));
}

QTEST_GUILESS_MAIN(TestRoster)
#include "tst_roster.moc"
