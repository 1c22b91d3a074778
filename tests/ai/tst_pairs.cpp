// Replies walked in pairs: where they start, the walk back from a word of the
// message, the pair and its fallback to the word before, walking again
// rather than repeating, and the pair file beside a chain file.
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/PairFormat.h"
#include "ai/Pairs.h"
#include "ai/Sentence.h"
#include "support/ScriptedRandom.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Learns each line as a channel would, with its pairs unless told not to.
void Learn(Chain& chain, Pairs& pairs, const QStringList& lines, bool withPairs = true) {
  for (const QString& line : lines) learnText(chain, line + QLatin1Char(' '), withPairs ? &pairs : nullptr);
}

// As a message is learned, with the blank that ends its last word.
quint64 HashOf(const QString& sentence) { return sentenceHashes(sentence + QLatin1Char(' ')).value(0); }

}  // namespace

class TestPairs : public QObject {
  Q_OBJECT

 private slots:
  void startWord_data();
  void startWord();
  void walkBack_data();
  void walkBack();
  void pairFallback_data();
  void pairFallback();
  void noParroting_data();
  void noParroting();
  void pairDraw_data();
  void pairDraw();
  void forgetKeepsPairsInStep();
  void pairFile_data();
  void pairFile();
};

void TestPairs::startWord_data() {
  QTest::addColumn<double>("draw");
  QTest::addColumn<QString>("sentence");
  // Three sentence starts, goats twice: a third of the range each.
  QTest::newRow("first start") << 0.0 << "Goats eat grass.";
  QTest::newRow("second start, then its pair") << 0.4 << "Sheep eat hay.";
  QTest::newRow("a start seen twice is drawn twice as often") << 0.9 << "Goats sleep.";
}

void TestPairs::startWord() {
  QFETCH(double, draw);
  Chain chain;
  Pairs pairs;
  Learn(chain, pairs, {"goats eat grass.", "sheep eat hay.", "goats sleep."});
  ScriptedRandom rng;
  rng.Script({draw});
  QTEST(makePairSentence(chain, pairs, 0, "bob", rng).value_or("none"), "sentence");
}

void TestPairs::walkBack_data() {
  QTest::addColumn<QString>("topic");
  QTest::addColumn<double>("draw");
  QTest::addColumn<QString>("sentence");
  // Back from the word by its predecessors, each as often as it was seen.
  QTest::newRow("back through the first predecessor") << "goat" << 0.0 << "The old goat eats grass.";
  QTest::newRow("back through the second") << "goat" << 0.6 << "A young goat sleeps.";
  QTest::newRow("a word that starts its sentence") << "the" << 0.0 << "The old goat eats grass.";
  // Back by single words: "goat" came after "old" as well.
  QTest::newRow("the last word of a sentence") << "sleeps" << 0.0 << "The old goat sleeps.";
}

void TestPairs::walkBack() {
  QFETCH(QString, topic);
  QFETCH(double, draw);
  Chain chain;
  Pairs pairs;
  Learn(chain, pairs, {"the old goat eats grass.", "a young goat sleeps."});
  ScriptedRandom rng;
  rng.Script({draw});
  QTEST(makePairSentence(chain, pairs, chain.find(topic), "bob", rng).value_or("none"), "sentence");
  QVERIFY(pairs.hasReverseIndex());
  // Learned from now on, it is in the index too.
  Learn(chain, pairs, {"one goat flies."});
  QCOMPARE(pairs.before(chain, chain.find(u"goat")).size(), 3);
}

void TestPairs::pairFallback_data() {
  QTest::addColumn<bool>("secondWithPairs");
  QTest::addColumn<QString>("sentence");
  // Both walks start at "two" and then draw the first of everything: after
  // "two cat" the pair knows "ran"; without it, "cat" alone has "sat" first.
  QTest::newRow("the pair, where it was seen") << true << "Two cat ran.";
  QTest::newRow("the word before, where the pair never was") << false << "Two cat sat.";
}

void TestPairs::pairFallback() {
  QFETCH(bool, secondWithPairs);
  Chain chain;
  Pairs pairs;
  Learn(chain, pairs, {"one cat sat."});
  // As a chain of an older program learned it: no pairs.
  Learn(chain, pairs, {"two cat ran."}, secondWithPairs);
  ScriptedRandom rng;
  rng.Script({0.6});
  QTEST(makePairSentence(chain, pairs, 0, "bob", rng).value_or("none"), "sentence");
  QCOMPARE(pairs.pairCount(), secondWithPairs ? 6 : 3);
}

void TestPairs::noParroting_data() {
  QTest::addColumn<QList<double>>("draws");
  QTest::addColumn<QStringList>("message");
  QTest::addColumn<QString>("sentence");
  QTest::addColumn<int>("walks");
  // Starts we/they/you a third each; after "eat red" the pair has "apples"
  // (a third of eat's links), "grass" (the last third); zeros elsewhere.
  QTest::newRow("a new sentence at once") << QList<double>{0.9} << QStringList{} << "You eat red apples." << 1;
  QTest::newRow("a learned sentence is walked again")
      << QList<double>{0, 0, 0, 0, 0, 0, 0.9} << QStringList{} << "We eat red grass." << 2;
  QTest::newRow("so is the message") << QList<double>{0, 0, 0, 0, 0, 0, 0.9, 0, 0.9} << QStringList{"We eat red grass!"}
                                     << "You eat red apples." << 3;
  QTest::newRow("every walk repeats: the first of the best")
      << QList<double>{} << QStringList{} << "We eat red apples." << 5;
  QTest::newRow("a learned sentence beats the message")
      << QList<double>{0, 0, 0, 0, 0.9, 0, 0.9, 0, 0, 0, 0, 0} << QStringList{"we eat red apples"}
      << "You eat red grass." << 5;
}

void TestPairs::noParroting() {
  QFETCH(QList<double>, draws);
  QFETCH(QStringList, message);
  Chain chain;
  Pairs pairs;
  Learn(chain, pairs, {"we eat red apples.", "they eat green apples.", "you eat red grass."});
  QVERIFY(pairs.knowsSentence(HashOf("we eat red apples")));
  QVERIFY(!pairs.knowsSentence(HashOf("we eat red grass")));
  ScriptedRandom rng;
  for (const double d : draws) rng.Draws.push_back(d);
  QList<quint64> avoid;
  for (const QString& m : message) avoid += sentenceHashes(m.toLower() + QLatin1Char(' '));
  int walks = 0;
  QTEST(makePairSentence(chain, pairs, 0, "bob", rng, NoByteLimit, avoid, &walks).value_or("none"), "sentence");
  QTEST(walks, "walks");
}

void TestPairs::pairDraw_data() {
  QTest::addColumn<double>("draw");
  QTest::addColumn<QString>("later");  // learned after a first draw
  QTest::addColumn<QString>("forget");
  QTest::addColumn<QString>("word");  // drawn after "a x"
  // "a" has twelve links, more than are looked through whole: after "a x"
  // come "one", "two", "three" in the order learned, one draw among them.
  QTest::newRow("the first") << 0.0 << ""
                             << ""
                             << "one";
  QTest::newRow("the last") << 0.9 << ""
                            << ""
                            << "three";
  QTest::newRow("learned since the words were grouped") << 0.9 << "a x four"
                                                        << ""
                                                        << "four";
  QTest::newRow("learned since, the grouped ones first") << 0.6 << "a x four"
                                                         << ""
                                                         << "three";
  QTest::newRow("a forgotten word is drawn no more") << 0.9 << ""
                                                     << "three"
                                                     << "two";
}

void TestPairs::pairDraw() {
  QFETCH(double, draw);
  QFETCH(QString, later);
  QFETCH(QString, forget);
  Chain chain;
  Pairs pairs;
  Learn(chain, pairs,
        {"a x one", "a b", "a c", "a x two", "a d", "a e", "a f", "a g", "a h", "a i", "a j", "a x three"});
  const auto drawn = [&](double r) {
    ScriptedRandom rng;
    rng.Script({r});
    const qint32 word = pairs.drawAfter(chain, chain.find(u"a"), chain.find(u"x"), rng);
    // One draw, and only one.
    if (rng.Taken != 1) return QStringLiteral("%1 draws").arg(rng.Taken);
    return word ? chain.wordAt(word).toString() : QStringLiteral("none");
  };
  QCOMPARE(drawn(0.5), QStringLiteral("two"));
  if (!later.isEmpty()) Learn(chain, pairs, {later});
  if (!forget.isEmpty()) {
    pairs.remove(chain, forget, false);
    chain.remove(forget);
    pairs.chainChanged(chain);
  }
  QTEST(drawn(draw), "word");
}

void TestPairs::forgetKeepsPairsInStep() {
  Chain chain;
  Pairs pairs;
  Learn(chain, pairs, {"one cat sat.", "two dogs sat."});
  QCOMPARE(pairs.before(chain, chain.find(u"sat")).size(), 2);
  // What the chain's removal takes out goes from the pairs first.
  pairs.remove(chain, u"cat", false);
  chain.remove(u"cat");
  pairs.chainChanged(chain);
  const qint32 two = chain.find(u"two");
  const qint32 dogs = chain.find(u"dogs");
  QCOMPARE(chain.links(chain.find(u".")), (LinkList{chain.find(u"one"), two}));
  QCOMPARE(pairs.next(chain.find(u"."), 0), 0);  // "cat" came after "one"
  QCOMPARE(pairs.next(chain.find(u"."), 1), dogs);
  // "one" lost its only link (to "cat"), and its pair with it.
  QCOMPARE(chain.links(chain.find(u"one")).size(), 0);
  QCOMPARE(pairs.nextLists()[std::size_t(chain.find(u"one")) - 1].size(), 0);
  QCOMPARE(pairs.before(chain, chain.find(u"sat")), LinkList{dogs});
  ScriptedRandom rng;
  QCOMPARE(pairs.drawAfter(chain, two, dogs, rng), chain.find(u"sat"));
}

void TestPairs::pairFile_data() {
  QTest::addColumn<QByteArray>("from");  // replaced in the written file
  QTest::addColumn<QByteArray>("to");    // "<cut>": the file ends where from was
  QTest::addColumn<QString>("why");      // empty: read back as written

  const QByteArray cut("<cut>");
  QTest::newRow("read back as written") << QByteArray() << QByteArray() << "";
  QTest::newRow("another version line") << QByteArray("zibbet pairs 1\n") << QByteArray("zibbet pairs 2\n")
                                        << "its first line is not \"zibbet pairs 1\"";
  QTest::newRow("no version line") << QByteArray("zibbet pairs 1\n") << QByteArray()
                                   << "its first line is not \"zibbet pairs 1\"";
  QTest::newRow("cut short before its end") << QByteArray("end\n") << cut << "it is cut short";
  QTest::newRow("cut short in a line") << QByteArray(",\n1,\n0,") << cut << "it is cut short";
  QTest::newRow("cut short in the sentences")
      << QByteArray("\n1,\n") << QByteArray("\n1,\n") + cut << "it is cut short";
  QTest::newRow("a word out of range") << QByteArray("\n4,\n") << QByteArray("\n9,\n")
                                       << "line 4 names a word beyond the chain's 5";
  QTest::newRow("written for another chain") << QByteArray("5 6 ") << QByteArray("7 6 ")
                                             << "it was written for another chain (7 words and 6 links, not 5 and 6)";
  QTest::newRow("more pairs than links") << QByteArray("\n4,\n") << QByteArray("\n4,4,\n")
                                         << "line 4 has more pairs than its word has links";
  QTest::newRow("fewer pairs than links")
      << QByteArray("\n3,3,\n") << QByteArray("\n3,\n") << "line 3 has fewer pairs than its word has links";
  QTest::newRow("not a number") << QByteArray("\n4,\n") << QByteArray("\nx,\n")
                                << "line 4 holds something other than numbers and commas";
}

void TestPairs::pairFile() {
  QFETCH(QByteArray, from);
  QFETCH(QByteArray, to);
  Chain chain;
  Pairs pairs;
  // ". goats eat grass" and "sheep eat": five words with the mark, six links.
  Learn(chain, pairs, {"goats eat grass.", "sheep eat"});
  QTemporaryDir dir;
  const QString path = pairFilePath(dir.filePath("chain.zbt"));
  QCOMPARE(path, dir.filePath("chain.zbt.pairs"));
  {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(writePairFile(out, chain, pairs));
  }
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  f.close();
  // A line a word: after "." both starts go on with "eat"; after "goats eat"
  // comes "grass", after "eat grass" the end, as after "sheep eat".
  QVERIFY2(bytes.startsWith("zibbet pairs 1\n5 6 2\n3,3,\n4,\n1,\n0,\n1,\n"), bytes.constData());
  QVERIFY(bytes.endsWith("\nend\n"));
  if (!from.isEmpty()) {
    const qsizetype at = to.endsWith("<cut>") ? bytes.lastIndexOf(from) : bytes.indexOf(from);
    QVERIFY2(at >= 0, bytes.constData());
    if (to.endsWith("<cut>"))
      bytes = bytes.left(at) + to.chopped(5);
    else
      bytes.replace(at, from.size(), to);
  }
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  QVERIFY(f.open(QIODevice::ReadOnly));
  QString why;
  const std::optional<Pairs> read = readPairFile(f, chain, qint64(1) << 30, &why);
  QTEST(why, "why");
  QCOMPARE(bool(read), why.isEmpty());
  if (!read) return;
  QCOMPARE(read->pairCount(), pairs.pairCount());
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos)
    for (qint32 k = 0; k < chain.links(pos).size(); ++k) QCOMPARE(read->next(pos, k), pairs.next(pos, k));
  QVERIFY(read->knowsSentence(HashOf("goats eat grass")));
  QVERIFY(read->knowsSentence(HashOf("sheep eat")));
  QCOMPARE(read->sentenceCount(), 2);
}

QTEST_GUILESS_MAIN(TestPairs)
#include "tst_pairs.moc"
