/*
 * Checks how a chat line comes to be marked, in two steps: first the matcher alone, then a whole
 * program built on the fakes. The table test feeds text, nick, words and case mapping straight to
 * Highlights. The others push server lines or console commands through a World and read the
 * outcome from the channel table, the settings store, the server text and the recorded sends.
 * Slots count from 1 while list positions count from 0, so select(0) shows slot 1. The last two
 * tests cover mode replies and taking slots out of the list.
 */
#include "channels/Highlights.h"
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QTest>

// Lines that name us or a highlight word: which ones, how the channel keeps
// the mark until it is shown, and the words as /highlight and the settings
// keep them.
class TestHighlights : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs a slot named X_data with the test X by name, runs it first and then calls X once
  // for each row, so the two names must change together.
  void matches_data();
  void matches();
  void channelKeepsTheMarkUntilShown();
  void highlightCommand();
  void modesReplyFillsTheChannel();
  void removeSlot();
};

namespace {

// Our own JOIN lines create the slots, #a as 1 and #b as 2, and the latest join is the one shown.
// The nick has to be set before them, since it is what makes a JOIN ours. Clearing the records
// last lets a test check its own sends alone.
void TwoChannels(World& w) {
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Session.setNick("Zibbet");
  w.Receive({":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b"});
  w.ClearRecords();
}

}  // namespace

// The mapping travels as an int, a type Qt can already store in a column, and matches() casts it
// back.
void TestHighlights::matches_data() {
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<int>("mapping");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("marked");
  const int rfc = int(CaseMapping::Rfc1459), ascii = int(CaseMapping::Ascii);
  const QStringList none;
  QTest::newRow("nick alone") << "Zibbet" << none << rfc << "Zibbet" << true;
  QTest::newRow("nick with a colon, other case") << "Zibbet" << none << rfc << "zibBET: hi" << true;
  QTest::newRow("nick at the end with a full stop") << "Zibbet" << none << rfc << "ask zibbet." << true;
  // An apostrophe ends the nick, whereas the s in zibbets below carries the word on and so
  // prevents a match.
  QTest::newRow("nick with 's") << "Zibbet" << none << rfc << "Zibbet's chain" << true;
  QTest::newRow("longer word is not the nick") << "Zibbet" << none << rfc << "zibbets everywhere" << false;
  // Underscore and [ can be part of a nick, so Zibbet_ and [Zibbet read as other people's nicks.
  // The character before the match counts as much as the one after it.
  QTest::newRow("nick inside a nick") << "Zibbet" << none << rfc << "Zibbet_ is away" << false;
  QTest::newRow("nick after a nick character") << "Zibbet" << none << rfc << "[Zibbet" << false;
  QTest::newRow("rfc1459 folds [ ] into { }") << "[zb]" << none << rfc << "hello {ZB}" << true;
  QTest::newRow("rfc1459 folds ~ into ^") << "zb~" << none << rfc << "hi zb^!" << true;
  // The counterpart of the rfc1459 row: the mapping alone decides whether [zb] and {zb} are the
  // same nick.
  QTest::newRow("ascii keeps [ and {") << "[zb]" << none << ascii << "hello {zb}" << false;
  QTest::newRow("a listed word") << "Zibbet" << QStringList{"chain"} << rfc << "the CHAIN grows" << true;
  QTest::newRow("a listed word inside a word") << "Zibbet" << QStringList{"chain"} << rfc << "chains" << false;
  QTest::newRow("neither") << "Zibbet" << QStringList{"chain"} << rfc << "nothing here" << false;
  // The literal is split after \x01 because a hex escape takes in as many hex digits as follow;
  // written in one piece it would swallow the A and C of ACTION.
  QTest::newRow("an action naming us") << "Zibbet" << none << rfc
                                       << "\x01"
                                          "ACTION pats Zibbet\x01"
                                       << true;
}

void TestHighlights::matches() {
  QFETCH(QString, nick);
  QFETCH(QStringList, words);
  QFETCH(int, mapping);
  QFETCH(QString, text);
  QFETCH(bool, marked);
  Highlights h;
  h.setWords(words);
  QCOMPARE(h.matches(text, nick, CaseMapping(mapping)), marked);
}

void TestHighlights::channelKeepsTheMarkUntilShown() {
  World w;
  TwoChannels(w);
  QCOMPARE(w.Table.currentSlot(), 2);
  // The first spy counts changes of a channel's unseen state, the second counts marked lines. Two
  // marked lines in a hidden channel therefore give one and two.
  QSignalSpy unseen(&w.Table, &ChannelTable::unseenHighlightChanged);
  QSignalSpy marked(&w.Table, &ChannelTable::highlighted);
  w.Receive({":bob!b@h PRIVMSG #a :zibbet: are you there?", ":bob!b@h PRIVMSG #a :zibbets are not"});
  const Channel& a = *w.Table.slot(1);
  QCOMPARE(a.log.lineCount(), 2);
  QVERIFY(a.log.marked(0));
  QVERIFY(!a.log.marked(1));
  QVERIFY(a.unseenHighlight);
  QCOMPARE(unseen.size(), 1);
  // The arguments are the slot number and the new state.
  QCOMPARE(unseen.at(0), QVariantList({1, true}));
  QCOMPARE(marked.size(), 1);
  // A second one changes nothing more about the channel's state.
  w.Receive({":bob!b@h NOTICE #a :Zibbet, look"});
  QVERIFY(a.log.marked(2));
  QCOMPARE(unseen.size(), 1);
  QCOMPARE(marked.size(), 2);

  // Shown: seen.
  w.Table.select(0);
  QVERIFY(!a.unseenHighlight);
  QCOMPARE(unseen.size(), 2);
  QCOMPARE(unseen.at(1), QVariantList({1, false}));
  // In the channel shown, a line naming us is marked but nothing is unseen.
  w.Receive({":bob!b@h PRIVMSG #a :Zibbet!"});
  QVERIFY(a.log.marked(3));
  QVERIFY(!a.unseenHighlight);
  QCOMPARE(unseen.size(), 2);
  // Our own lines never mark.
  w.Z.console().enter(QStringLiteral("I am Zibbet"));
  // Log lines count from 0: bob's two messages, his notice and his later message are 0 to 3, so
  // our own line is 4.
  QCOMPARE(a.log.line(4), QStringLiteral("<Zibbet> I am Zibbet"));
  QVERIFY(!a.log.marked(4));
}

// Words are compared without regard to case but kept as first typed. CHAIN is refused because
// chain is there, Chain removes it, and the replies repeat the spelling of the command.
void TestHighlights::highlightCommand() {
  World w;
  w.Z.console().enter(QStringLiteral("/highlight list"));
  w.Z.console().enter(QStringLiteral("/highlight add chain"));
  w.Z.console().enter(QStringLiteral("/highlight add CHAIN"));
  w.Z.console().enter(QStringLiteral("/highlight add pie"));
  w.Z.console().enter(QStringLiteral("/highlight list"));
  w.Z.console().enter(QStringLiteral("/highlight remove Chain"));
  w.Z.console().enter(QStringLiteral("/highlight remove cake"));
  w.Z.console().enter(QStringLiteral("/highlight add"));
  QCOMPARE(
      w.Ui.ServerText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
      QStringList({"No highlight words; lines naming your nick are marked.", "Lines with chain are marked from now on.",
                   "CHAIN is a highlight word already.", "Lines with pie are marked from now on.",
                   "Highlight words: chain, pie", "Chain no longer marks a line.", "cake is no highlight word.",
                   "Usage: /highlight add WORD, /highlight remove WORD, /highlight list"}));
  // The store follows the commands: chain was added and removed again, so pie is what remains.
  QCOMPARE(w.Store.Values.value("display/highlights").toStringList(), QStringList{"pie"});

  // The words are remembered and mark lines from the start.
  World next;
  // The words must be in the store before the App below is built. World's own program already
  // exists by now, so a second one on the same fakes plays the restarted program.
  next.Store.Values.insert("display/highlights", QStringList{"pie", "cake"});
  App z(next.Tcp, next.Rng, next.Files, DataFolders::standard(), &next.Store);
  QCOMPARE(z.highlights().words(), QStringList({"pie", "cake"}));
  next.Tcp.CurrentState = Connection::StateConnected;
  z.session().setNick("Zibbet");
  next.Tcp.RaiseData(":Zibbet!z@h JOIN #a\r\n:Zibbet!z@h JOIN #b\r\n:bob!b@h PRIVMSG #a :more CAKE please\r\n");
  DrainAll(z.session());
  // The message does not name our nick, so the mark comes from cake alone. #b was joined last and
  // is shown, which leaves the mark on #a unseen.
  QVERIFY(z.channels().slot(1)->unseenHighlight);
}

void TestHighlights::modesReplyFillsTheChannel() {
  World w;
  TwoChannels(w);
  QSignalSpy spy(&w.Table, &ChannelTable::channelInfoChanged);
  w.Receive({":srv 324 Zibbet #a +nt", ":srv 324 Zibbet #elsewhere +s"});
  QCOMPARE(w.Table.modeText(1), QStringLiteral("+nt"));
  // Two replies give one signal, because #elsewhere has no slot to fill.
  QCOMPARE(spy.size(), 1);
  // The key that comes with +k is never shown.
  w.Receive({":srv 324 Zibbet #b +ntk s3cret"});
  // The letters come out in alphabetical order, ntk as knt, and a note stands where the key was.
  QCOMPARE(w.Table.modeText(2), QStringLiteral("+knt (hidden)"));
}

void TestHighlights::removeSlot() {
  World w;
  TwoChannels(w);
  // A channel we are in is parted; the server's PART empties the slot.
  w.Z.network().removeSlot(1);
  QCOMPARE(w.SendTexts(), QStringList{"PART #a\r\n"});
  // Asking for removal sends the PART and leaves the slot joined until the server confirms it.
  QVERIFY(w.Table.slot(1)->joined);
  w.Receive({":Zibbet!z@h PART #a"});
  QVERIFY(w.Table.slot(1)->name.isEmpty());
  // A loaded chain file at the end goes with its entry.
  const int file = w.Table.createSlot(QStringLiteral("#old (file)"));
  // The list entry and the channel name differ here: createSlot was given the entry text, the slot
  // then gets its plain name.
  w.Table.slot(file)->name = QStringLiteral("#old");
  w.Table.slot(file)->fromFile = true;
  w.Table.select(file - 1);
  w.ClearRecords();
  w.Z.network().removeSlot(file);
  QVERIFY(w.SendTexts().isEmpty());
  QCOMPARE(w.Table.listEntries(), QStringList({"#a", "#b"}));
  QCOMPARE(w.Table.heldCount(), 2);
  // The removed slot 3 was the one shown, so the selection falls back to slot 2, the last one
  // left.
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(w.Ui.Channels, QStringList({"#a", "#b"}));
  // The emptied channel's slot, further up, is emptied and keeps its entry.
  w.Z.network().removeSlot(1);
  QVERIFY(w.SendTexts().isEmpty());
  // Dropping the entry of slot 1 would move #b to position 0 and break the rule that position p is
  // slot p + 1.
  QCOMPARE(w.Table.listEntries(), QStringList({"#a", "#b"}));
}

QTEST_GUILESS_MAIN(TestHighlights)
#include "tst_highlights.moc"
