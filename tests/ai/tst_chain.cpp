// The word table and its index: what addLink and nextWord do, and that the
// index answers exactly as a scan of the table in position order would.
#include "ChainDump.h"
#include "ai/Sentence.h"
#include "support/ScriptedRandom.h"

#include <QtTest>

#include <random>

namespace {

qint32 ScanFirst(const Chain& chain, QStringView word) {
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    if (chain.wordAt(pos) == word) return pos;
  }
  return 0;
}

qint32 ScanFirstWithLinks(const Chain& chain, QStringView word) {
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    if (chain.wordAt(pos) == word && !chain.links(pos).empty()) return pos;
  }
  return 0;
}

}  // namespace

class TestChain : public QObject {
  Q_OBJECT

 private slots:
  void addLinkBuildsTable_data();
  void addLinkBuildsTable();
  void nextWordPicksByFrequency();
  void nextWordFindsNothing_data();
  void nextWordFindsNothing();
  void nextWordUsesFirstCopyWithLinks();
  void indexEqualsScanOnRandomTables();
  void indexFollowsClearedAndCopiedTable();
  void linkListKeepsEveryLink();
  void randomStartWordCoversEveryPosition();
};

void TestChain::addLinkBuildsTable_data() {
  QTest::addColumn<QStringList>("pairs");
  QTest::addColumn<QString>("dump");

  QTest::newRow("first link on an empty chain puts the predecessor first")
      << QStringList{".", "Hi"} << QStringLiteral(".:hi; hi:");
  QTest::newRow("repeated successions keep their multiplicity and order")
      << QStringList{"a", "b", "a", "b", "a", "c"} << QStringLiteral("a:b,b,c; b:; c:");
  QTest::newRow("a word may follow itself") << QStringList{"a", "a"} << QStringLiteral("a:a");
  QTest::newRow("both words are lower-cased, unicode included")
      << QStringList{"ÄRGER", "Straße", "ärger", "STRASSE"}
      << QStringLiteral("ärger:straße,strasse; straße:; strasse:");
  QTest::newRow("the successor is created after the predecessor")
      << QStringList{"x", "y", "z", "x"} << QStringLiteral("x:y; y:; z:x");
}

void TestChain::addLinkBuildsTable() {
  QFETCH(QStringList, pairs);
  QFETCH(QString, dump);
  Chain chain;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) chain.addLink(pairs[i], pairs[i + 1]);
  QCOMPARE(SuccessorDump(chain), dump);
}

void TestChain::nextWordPicksByFrequency() {
  Chain chain;
  chain.addLink("a", "b");
  chain.addLink("a", "b");
  chain.addLink("a", "c");
  ScriptedRandom rng;
  // Links of 'a' are 2, 2, 3: a third of the range each.
  rng.Script({0.0, 0.34, 0.66, 0.67, 0.999});
  QStringList got;
  for (int i = 0; i < 5; ++i) got.append(nextWord(chain, "a", rng));
  QCOMPARE(got, (QStringList{"b", "b", "b", "c", "c"}));
  QCOMPARE(rng.Taken, 5);
}

void TestChain::nextWordFindsNothing_data() {
  QTest::addColumn<QString>("word");
  QTest::newRow("word not in the table") << QStringLiteral("zzz");
  QTest::newRow("word without successor") << QStringLiteral("hi");
  QTest::newRow("capitals are not lower-cased on lookup") << QStringLiteral("Hi");
  QTest::newRow("empty text") << QString();
}

void TestChain::nextWordFindsNothing() {
  QFETCH(QString, word);
  Chain chain;
  chain.addLink(".", "hi");
  ScriptedRandom rng;
  QCOMPARE(nextWord(chain, word, rng), QString());
  // Nothing to pick from, so nothing is drawn.
  QCOMPARE(rng.Taken, 0);

  Chain empty;
  QCOMPARE(nextWord(empty, word, rng), QString());
}

void TestChain::nextWordUsesFirstCopyWithLinks() {
  Chain chain;
  Push(chain, "x", {});
  Push(chain, "one", {});
  Push(chain, "two", {});
  Push(chain, "x", {2});
  Push(chain, "x", {3});
  ScriptedRandom rng;
  QCOMPARE(nextWord(chain, "x", rng), QStringLiteral("one"));
  QCOMPARE(chain.find(u"x"), 1);
  QCOMPARE(chain.findWithLinks(u"x"), 4);

  // Learning adds to the first copy, which from then on is the one walked.
  chain.addLink("x", "two");
  QCOMPARE(chain.wordCount(), 5);
  QCOMPARE(SuccessorDump(chain), QStringLiteral("x:two; one:; two:; x:one; x:two"));
  QCOMPARE(nextWord(chain, "x", rng), QStringLiteral("two"));

  // A walk that reaches the copy at position 5 draws from position 1.
  std::optional<QString> s = makeSentence(chain, "x", "bob", true, rng);
  QVERIFY(s);
  QCOMPARE(*s, QStringLiteral("X two."));
}

void TestChain::indexEqualsScanOnRandomTables() {
  std::mt19937 gen(7);
  const QStringList vocabulary{".", "a", "b", "c", "$n", "bob", "é", "", " ", "x:"};
  for (int round = 0; round < 200; ++round) {
    Chain chain;
    const int size = 1 + int(gen() % 30);
    for (int i = 0; i < size; ++i) {
      const qint32 pos = chain.append(vocabulary[qsizetype(gen() % vocabulary.size())]);
      const int links = int(gen() % 3);
      for (int j = 0; j < links; ++j) chain.addLink(pos, qint32(1 + gen() % size));
      // Interleave lookups with growth, so every step of the index is checked.
      if (gen() % 4 == 0) QCOMPARE(chain.find(vocabulary[1]), ScanFirst(chain, vocabulary[1]));
    }
    for (const QString& word : vocabulary + QStringList{"absent", "A"}) {
      QCOMPARE(chain.find(word), ScanFirst(chain, word));
      QCOMPARE(chain.findWithLinks(word), ScanFirstWithLinks(chain, word));
    }
    for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
      QCOMPARE(chain.walkFrom(pos), ScanFirstWithLinks(chain, chain.wordAt(pos)));
    }
  }
}

void TestChain::indexFollowsClearedAndCopiedTable() {
  Chain chain;
  chain.addLink("a", "b");
  QCOMPARE(chain.find(u"b"), 2);
  chain.clear();
  QCOMPARE(chain.find(u"b"), 0);
  Push(chain, "b", {1});
  QCOMPARE(chain.find(u"b"), 1);
  chain.addLink("c", "b");
  QCOMPARE(SuccessorDump(chain), QStringLiteral("b:b; c:b"));

  Chain copy = chain;
  copy.addLink("d", "c");
  QCOMPARE(copy.find(u"d"), 3);
  QCOMPARE(chain.find(u"d"), 0);
}

void TestChain::linkListKeepsEveryLink() {
  LinkList links;
  std::vector<qint32> expected;
  for (qint32 i = 1; i <= 1000; ++i) {
    links.push_back(i * 7);
    expected.push_back(i * 7);
    if (i == 1 || i == 2 || i == 3 || i == 500) {
      LinkList copy = links;
      QVERIFY(std::equal(copy.begin(), copy.end(), expected.begin(), expected.end()));
      LinkList moved = std::move(copy);
      QVERIFY(moved == links);
      QCOMPARE(copy.size(), 0);
    }
  }
  QVERIFY(std::equal(links.begin(), links.end(), expected.begin(), expected.end()));
  links.shrink_to_fit();
  QCOMPARE(links.heapBytes(), size_t(1000 * sizeof(qint32)));
  QVERIFY(std::equal(links.begin(), links.end(), expected.begin(), expected.end()));

  const LinkList listed{4, 5, 6};
  QCOMPARE(listed.size(), 3);
  QCOMPARE(listed.front(), 4);
  QCOMPARE(listed.back(), 6);
  QVERIFY(listed == (LinkList{4, 5, 6}));
  QVERIFY(listed != (LinkList{4, 5}));

  LinkList small;
  small.push_back(1);
  small = links;
  QVERIFY(small == links);
  links = LinkList();
  QVERIFY(links.empty());
  QCOMPARE(small.size(), 1000);
}

void TestChain::randomStartWordCoversEveryPosition() {
  Chain chain;
  chain.addLink(".", "a");
  chain.addLink("a", "b");
  ScriptedRandom rng;
  rng.Script({0.0, 0.34, 0.99});
  QCOMPARE(randomStartWord(chain, rng), QStringLiteral("."));
  QCOMPARE(randomStartWord(chain, rng), QStringLiteral("a"));
  QCOMPARE(randomStartWord(chain, rng), QStringLiteral("b"));
  Chain empty;
  QCOMPARE(randomStartWord(empty, rng), QString());
  QCOMPARE(rng.Taken, 3);
}

QTEST_GUILESS_MAIN(TestChain)
#include "tst_chain.moc"
