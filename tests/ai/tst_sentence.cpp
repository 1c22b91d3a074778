// Learning a text into a chain, and the sentences a walk of the chain gives,
// with the nick placeholder expanded.
#include "ChainDump.h"
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Sentence.h"
#include "support/ScriptedRandom.h"

#include <QtTest>

// Tests the path from chat text to a finished sentence: learning text into a chain, walking the
// chain from a start word, and expanding "$n" and "$$" in what comes out. Each data slot fills a
// table of rows and the slot of the same name without _data runs once per row, with chains built
// anew inside each run. Chains are compared as text dumps of words and their successors, sentences
// as whole strings. Random draws come from a scripted source, so the length limit of a walk can be
// checked by counting them.
class TestSentence : public QObject {
  Q_OBJECT

 private slots:
  void expandNick_data();
  void expandNick();
  void learning_data();
  void learning();
  void sentence_data();
  void sentence();
  void walkStopsAfterFiftyWords();
};

void TestSentence::expandNick_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expanded");
  QTest::newRow("placeholder before a mark") << "$n!"
                                             << "Bob!";
  QTest::newRow("capital N is no placeholder") << "$N"
                                               << "$N";
  QTest::newRow("trailing dollar vanishes") << "a$"
                                            << "a";
  QTest::newRow("other character after dollar") << "$x"
                                                << "$x";
  // "$$" is used up as a pair and gives one dollar, so the n after it is plain text and not a
  // placeholder.
  QTest::newRow("escaped placeholder") << "$$n"
                                       << "$n";
  QTest::newRow("escaped dollar") << "costs $$5"
                                  << "costs $5";
  // Pairs are taken from the left: in "$$$n" the first two dollars give "$", and the remaining
  // "$n" gives "Bob".
  QTest::newRow("several placeholders") << "$n, $n and $$$n"
                                        << "Bob, Bob and $Bob";
  QTest::newRow("no dollar") << "plain"
                             << "plain";
}

void TestSentence::expandNick() {
  QFETCH(QString, text);
  QFETCH(QString, expanded);
  const QString before = text;
  // The leading :: is needed because this slot has the same name as the function under test and
  // would hide it here.
  QCOMPARE(::expandNick(text, QStringLiteral("Bob")), expanded);
  // The caller's string must come through unchanged; the expansion is a new string.
  QCOMPARE(text, before);
}

void TestSentence::learning_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("dump");
  QTest::addColumn<int>("learned");

  // A dump entry is a word, a colon and its successors. "." is the sentence marker: it leads to
  // each word that starts a sentence, here "hello" and "i", and ends of sentences lead back to it.
  // The 8 counts learned words, repeats included, and not the marker.
  QTest::newRow("worked example") << "hello $n, how are you? i am fine. "
                                  << ".:hello,i; hello:$n; $n:how; how:are; are:you; you:.; i:am; am:fine; fine:." << 8;
  QTest::newRow("only dots and marks") << "... ?! "
                                       << "" << 0;
  QTest::newRow("punctuation inside a word joins it") << "a,b don\"t "
                                                      << ".:ab; ab:dont; dont:" << 2;
  QTest::newRow("colon after a nick") << "hey $n: "
                                      << ".:hey; hey:$n; $n:" << 2;
  // One colon is taken off the end, so "a::" is stored as the word "a:", and the last "a::" in the
  // dump is that word with no successor.
  QTest::newRow("only one colon goes") << "a:: "
                                       << ".:a:; a::" << 1;
  QTest::newRow("a lone colon is no word") << "a : b "
                                           << ".:a; a:b; b:" << 2;
  // "wow?!" ends in a mark, so it links to "." and "ok" starts a sentence. "wow!)" ends in a
  // bracket: the mark inside is dropped, the word becomes "wow)" and no sentence ends.
  QTest::newRow("last character decides the sentence end") << "wow?! ok wow!) "
                                                           << ".:wow,ok; wow:.; ok:wow); wow):" << 3;
  // Dots standing alone give neither a word nor a sentence end, so "hello" links straight on to
  // "there".
  QTest::newRow("dots after a word end no sentence") << "hello ... there "
                                                     << ".:hello; hello:there; there:" << 2;
  // An octal escape takes at most three digits, so the "a" after \001 stays a letter; a hex escape
  // would swallow it.
  QTest::newRow("action framing is dropped") << "\001action waves\001 "
                                             << ".:action; action:waves; waves:" << 2;
  QTest::newRow("line feed separates, carriage return is dropped") << "a\nb\r c "
                                                                   << ".:a; a:b; b:c; c:" << 3;
  QTest::newRow("text that was not lower-cased is stored lower-case") << "Hi THERE "
                                                                      << ".:hi; hi:there; there:" << 2;
}

void TestSentence::learning() {
  QFETCH(QString, text);
  QFETCH(QString, dump);
  QFETCH(int, learned);
  Chain chain;
  QCOMPARE(learnText(chain, text), qint64(learned));
  QCOMPARE(SuccessorDump(chain), dump);

  // The same text again doubles every link.
  learnText(chain, text);
  // Holds only if repeated links are kept as duplicates and the second pass starts from the marker
  // again. Running on from the last word of "a:: " would give "a:" a single link to itself, an odd
  // count.
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) QCOMPARE(chain.links(pos).size() % 2, 0);
}

void TestSentence::sentence_data() {
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("sentence");

  // In these rows a word has at most one successor, so the outcome doesn't depend on what the
  // random source draws.
  const QStringList greet{"hello $n how are you."};
  QTest::newRow("worked example") << greet << "hello"
                                  << "Bob"
                                  << "Hello Bob how are you.";
  // The marker is not printed itself: the sentence opens with its successor, which gets the
  // capital.
  QTest::newRow("start at the sentence marker") << QStringList{"hello there"} << "."
                                                << "x"
                                                << "Hello there.";
  QTest::newRow("only successor is the marker") << QStringList{"are you?"} << "you"
                                                << "x"
                                                << "You.";
  // An expanded nick at the start keeps its own case, so "bob" is not capitalised as an ordinary
  // first word is.
  QTest::newRow("start word is the placeholder") << greet << "$n"
                                                 << "bob"
                                                 << "bob how are you.";
  QTest::newRow("escaped dollar") << QStringList{"costs $$5 now"} << "costs"
                                  << "x"
                                  << "Costs $5 now.";
  QTest::newRow("word without successor ends the walk") << QStringList{"a b"} << "a"
                                                        << "x"
                                                        << "A b.";
  QTest::newRow("no successor at all") << QStringList{"a b"} << "b"
                                       << "x"
                                       << "";
  // Words are stored in lower case and the start word is looked up as given, so "A" misses the
  // stored "a".
  QTest::newRow("capital start is not found") << QStringList{"a b"} << "A"
                                              << "x"
                                              << "";
  // With an empty nick "$n" expands to nothing, and that drops the whole sentence, although "how
  // are you" could still follow.
  QTest::newRow("first successor expands to nothing") << greet << "hello"
                                                      << ""
                                                      << "";
  QTest::newRow("first letter beyond ascii") << QStringList{"été chaud"} << "été"
                                             << "x"
                                             << "Été chaud.";
}

void TestSentence::sentence() {
  QFETCH(QStringList, messages);
  QFETCH(QString, start);
  QFETCH(QString, nick);
  QFETCH(QString, sentence);
  Chain chain;
  for (const QString& m : messages) learnText(chain, m + QLatin1Char(' '));
  ScriptedRandom rng;
  const std::optional<QString> got = makeSentence(chain, start, nick, true, rng);
  // An absent result and an empty one both compare equal to "", so these rows don't tell the two
  // apart.
  QCOMPARE(got.value_or(QString()), sentence);
}

void TestSentence::walkStopsAfterFiftyWords() {
  Chain chain;
  // A word that is its own only successor never reaches an end, so just the length limit can stop
  // this walk.
  chain.addLink("a", "a");
  ScriptedRandom rng;
  const std::optional<QString> got = makeSentence(chain, "a", "x", true, rng);
  QVERIFY(got);
  // The limit counts the words after the start word: "A" plus 50 times " a" is 51 words with 50
  // spaces.
  QCOMPARE(*got, QStringLiteral("A") + QString(QStringLiteral(" a")).repeated(50) + QLatin1Char('.'));
  QCOMPARE(got->count(QLatin1Char(' ')), 50);
  // The first successor, then one draw after each of the 50 words.
  QCOMPARE(rng.Taken, 51);

  // Without expanding the start word, as /say builds its sentence.
  chain.addLink("$n", "a");
  // The nick "vorbo" is passed but must not show up: with false the start word stays as a literal
  // "$n".
  const std::optional<QString> said = makeSentence(chain, "$n", "vorbo", false, rng);
  QVERIFY(said);
  QVERIFY(said->startsWith(QStringLiteral("$n a a")));
}

QTEST_GUILESS_MAIN(TestSentence)
#include "tst_sentence.moc"
