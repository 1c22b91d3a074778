// A chain in figures: what /stats and /inspect WORD say, the counts of what a
// channel heard, learned and answered, and the commands that show them.
#include "ai/Learn.h"
#include "bot/ChatterBot.h"
#include "channels/ChainFigures.h"
#include "channels/Channel.h"
#include "support/Fakes.h"
#include "support/ListeningSlot.h"

#include <QtTest>

// Builds chains and counts by hand, or feeds lines to a bot over fake parts, then compares the
// resulting text whole or by its start. The first three tests call the text and count code
// directly, with days and times passed in; the last two go through a World, whose clock is set by
// a function. No result therefore hangs on the day or hour of the run. Word totals include the
// sentence mark ".", which the learning code adds as a word of its own.
class TestChainFigures : public QObject {
  Q_OBJECT

 private slots:
  void statsOfAChain();
  void countsStartAfreshEachDay();
  void inspectWord_data();
  void inspectWord();
  void botCountsWhatItHeardLearnedAndAnswered();
  void statsCommandNamesAChannel_data();
  void statsCommandNamesAChannel();
};

namespace {

// 18:30 less the 600 seconds used below is 18:20, the save time that must read as 10 min ago.
const QDateTime Now(QDate(2027, 1, 3), QTime(18, 30));

// The added ". " closes each line, so its last word links back to the sentence mark: "goats eat
// hay" gives mark to goats, goats to eat, eat to hay and hay to mark, four links for three words.
void Learn(Chain& chain, const QStringList& lines) {
  for (const QString& line : lines) learnText(chain, line + QStringLiteral(". "));
}

}  // namespace

void TestChainFigures::statsOfAChain() {
  Channel chan;
  chan.name = QStringLiteral("#goats");
  Learn(chan.chain, {"goats eat grass", "goats eat hay", "sheep eat grass"});
  // One line on the day before and one on the day itself: 2 in all but 1 today. One reply to two
  // lines makes the 50.0 %.
  chan.counts.heard(Now.date().toJulianDay() - 1);
  chan.counts.heard(Now.date().toJulianDay());
  chan.counts.learned(Now.date().toJulianDay());
  chan.counts.replied(Now.date().toJulianDay());
  chan.chainSavedAt = Now.addSecs(-600);
  const QStringList lines = chainStatsText(chan, 1234, Now);
  QCOMPARE(lines.size(), 4);
  // ".", goats, eat, grass, hay, sheep; 3 lines of 4 links each.
  QVERIFY2(lines[0].startsWith("The chain of #goats: 6 words, 12 links (2.0 per word), "), qPrintable(lines[0]));
  QCOMPARE(lines[1], QStringLiteral("File: 1.2 kB on disk, last saved 2027-01-03 18:20 (10 min ago)"));
  QCOMPARE(lines[2], QStringLiteral("Since the start: 2 lines heard, 1 learned, 1 replies (50.0 % of lines); "
                                    "today: 1 heard, 1 learned, 1 replies"));
  // The sentence mark is no word to name; ties go in the chain's order.
  QCOMPARE(lines[3], QStringLiteral("Most linked: eat (3), goats (2), grass (2), hay (1), sheep (1)"));

  Channel fresh;
  fresh.name = QStringLiteral("#new");
  // A size of -1 stands for no file, and the save time was left unset.
  const QStringList none = chainStatsText(fresh, -1, Now);
  QCOMPARE(none[1], QStringLiteral("No file yet, never saved"));
  QCOMPARE(none[3], QStringLiteral("Most linked: none yet"));
  // A word that was only ever said last links nowhere and is not named.
  learnText(fresh.chain, u"goats climb hills ");
  QCOMPARE(chainStatsText(fresh, -1, Now)[3], QStringLiteral("Most linked: goats (1), climb (1)"));
}

void TestChainFigures::countsStartAfreshEachDay() {
  ChannelCounts counts;
  counts.learned(100);
  counts.learned(100);
  counts.replied(100);
  QCOMPARE(counts.learnedOn(100).today, qint64(2));
  // Read on a later day before anything came: nothing today yet.
  QCOMPARE(counts.learnedOn(101).today, qint64(0));
  QCOMPARE(counts.learnedOn(101).total, qint64(2));
  counts.learned(101);
  QCOMPARE(counts.learnedOn(101).today, qint64(1));
  QCOMPARE(counts.learnedOn(101).total, qint64(3));
  // The new day started every count afresh, not only the one that moved.
  QCOMPARE(counts.repliedOn(101).today, qint64(0));
  QCOMPARE(counts.repliedOn(101).total, qint64(1));
}

void TestChainFigures::inspectWord_data() {
  QTest::addColumn<QStringList>("learned");
  QTest::addColumn<QString>("word");
  QTest::addColumn<QStringList>("text");
  // The links of eat are grass, hay, grass and, from the line that holds it alone, the sentence
  // mark: 2 of 4 make grass 50.0 %, the others 25.0 % each. That same line puts the mark before
  // eat too, so (end) stands in both lists.
  QTest::newRow("successors with shares, predecessors")
      << QStringList{"goats eat grass", "goats eat hay", "sheep eat grass", "eat"} << "eat"
      << QStringList{"\"eat\" in the chain of #c: 4 links to 3 words",
                     "Followed by: grass 50.0 %, (end) 25.0 %, hay 25.0 %",
                     "Follows: goats 50.0 %, (end) 25.0 %, sheep 25.0 %"};
  QTest::newRow("a word not there") << QStringList{"goats eat"} << "cows"
                                    << QStringList{"\"cows\" is not in the chain of #c."};
}

void TestChainFigures::inspectWord() {
  QFETCH(QStringList, learned);
  QFETCH(QString, word);
  QFETCH(QStringList, text);
  Chain chain;
  Learn(chain, learned);
  QCOMPARE(wordInspectText(chain, word, QStringLiteral("the chain of #c")), text);
}

void TestChainFigures::botCountsWhatItHeardLearnedAndAnswered() {
  World w;
  w.Session.setNick(QStringLiteral("Zib"));
  const int slot = NewListeningSlot(w, QStringLiteral("#talk"));
  w.Table.slot(slot)->participating = true;
  w.Table.slot(slot)->percent = 100;
  w.Table.slot(slot)->options.ignore = QStringList{QStringLiteral("troll!*@*")};
  QDate today(2027, 1, 3);
  // The function holds today by reference, so adding a day below moves the bot on to the next day
  // without another call here.
  w.Z.bot().setToday([&today] { return today; });
  w.Z.bot().channelMessage(QStringLiteral("bob"), QStringLiteral("#talk"), QStringLiteral("goats eat grass"));
  w.Z.bot().channelMessage(QStringLiteral("troll"), QStringLiteral("#talk"), QStringLiteral("goats are bad"));
  w.Z.bot().channelMessage(QStringLiteral("bob"), QStringLiteral("#talk"), QStringLiteral("!seen alice"));
  today = today.addDays(1);
  w.Z.bot().channelMessage(QStringLiteral("carol"), QStringLiteral("#talk"), QStringLiteral("sheep eat hay"));
  const ChannelCounts& counts = w.Table.slot(slot)->counts;
  const qint64 day = today.toJulianDay();
  // The ignored line is not heard; the command is heard, not learned.
  QCOMPARE(counts.heardOn(day).total, qint64(3));
  QCOMPARE(counts.heardOn(day).today, qint64(1));
  QCOMPARE(counts.learnedOn(day).total, qint64(2));
  // How many answers come is not fixed here, so the count is held against the lines really sent.
  // The next check asks for at least one, since 0 equal to 0 would prove nothing.
  QCOMPARE(counts.repliedOn(day).total, qint64(w.SendTexts().size()));
  QVERIFY(counts.repliedOn(day).total >= 1);
}

void TestChainFigures::statsCommandNamesAChannel_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("first");
  // Three words from a line of two: the sentence mark, goats and eat.
  QTest::newRow("the current channel") << "/stats"
                                       << "The chain of #talk: 3 words";
  QTest::newRow("a channel named") << "/STATS #other"
                                   << "The chain of #other: 0 words";
  QTest::newRow("a channel not joined") << "/stats #nowhere"
                                        << "Not in #nowhere.";
}

void TestChainFigures::statsCommandNamesAChannel() {
  QFETCH(QString, line);
  QFETCH(QString, first);
  World w;
  NewListeningSlot(w, QStringLiteral("#other"));
  const int slot = NewListeningSlot(w, QStringLiteral("#talk"));
  // select() takes a list row counted from 0, while slots count from 1. This makes #talk current,
  // the channel that /stats without a name must show.
  w.Table.select(slot - 1);
  Learn(w.Table.slot(slot)->chain, {"goats eat"});
  w.Z.console().setNow([] { return Now; });
  // Offline too: it reads the chain only.
  w.Z.console().runCommand(line);
  QVERIFY2(w.Ui.ServerText.startsWith(first), qPrintable(w.Ui.ServerText));
  QCOMPARE(w.SendTexts(), QStringList{});
}

QTEST_GUILESS_MAIN(TestChainFigures)
#include "tst_chainfigures.moc"
