/*
 * Feeds raw server lines to a World and checks that three things stay in step: the channel's
 * roster, the people list in the window, and the nick runs that the chain learns as $n. Our own
 * JOIN creates a slot and shows it, and our own PART or KICK empties it. Lines from others change
 * the rosters of channels that have a slot. The later tests follow the slot numbers, which must
 * match the window's lists by position: position p is slot p + 1, even after channels have gone.
 */
#include "ai/Chain.h"
#include "support/Fakes.h"

#include <QTest>

// Rosters and slots as the server's JOIN, PART, KICK, QUIT, NICK and names
// lines drive them.
// Our nick is Zibbet.
class TestRoster : public QObject {
  Q_OBJECT

 private slots:
  void ownJoinCreatesAndShowsTheSlot();
  void ownJoinOfAKnownChannelChangesNothing();
  void joinInAnotherCaseIsAMember();
  void namesSplitting_data();
  void namesSplitting();
  void namesKeepOneEntryPerMember();
  void emptyEntriesNeverBecomePlaceholders_data();
  void emptyEntriesNeverBecomePlaceholders();
  void linesForUnknownChannelsAreDropped();
  void memberJoinShownAndHidden();
  void memberPart_data();
  void memberPart();
  void memberPartOfAHiddenChannel();
  void upkeep_data();
  void upkeep();
  void renameWhileLearningGivesThePlaceholder();
  void leaversAreNoPlaceholdersAnyMore();
  void marksFromModesAreNickRuns();
  void bigRosterKeepsItsOrderThroughChurn();
  void partOfTheLastSlotGivesItsNumberOutAgain();
  void twoTrailingPartsKeepTheListsInStep();
  void rejoinAfterPartTakesANewSlot();
};

namespace {

// The nick must be set before any line arrives, because it decides whether a JOIN or PART is ours
// or a member's.
void Connected(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Zibbet");
}

// Without a nick argument these build our own lines. Join puts a colon before the channel and Part
// does not, so both spellings of a last parameter get parsed.
QString Join(const QString& chan, const QString& nick = "Zibbet") { return ":" + nick + "!u@h JOIN :" + chan; }
QString Part(const QString& chan, const QString& nick = "Zibbet") { return ":" + nick + "!u@h PART " + chan; }
// 353 is the names reply. The names follow a colon, which lets them hold blanks, including doubled
// ones and those at the ends.
QString Names(const QString& chan, const QString& names) { return ":srv 353 Zibbet = " + chan + " :" + names; }

}  // namespace

void TestRoster::ownJoinCreatesAndShowsTheSlot() {
  World w;
  Connected(w);
  // Leftover text shows that selecting the new slot overwrites the log box with the new, empty
  // log.
  w.Ui.LogText = "old text\r\n";
  w.Receive({Join("#Chat")});
  QCOMPARE(w.Table.count(), 1);
  QCOMPARE(w.Table.currentSlot(), 1);
  const Channel& c = *w.Table.slot(1);
  QCOMPARE(c.name, QString("#Chat"));
  QCOMPARE(c.listening, true);
  QCOMPARE(c.participating, false);
  QCOMPARE(c.percent, 100);
  QCOMPARE(w.Table.aiSlot(c), 1);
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
  // A new channel takes its own chain as source: position 1 is slot 2. With the first channel
  // alone, that could not be told from a fixed default of 0.
  QCOMPARE(w.Ui.AiSelection, 1);
}

void TestRoster::ownJoinOfAKnownChannelChangesNothing() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Join("#b")});
  // Both values differ from what a new slot or a refresh would write, so either one happening
  // would show up below. #A has to find #a, as channel names ignore case.
  w.Table.slot(1)->listening = false;
  w.Ui.PercentText = "shown";
  w.Receive({Join("#A")});
  QCOMPARE(w.Table.count(), 2);
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(w.Table.slot(1)->listening, false);
  QCOMPARE(w.Ui.Channels, (QStringList{"#a", "#b"}));
  QCOMPARE(w.Ui.PercentText, QString("shown"));  // no refresh either
}

// The test for our own JOIN compares the nick with its case. zibbet therefore counts as a member
// joining a channel that has no slot, and the line is dropped.
void TestRoster::joinInAnotherCaseIsAMember() {
  World w;
  Connected(w);
  w.Receive({Join("#a", "zibbet")});
  QCOMPARE(w.Table.count(), 0);
  QVERIFY(w.Ui.Channels.isEmpty());
}

// Names are split at blanks and empty pieces are thrown away, while the marks @ and + stay on the
// entries.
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
  // The reply says #A for the channel joined as #a, so each row also checks that the slot is found
  // without regard to case.
  w.Receive({Join("#a"), Names("#A", names)});
  QCOMPARE(w.Table.slot(1)->people(), entries);
  QCOMPARE(w.Ui.People, entries);
}

void TestRoster::namesKeepOneEntryPerMember() {
  World w;
  Connected(w);
  // A second names reply (the operator's /names) lists the same people; a
  // member's new marks replace the old in its place.
  w.Receive({Join("#a"), Names("#a", "ann bob"), Names("#a", "@ann BOB")});
  w.Table.namesReply(1, QString());  // an empty names text gives no entry
  // Members are matched without mark or case: @ann takes the place of ann and BOB that of bob,
  // giving two entries, not four.
  QCOMPARE(w.Table.slot(1)->people(), (QStringList{"@ann", "BOB"}));
  QCOMPARE(w.Ui.People, (QStringList{"@ann", "BOB"}));
  // A marked member counts in both forms, with the mark and bare, so either spelling in a message
  // is recognised as a nick.
  QVERIFY(w.Table.slot(1)->nickRuns.contains("@ann"));
  QVERIFY(w.Table.slot(1)->nickRuns.contains("ann"));
}

// Each row gives the parser a chance to store an empty nick. An empty nick run would match the
// empty pieces between separators in a message and turn them into $n.
void TestRoster::emptyEntriesNeverBecomePlaceholders_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("two blanks in a names reply") << QStringList{Names("#a", "cid  bob")};
  QTest::newRow("blank at the end of a names reply") << QStringList{Names("#a", "cid bob ")};
  QTest::newRow("names reply of blanks") << QStringList{Names("#a", "  ")};
  // Once its mark is taken off, a lone @ leaves an empty nick.
  QTest::newRow("lone operator mark") << QStringList{Names("#a", "@ cid")};
  // Nothing stands before the ! in the sender, so the nick read from it is empty.
  QTest::newRow("join without a nick") << QStringList{":!u@h JOIN :#a"};
}

void TestRoster::emptyEntriesNeverBecomePlaceholders() {
  QFETCH(QStringList, lines);
  World w;
  Connected(w);
  // ann is listed before the row's lines and speaks after them, so the message is learned with
  // whatever those lines left in the roster.
  w.Receive(QStringList{Join("#a"), Names("#a", "ann")} + lines + QStringList{":ann!a@h PRIVMSG #a :hi, there ann"});
  const Channel& chan = *w.Table.slot(1);
  QVERIFY(!chan.people().contains(QString()));
  QVERIFY(!w.Ui.People.contains(QString()));
  QStringList words;
  // Chain positions start at 1 and run up to and including wordCount.
  for (qint32 pos = 1; pos <= chan.chain.wordCount(); ++pos) words.append(chan.chain.wordAt(pos).toString());
  // The real member still becomes the placeholder; the empty run after the
  // comma stays empty rather than turning "hi," into "hi$n".
  QCOMPARE(words, (QStringList{".", "hi", "there", "$n"}));
}

void TestRoster::linesForUnknownChannelsAreDropped() {
  World w;
  Connected(w);
  // Four kinds of line name #b, which has no slot: names, a member's join, his part and our own
  // part. None of them may create a slot or spill into #a, the channel shown.
  w.Receive({Join("#a"), Names("#b", "x y"), Join("#b", "bob"), Part("#b", "bob"), Part("#b")});
  QCOMPARE(w.Table.count(), 1);
  QVERIFY(w.Table.slot(1)->people().isEmpty());
  QVERIFY(w.Ui.People.isEmpty());
}

void TestRoster::memberJoinShownAndHidden() {
  World w;
  Connected(w);
  // #b was joined last and is shown, so ann goes into a roster out of sight and bob into the
  // visible list.
  w.Receive({Join("#a"), Join("#b"), Join("#a", "ann"), Join("#B", "bob")});
  QCOMPARE(w.Table.slot(1)->people(), QStringList{"ann"});
  QCOMPARE(w.Table.slot(2)->people(), QStringList{"bob"});
  QCOMPARE(w.Ui.People, QStringList{"bob"});  // #b is shown
  w.Table.select(0);
  QCOMPARE(w.Ui.People, QStringList{"ann"});
}

// The leaver arrives without a mark, so entries are compared with theirs taken off, ignoring case,
// and as whole nicks: bob removes @bob but not bobby, and bobb removes nobody.
void TestRoster::memberPart_data() {
  QTest::addColumn<QString>("leaver");
  QTest::addColumn<QStringList>("listed");
  QTest::newRow("operator") << "bob" << QStringList{"+cid", "bobby", "ann"};
  QTest::newRow("voiced") << "cid" << QStringList{"@bob", "bobby", "ann"};
  QTest::newRow("last entry") << "ann" << QStringList{"@bob", "+cid", "bobby"};
  QTest::newRow("letter case ignored") << "BOB" << QStringList{"+cid", "bobby", "ann"};
  QTest::newRow("a longer nick is another member") << "bobb" << QStringList{"@bob", "+cid", "bobby", "ann"};
}

void TestRoster::memberPart() {
  QFETCH(QString, leaver);
  QFETCH(QStringList, listed);
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "@bob +cid bobby ann"), Part("#a", leaver)});
  QCOMPARE(w.Ui.People, listed);
  QCOMPARE(w.Table.slot(1)->people(), listed);
}

// A part in a hidden channel must change that roster and leave the visible list alone; the
// selection afterwards shows the updated one.
void TestRoster::memberPartOfAHiddenChannel() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "ann bob"), Join("#b"), Names("#b", "cid"), Part("#a", "bob")});
  QCOMPARE(w.Ui.People, QStringList{"cid"});
  w.Table.select(0);
  QCOMPARE(w.Ui.People, QStringList{"ann"});
}

// Two channels, #a shown last: what a line does to both rosters and to the
// list the window shows.
void TestRoster::upkeep_data() {
  // Before a row's lines run, #a holds ann, @bob, cid and Zibbet, and #b holds +bob and dee. The
  // columns give both rosters and both logs afterwards.
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("inA");
  QTest::addColumn<QStringList>("inB");
  QTest::addColumn<QStringList>("logA");
  QTest::addColumn<QStringList>("logB");

  // QUIT names no channel, so it is logged wherever the nick was listed. bob is in both channels;
  // ann, in the next row, leaves no line in #b.
  QTest::newRow("quit leaves both channels")
      << QStringList{":bob!b@h QUIT :gone"} << QStringList{"ann", "cid", "Zibbet"} << QStringList{"dee"}
      << QStringList{"* bob has quit (gone)"} << QStringList{"* bob has quit (gone)"};
  QTest::newRow("quit of a member of one channel")
      << QStringList{":ann!a@h QUIT"} << QStringList{"@bob", "cid", "Zibbet"} << QStringList{"+bob", "dee"}
      << QStringList{"* ann has quit"} << QStringList{};
  // The marks belong to the channel, not to the person: bob is @ in #a and + in #b, and the new
  // nick takes over each at the old place.
  QTest::newRow("nick follows in both, marks and places kept")
      << QStringList{":bob!b@h NICK :Bobby"} << QStringList{"ann", "@Bobby", "cid", "Zibbet"}
      << QStringList{"+Bobby", "dee"} << QStringList{"* bob is now known as Bobby"}
      << QStringList{"* bob is now known as Bobby"};
  QTest::newRow("nick in another letter case")
      << QStringList{":BOB!b@h NICK :bob2"} << QStringList{"ann", "@bob2", "cid", "Zibbet"}
      << QStringList{"+bob2", "dee"} << QStringList{"* BOB is now known as bob2"}
      << QStringList{"* BOB is now known as bob2"};
  // Our nick is in the roster of #a alone, so the log line appears there and not in #b.
  QTest::newRow("our own nick follows") << QStringList{":Zibbet!z@h NICK :Zibby"}
                                        << QStringList{"ann", "@bob", "cid", "Zibby"} << QStringList{"+bob", "dee"}
                                        << QStringList{"* You are now known as Zibby"} << QStringList{};
  // ann becomes CID while cid is still listed. The renamed entry stays in ann's place and the old
  // cid goes, so the nick is not listed twice.
  QTest::newRow("rename onto a stale entry keeps one of it")
      << QStringList{":ann!a@h NICK :CID"} << QStringList{"CID", "@bob", "Zibbet"} << QStringList{"+bob", "dee"}
      << QStringList{"* ann is now known as CID"} << QStringList{};
  QTest::newRow("kick of another in one channel")
      << QStringList{":ann!a@h KICK #b bob :behave"} << QStringList{"ann", "@bob", "cid", "Zibbet"}
      << QStringList{"dee"} << QStringList{} << QStringList{"* ann has kicked bob from #b (behave)"};
  QTest::newRow("rejoin after a part comes last")
      << QStringList{Part("#a", "ann"), Join("#a", "ann")} << QStringList{"@bob", "cid", "Zibbet", "ann"}
      << QStringList{"+bob", "dee"} << QStringList{"* ann has left #a", "* ann has joined #a"} << QStringList{};
  // When we leave, the roster is emptied and the log gets no line, unlike a member's part.
  QTest::newRow("our own part empties the roster")
      << QStringList{Part("#a")} << QStringList{} << QStringList{"+bob", "dee"} << QStringList{} << QStringList{};
  QTest::newRow("a kick of us empties the roster") << QStringList{":ann!a@h KICK #a Zibbet :bye"} << QStringList{}
                                                   << QStringList{"+bob", "dee"} << QStringList{} << QStringList{};
  // Nicks are handed to the mode letters in order: -o takes bob and +v takes ann. A changed mark
  // does not move the entry.
  QTest::newRow("modes in the shown channel, places kept")
      << QStringList{":bob!b@h MODE #a -o+v bob ann"} << QStringList{"+ann", "bob", "cid", "Zibbet"}
      << QStringList{"+bob", "dee"} << QStringList{"* bob sets mode -o+v bob ann"} << QStringList{};
  QTest::newRow("modes in the hidden channel")
      << QStringList{":bob!b@h MODE #b +o-v dee bob"} << QStringList{"ann", "@bob", "cid", "Zibbet"}
      << QStringList{"bob", "@dee"} << QStringList{} << QStringList{"* bob sets mode +o-v dee bob"};
  // The part is logged even though eve was in no roster.
  QTest::newRow("a part from an unknown member changes nothing")
      << QStringList{Part("#a", "eve")} << QStringList{"ann", "@bob", "cid", "Zibbet"} << QStringList{"+bob", "dee"}
      << QStringList{"* eve has left #a"} << QStringList{};
}

void TestRoster::upkeep() {
  QFETCH(QStringList, lines);
  World w;
  Connected(w);
  // #b is joined first, so it is slot 1 and #a is slot 2, the reverse of the column order.
  w.Receive({Join("#b"), Names("#b", "+bob dee"), Join("#a"), Names("#a", "ann @bob cid"), Join("#a", "Zibbet")});
  // Our own JOIN echo makes no entry; the names reply does, as for anyone.
  w.Receive({Names("#a", "Zibbet")});
  // The setup may have logged lines of its own; clearing both logs leaves those caused by the row.
  w.Table.slot(1)->log.clear();
  w.Table.slot(2)->log.clear();
  w.Receive(lines);
  QFETCH(QStringList, inA);
  QFETCH(QStringList, inB);
  QCOMPARE(w.Table.slot(2)->people(), inA);
  QCOMPARE(w.Ui.People, inA);
  QCOMPARE(w.Table.slot(1)->people(), inB);
  QTEST(w.Table.slot(2)->log.allLines(), "logA");
  QTEST(w.Table.slot(1)->log.allLines(), "logB");
  // #b stayed hidden so far. Selecting it checks that its changes reach the window as well.
  w.Table.select(0);
  QCOMPARE(w.Ui.People, inB);
}

void TestRoster::renameWhileLearningGivesThePlaceholder() {
  World w;
  Connected(w);
  // The order matters: the rename has to come before both messages, so that they are learned with
  // the new set of nick runs.
  w.Receive({Join("#a"), Names("#a", "Zibbet alice bob"), ":alice!a@h NICK :Alice2",
             ":bob!b@h PRIVMSG #a :Alice2 here now", ":bob!b@h PRIVMSG #a :alice left"});
  const Channel& chan = *w.Table.slot(1);
  // The member is Alice2 and the run is found as alice2, so letter case plays no part in
  // recognising nicks.
  QVERIFY(chan.nickRuns.contains("alice2"));
  QVERIFY(!chan.nickRuns.contains("alice"));
  QStringList words;
  for (qint32 pos = 1; pos <= chan.chain.wordCount(); ++pos) words.append(chan.chain.wordAt(pos).toString());
  // The new nick is learned as the placeholder; the old one is a word now.
  QVERIFY(words.contains("$n"));
  QVERIFY(!words.contains("alice2"));
  QVERIFY(!words.contains("Alice2"));
  QVERIFY(words.contains("alice"));
}

void TestRoster::leaversAreNoPlaceholdersAnyMore() {
  World w;
  Connected(w);
  // Three ways of leaving, by PART, QUIT and KICK, each have to take the nick's runs along.
  w.Receive({Join("#a"), Names("#a", "ann @bob cid dee"), Part("#a", "ann"), ":bob!b@h QUIT :x",
             ":dee!d@h KICK #a cid :out"});
  const QSet<QString> runs = w.Table.slot(1)->nickRuns.runs();
  // Comparing the whole set also catches a leftover @bob, the marked form that came with the names
  // reply.
  QCOMPARE(runs, (QSet<QString>{"dee"}));
}

void TestRoster::marksFromModesAreNickRuns() {
  World w;
  Connected(w);
  w.Receive({Join("#a"), Names("#a", "ann +bob"), ":ann!a@h MODE #a +o-v ann bob"});
  // +o adds @ann beside ann, and -v takes +bob away while the bare bob stays.
  QCOMPARE(w.Table.slot(1)->nickRuns.runs(), (QSet<QString>{"@ann", "ann", "bob"}));
}

// Enough members come and go that the holes left behind are swept: the
// list must keep the order the window shows, and every place it announces
// must match the window's list.
void TestRoster::bigRosterKeepsItsOrderThroughChurn() {
  World w;
  Connected(w);
  w.Receive({Join("#a")});
  QStringList expected;
  QStringList lines;
  // The expected list is kept by the plainest means, append, remove and replace in place, next to
  // the lines that should have the same effect.
  for (int i = 0; i < 300; ++i) {
    lines.append(Join("#a", "m" + QString::number(i)));
    expected.append("m" + QString::number(i));
  }
  // Every third leaves, every fifth of the rest renames, then newcomers.
  for (int i = 0; i < 300; i += 3) {
    // Odd numbers leave by PART and even ones by QUIT, so m3 parts and m6 quits. Together 100
    // members go.
    lines.append(i % 2 ? Part("#a", "m" + QString::number(i)) : ":m" + QString::number(i) + "!u@h QUIT :x");
    expected.removeOne("m" + QString::number(i));
  }
  for (int i = 1; i < 300; i += 5) {
    // Multiples of 3 have left already. Their indexOf would be -1, which replace cannot take. Of
    // the 60 numbers visited, 20 are skipped and 40 renamed.
    if (i % 3 == 0) continue;
    lines.append(":m" + QString::number(i) + "!u@h NICK :r" + QString::number(i));
    expected.replace(expected.indexOf("m" + QString::number(i)), "r" + QString::number(i));
  }
  for (int i = 0; i < 20; ++i) {
    lines.append(Join("#a", "n" + QString::number(i)));
    expected.append("n" + QString::number(i));
  }
  w.Receive(lines);
  QCOMPARE(w.Ui.People, expected);
  QCOMPARE(w.Table.slot(1)->people(), expected);
  // 300 members less 100 leavers plus 20 newcomers make 220. The size must count members, not the
  // holes left by those who went.
  QCOMPARE(w.Table.slot(1)->roster().size(), expected.size());
}

void TestRoster::partOfTheLastSlotGivesItsNumberOutAgain() {
  World w;
  Connected(w);
  // #3 gets a member and a message so that the check of the reused slot below has something to
  // find if it was not cleared.
  w.Receive({Join("#1"), Join("#2"), Join("#3"), Names("#3", "ann"), ":ann!a@h PRIVMSG #3 :hello"});
  w.Receive({Part("#2")});
  // #2 is not the last slot, so it stays counted and #3 keeps its number. find gives 0 for a
  // channel without a slot, as slots start at 1.
  QCOMPARE(w.Table.count(), 3);
  QCOMPARE(w.Table.find("#2"), 0);
  w.Receive({Part("#3")});
  // The last number is given back, but the emptied slot 2 before it is not.
  QCOMPARE(w.Table.count(), 2);
  QCOMPARE(w.Table.currentSlot(), 3);  // our PART moves nothing
  // The entry of #3 stays in the window until its number is used again, so the list is for now
  // longer than count.
  QCOMPARE(w.Ui.Channels.size(), 3);

  w.Receive({Join("#4")});
  QCOMPARE(w.Table.find("#4"), 3);
  const Channel& fresh = *w.Table.slot(3);
  QVERIFY(fresh.people().isEmpty());
  QCOMPARE(fresh.log.lineCount(), 0);
  // Position p is slot p + 1 in both lists.
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#2", "#4"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#1", "#2", "#4"}));
  QCOMPARE(w.Ui.AiSelection, 2);
}

void TestRoster::twoTrailingPartsKeepTheListsInStep() {
  World w;
  Connected(w);
  // Parting from the end gives back both numbers, 3 and then 2, where the test above, parting #2
  // first, got back just one.
  w.Receive({Join("#1"), Join("#2"), Join("#3"), Part("#3"), Part("#2")});
  QCOMPARE(w.Table.count(), 1);
  w.Receive({Join("#new")});
  QCOMPARE(w.Table.find("#new"), 2);
  // #new reuses slot 2. The stale entry of #3 behind it has to go too, or the next slot would not
  // line up with its position.
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#new"}));
  QCOMPARE(w.Ui.Ai, (QStringList{"#1", "#new"}));
  QCOMPARE(w.Table.heldCount(), 2);
  // Moving away and back makes sure that position 1 really leads to slot 2 and not to a remnant of
  // #2.
  w.Table.select(0);
  w.Table.select(1);
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(w.Table.current()->name, QString("#new"));
}

void TestRoster::rejoinAfterPartTakesANewSlot() {
  World w;
  Connected(w);
  // #1 was not the last slot when we left, so its number is not free. The rejoin gets slot 3, and
  // the list shows #1 twice, the first being the emptied slot.
  w.Receive({Join("#1"), Join("#2"), Part("#1"), Join("#1")});
  QCOMPARE(w.Table.count(), 3);
  // The emptied slot no longer answers to the name, so the search reaches the new one.
  QCOMPARE(w.Table.find("#1"), 3);
  QCOMPARE(w.Ui.Channels, (QStringList{"#1", "#2", "#1"}));
}

QTEST_GUILESS_MAIN(TestRoster)
#include "tst_roster.moc"
