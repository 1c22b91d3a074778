// What the bot looks at in a message before it learns or answers: naming,
// URLs, commands, CTCP, replies that may not go out, and on-topic start
// words.
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "bot/ReplyRules.h"
#include "support/ScriptedRandom.h"

#include <QtTest>

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row, so a column name has to match
// the QFETCH that reads it in both name and type.
class TestReplyRules : public QObject {
  Q_OBJECT

 private slots:
  void namesNick_data();
  void namesNick();
  void lineFilters_data();
  void lineFilters();
  void topicStartWordPrefersRareWords_data();
  void topicStartWordPrefersRareWords();
  void topicStartWordWithoutKnownWordsDrawsNothing();
};

void TestReplyRules::namesNick_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<bool>("named");

  QTest::newRow("address with colon") << "zibbet: hi"
                                      << "Zibbet" << true;
  QTest::newRow("letter case ignored") << "hey ZIBBET!"
                                       << "zibbet" << true;
  QTest::newRow("in the middle") << "i think zibbet knows"
                                 << "Zibbet" << true;
  QTest::newRow("at the very end, no blank") << "ask zibbet"
                                             << "Zibbet" << true;
  // Where a run ends decides the answer: an apostrophe, a colon or the end of the text closes it,
  // while an underscore, a digit or a letter carries it on. So "zibbet's" names the nick and
  // "zibbet_" does not.
  QTest::newRow("apostrophe ends the run") << "zibbet's idea"
                                           << "Zibbet" << true;
  QTest::newRow("longer run starting with the nick") << "zibbet_ is here"
                                                     << "Zibbet" << false;
  QTest::newRow("longer run with digits") << "zibbet2 said"
                                          << "Zibbet" << false;
  QTest::newRow("run ending with the nick") << "xzibbet"
                                            << "Zibbet" << false;
  // IRC allows brackets in nicks, yet around this one they must not join the run. The bar inside
  // the nick has to match as plain text.
  QTest::newRow("nick characters of the nick itself") << "ping [z|b]: go"
                                                      << "z|b" << true;
  QTest::newRow("part of a longer nick with bar") << "z|bot"
                                                  << "z|b" << false;
  QTest::newRow("letters beyond ascii join the run") << "zibbetä"
                                                     << "Zibbet" << false;
  // An empty string can be found in any text, so a bare search would say yes here. The expected
  // answer is no.
  QTest::newRow("no nick yet names nothing") << "anything"
                                             << "" << false;
  QTest::newRow("not there") << "hello all"
                             << "Zibbet" << false;
}

// The leading :: picks the free function, as the slot of the same name would hide it. Both
// arguments arrive in lower case, which is what the letter case row rests on. The answer must be
// the same with and without the trailing blank, so a nick at the very end needs no character after
// it.
void TestReplyRules::namesNick() {
  QFETCH(QString, message);
  QFETCH(QString, nick);
  QFETCH(bool, named);
  QCOMPARE(::namesNick((message + QLatin1Char(' ')).toLower(), nick.toLower()), named);
  QCOMPARE(::namesNick(message.toLower(), nick.toLower()), named);
}

// The four answers are independent columns: a URL may still go out as a reply, and a slash line is
// refused although it is no bot command.
void TestReplyRules::lineFilters_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("url");
  QTest::addColumn<bool>("command");
  QTest::addColumn<bool>("ctcp");
  QTest::addColumn<bool>("refusedAsReply");

  QTest::newRow("plain chat") << "hello there. how are you?" << false << false << false << false;
  QTest::newRow("https url") << "see https://example.com/page" << true << false << false << false;
  QTest::newRow("other scheme") << "irc://irc.example.net/#goats" << true << false << false << false;
  QTest::newRow("www at a word start") << "try www.example.org" << true << false << false << false;
  QTest::newRow("capitals") << "HTTP://EXAMPLE.COM or WWW.EXAMPLE.COM" << true << false << false << false;
  QTest::newRow("www at the start") << "www.example.org" << true << false << false << false;
  QTest::newRow("www in brackets") << "(www.example.org)" << true << false << false << false;
  QTest::newRow("www inside a word is no url") << "awww.nice" << false << false << false << false;
  QTest::newRow("bare :// is no url") << "smiley :// here" << false << false << false << false;
  QTest::newRow("bang command") << "!seen bob" << false << true << false << true;
  QTest::newRow("dot command") << ".weather paris" << false << true << false << true;
  QTest::newRow("at command") << "@op me" << false << true << false << true;
  QTest::newRow("tilde command") << "~quote" << false << true << false << true;
  // In these rows a prefix makes a command when a letter follows it. A digit, another dot or
  // nothing at all leaves the line as chat.
  QTest::newRow("prefix then digit is chat") << "!1 thing" << false << false << false << false;
  QTest::newRow("ellipsis is chat") << "... well" << false << false << false << false;
  QTest::newRow("prefix alone") << "!" << false << false << false << false;
  QTest::newRow("slash is no bot command but no reply either") << "/join #x" << false << false << false << true;
  QTest::newRow("ctcp version") << "\x01VERSION\x01" << false << false << true << false;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // D, C and C of DCC would become part of the character number. The A of ACTION needs the same
  // split, the V of VERSION does not.
  QTest::newRow("ctcp dcc") << "\x01"
                               "DCC SEND x 1 2 3\x01"
                            << false << false << true << false;
  QTest::newRow("action is chat") << "\x01"
                                     "ACTION waves\x01"
                                  << false << false << false << false;
  QTest::newRow("action word longer is ctcp") << "\x01"
                                                 "ACTIONS\x01"
                                              << false << false << true << false;
}

// Just holdsUrl gets lowered text with a blank added; the other three take the message as it came.
void TestReplyRules::lineFilters() {
  QFETCH(QString, text);
  QFETCH(bool, url);
  QFETCH(bool, command);
  QFETCH(bool, ctcp);
  QFETCH(bool, refusedAsReply);
  QCOMPARE(holdsUrl((text + QLatin1Char(' ')).toLower()), url);
  QCOMPARE(startsWithCommandPrefix(text), command);
  QCOMPARE(isCtcpRequest(text), ctcp);
  QCOMPARE(replyRefused(text), refusedAsReply);
}

// A chain where "goats" follows many words and "cheese" one: the message
// names both, and the draw picks by 1 / links.
void TestReplyRules::topicStartWordPrefersRareWords_data() {
  QTest::addColumn<double>("draw");
  QTest::addColumn<QString>("start");
  // goats has 3 links (weight 1/3), cheese 1 (weight 1): total 4/3, so
  // cheese takes the first three quarters, goats the last.
  QTest::newRow("low draw") << 0.0 << "cheese";
  // Scaled by the total of 4/3, a draw of 0.74 gives 0.987, still within the 1 that cheese holds,
  // while 0.76 gives 1.013 and falls to goats. Counting goats twice would move the border to 0.6
  // and fail this row.
  QTest::newRow("just below the border") << 0.74 << "cheese";
  QTest::newRow("just above the border") << 0.76 << "goats";
  QTest::newRow("highest draw") << 0.999 << "goats";
}

void TestReplyRules::topicStartWordPrefersRareWords() {
  QFETCH(double, draw);
  QFETCH(QString, start);
  Chain chain;
  learnText(chain, u"cheese is good. goats eat. goats run. goats sleep. ");
  ScriptedRandom rng;
  rng.Script({draw});
  // Words of the message in order: an unknown word, cheese, goats twice
  // (counted once), marks that learning drops, another unknown word.
  QCOMPARE(topicStartWord(chain, u"do \"cheese\", goats goats? nothing ", rng), start);
  // One number is drawn for the whole choice, not one for each candidate.
  QCOMPARE(rng.Taken, 1);
}

void TestReplyRules::topicStartWordWithoutKnownWordsDrawsNothing() {
  Chain chain;
  learnText(chain, u"cheese is good. ");
  ScriptedRandom rng;
  // "good" only leads to the sentence's end marker, which still counts as a
  // successor; "unknown" is not in the chain; "." is dropped as a mark.
  QCOMPARE(topicStartWord(chain, u"unknown words . ", rng), QString());
  QCOMPARE(topicStartWord(Chain(), u"cheese ", rng), QString());
  // The count is read before the next call, which has a known word to pick from, so the test
  // leaves open whether a lone candidate costs a draw.
  QCOMPARE(rng.Taken, 0);
  QCOMPARE(topicStartWord(chain, u"good ", rng), QStringLiteral("good"));
}

QTEST_GUILESS_MAIN(TestReplyRules)
#include "tst_replyrules.moc"
