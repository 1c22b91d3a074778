// The word table and its index: what addLink and nextWord do, and that the
// index answers exactly as a scan of the table in position order would.
#include "ChainDump.h"
#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/Sentence.h"
#include "support/ScriptedRandom.h"

#include <QtTest>

#include <cstdlib>
#include <limits>
#include <new>
#include <random>

namespace {

// Counts the requests the chain's tables make to grow, failing every one
// from the n-th on as a full heap would.
int GrowRequests = 0;
// Set by a test before it installs CountingRealloc: at 0 the very first request would already
// fail.
int FailGrowFrom = 0;
void* CountingRealloc(void* block, std::size_t bytes) {
  // A refused request leaves the old block as it was, just as a failing realloc does, so the
  // caller still owns it.
  return ++GrowRequests >= FailGrowFrom ? nullptr : std::realloc(block, bytes);
}

// The slow reference answer for Chain::find: the lowest position holding the word, or 0, which is
// free to mean "absent" because positions start at 1.
qint32 ScanFirst(const Chain& chain, QStringView word) {
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    if (chain.wordAt(pos) == word) return pos;
  }
  return 0;
}

// The reference for findWithLinks: copies with an empty link list are passed over, so in "x=; y=;
// x=2" the answer for x is 3, where ScanFirst says 1.
qint32 ScanFirstWithLinks(const Chain& chain, QStringView word) {
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    if (chain.wordAt(pos) == word && !chain.links(pos).empty()) return pos;
  }
  return 0;
}

}  // namespace

// Qt Test runs each private slot as a test, and once per row where a slot of the same name ending
// in _data supplies rows. The tests build their own chains; the only state they share is the
// growth counter and the chain's realloc hook, used by the last one.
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
  void removeTakesWordsAndLinks_data();
  void removeTakesWordsAndLinks();
  void removedChainSavesLoadsAndWalks();
  void arenaHoldsAnyText_data();
  void arenaHoldsAnyText();
  void arenaKeepsManyWords();
  void memoryBytesCountsWhatIsHeld();
  void failedGrowthLeavesTheChainAsItWas();
};

void TestChain::addLinkBuildsTable_data() {
  QTest::addColumn<QStringList>("pairs");
  QTest::addColumn<QString>("dump");

  // The pairs column is a flat list, predecessor then successor, and the dump shows the words in
  // position order.
  QTest::newRow("first link on an empty chain puts the predecessor first")
      << QStringList{".", "Hi"} << QStringLiteral(".:hi; hi:");
  QTest::newRow("repeated successions keep their multiplicity and order")
      << QStringList{"a", "b", "a", "b", "a", "c"} << QStringLiteral("a:b,b,c; b:; c:");
  QTest::newRow("a word may follow itself") << QStringList{"a", "a"} << QStringLiteral("a:a");
  // Lower-casing keeps the ß, so "Straße" and "STRASSE" become two different words, while both
  // spellings of "ärger" fall on one entry with two links.
  QTest::newRow("both words are lower-cased, unicode included")
      << QStringList{"ÄRGER", "Straße", "ärger", "STRASSE"}
      << QStringLiteral("ärger:straße,strasse; straße:; strasse:");
  // The second pair, z to x, appends only z, at position 3; x is found again at position 1.
  QTest::newRow("the successor is created after the predecessor")
      << QStringList{"x", "y", "z", "x"} << QStringLiteral("x:y; y:; z:x");
}

void TestChain::addLinkBuildsTable() {
  QFETCH(QStringList, pairs);
  QFETCH(QString, dump);
  Chain chain;
  // Steps over the list two at a time; a last word without a partner would be left out.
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
  // With three links, 0.34 and 0.66 both fall in the second third (0.66 * 3 = 1.98) and 0.67 in
  // the last (2.01), so the two links to b are drawn twice as often as the one to c.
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

// Each word is tried on a chain where "hi" exists but has no links, and then on a chain with no
// entries at all.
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
  // The x at position 1 has no links, so the walk uses the copy at position 4, whose only link, 2,
  // names "one". With a single link to pick from, the draw cannot change the result.
  QCOMPARE(nextWord(chain, "x", rng), QStringLiteral("one"));
  QCOMPARE(chain.find(u"x"), 1);
  QCOMPARE(chain.findWithLinks(u"x"), 4);

  // Learning adds to the first copy, which from then on is the one walked.
  chain.addLink("x", "two");
  // Both words were there already, so no entry is added: the link goes to position 1 and names
  // position 3.
  QCOMPARE(chain.wordCount(), 5);
  QCOMPARE(SuccessorDump(chain), QStringLiteral("x:two; one:; two:; x:one; x:two"));
  QCOMPARE(nextWord(chain, "x", rng), QStringLiteral("two"));

  // A walk that reaches the copy at position 5 draws from position 1.
  std::optional<QString> s = makeSentence(chain, "x", "bob", true, rng);
  QVERIFY(s);
  QCOMPARE(*s, QStringLiteral("X two."));
}

void TestChain::indexEqualsScanOnRandomTables() {
  // The fixed seed gives the same tables on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  // Ten words for up to 30 entries make repeated words common, which is where the first copy and
  // the first copy with links differ.
  const QStringList vocabulary{".", "a", "b", "c", "$n", "bob", "é", "", " ", "x:"};
  for (int round = 0; round < 400; ++round) {
    Chain chain;
    const int size = 1 + int(gen() % 30);
    // Every other table is read as a chain file is: from some word on, the
    // index is built only once they are all in.
    const int deferFrom = round % 2 ? int(gen() % quint32(size)) : size;
    for (int i = 0; i < size; ++i) {
      // In even rounds deferFrom equals size, which i never reaches, so the index is kept up to
      // date throughout.
      if (i == deferFrom) chain.deferIndex();
      const QString& word = vocabulary[qsizetype(gen() % vocabulary.size())];
      // One word takes the Latin-1 way in, so entries made by either append call must be found
      // alike.
      const qint32 pos = word == QLatin1String("x:") ? chain.appendLatin1("x:", 2) : chain.append(word);
      const int links = int(gen() % 3);
      // A link may name a position that is not filled yet, as in a chain file; by the end of the
      // loop all positions up to size exist.
      for (int j = 0; j < links; ++j) chain.addLink(pos, qint32(1 + gen() % size));
      // Interleave lookups with growth, so every step of the index is checked.
      if (i < deferFrom && gen() % 4 == 0) QCOMPARE(chain.find(vocabulary[1]), ScanFirst(chain, vocabulary[1]));
    }
    chain.indexDeferred();
    // The two extra words are in no table. "A" also shows that a lookup does not fold case to
    // reach "a".
    for (const QString& word : vocabulary + QStringList{"absent", "A"}) {
      QCOMPARE(chain.find(word), ScanFirst(chain, word));
      QCOMPARE(chain.findWithLinks(word), ScanFirstWithLinks(chain, word));
    }
    for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
      // walkFrom starts from a position instead of a text, yet must land on the same entry: the
      // first copy of that word with links, or 0 when no copy has any.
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
  // Positions start again at 1 after clear(), so this link makes b its own successor.
  Push(chain, "b", {1});
  QCOMPARE(chain.find(u"b"), 1);
  chain.addLink("c", "b");
  QCOMPARE(SuccessorDump(chain), QStringLiteral("b:b; c:b"));

  Chain copy = chain;
  copy.addLink("d", "c");
  // The copy has its own table and index: d is appended there at position 3, and the original
  // still does not know it.
  QCOMPARE(copy.find(u"d"), 3);
  QCOMPARE(chain.find(u"d"), 0);
}

void TestChain::linkListKeepsEveryLink() {
  LinkList links;
  std::vector<qint32> expected;
  for (qint32 i = 1; i <= 1000; ++i) {
    links.push_back(i * 7);
    expected.push_back(i * 7);
    // Copying and moving are tried at sizes around two links, the number per entry that
    // memoryBytesCountsWhatIsHeld allows to take no room of their own, and once on a long list.
    if (i == 1 || i == 2 || i == 3 || i == 500) {
      LinkList copy = links;
      QVERIFY(std::equal(copy.begin(), copy.end(), expected.begin(), expected.end()));
      LinkList moved = std::move(copy);
      QVERIFY(moved == links);
      // Reading the moved-from list is intended: LinkList has to leave it empty, not merely valid.
      QCOMPARE(copy.size(), 0);
    }
  }
  QVERIFY(std::equal(links.begin(), links.end(), expected.begin(), expected.end()));
  links.shrink_to_fit();
  // After shrinking, no spare capacity may remain: 1000 links of 4 bytes are exactly 4000 bytes.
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
  // Emptying the source shows that the assignment before it copied the links and did not share
  // them.
  links = LinkList();
  QVERIFY(links.empty());
  QCOMPARE(small.size(), 1000);
}

void TestChain::randomStartWordCoversEveryPosition() {
  Chain chain;
  chain.addLink(".", "a");
  chain.addLink("a", "b");
  ScriptedRandom rng;
  // Three words share the range equally: 0.34 * 3 = 1.02 gives the second and 0.99 * 3 = 2.97 the
  // third. Even b, which has no successor, can be a start word.
  rng.Script({0.0, 0.34, 0.99});
  QCOMPARE(randomStartWord(chain, rng), QStringLiteral("."));
  QCOMPARE(randomStartWord(chain, rng), QStringLiteral("a"));
  QCOMPARE(randomStartWord(chain, rng), QStringLiteral("b"));
  Chain empty;
  QCOMPARE(randomStartWord(empty, rng), QString());
  // The empty chain drew nothing, so only the three picks above are counted.
  QCOMPARE(rng.Taken, 3);
}

namespace {

// A chain file's table: "word=link link; ..." with positions from 1.
Chain FromLinkDump(const QString& dump) {
  Chain chain;
  // Splitting an empty text yields one empty entry, which would be appended as an empty word.
  if (dump.isEmpty()) return chain;
  for (const QString& entry : dump.split(QStringLiteral("; "))) {
    // The last equals sign ends the word, so the word may hold one itself, and "=2" gives the
    // empty word with a link to 2.
    const qsizetype eq = entry.lastIndexOf(QLatin1Char('='));
    const qint32 pos = chain.append(entry.left(eq));
    for (const QString& link : entry.mid(eq + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      chain.addLink(pos, link.toInt());
  }
  return chain;
}

// Every link names an entry, and the index answers as a scan does.
void VerifyConsistent(const Chain& chain) {
  // Counted by hand, because linkCount() is compared with it at the end and must still be right
  // after a removal.
  qint64 links = 0;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    for (const qint32 link : chain.links(pos)) {
      // A failed check leaves only this helper: the test is marked as failed, but the method that
      // called it goes on.
      QVERIFY2(link >= 1 && link <= chain.wordCount(), qPrintable(QString::number(link)));
      ++links;
    }
    QCOMPARE(chain.find(chain.wordAt(pos)), ScanFirst(chain, chain.wordAt(pos)));
    QCOMPARE(chain.findWithLinks(chain.wordAt(pos)), ScanFirstWithLinks(chain, chain.wordAt(pos)));
  }
  QCOMPARE(chain.linkCount(), links);
}

}  // namespace

void TestChain::removeTakesWordsAndLinks_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("containing");
  QTest::addColumn<QString>("after");
  QTest::addColumn<int>("words");
  QTest::addColumn<int>("links");

  // Positions are "." 1, cat 2, dog 3 and bird 4. Removing cat takes its own two links, one from
  // "." and two from dog, five in all; dog moves to position 2, so the remaining link of "."
  // changes from 3 to 2.
  const QString abc = QStringLiteral(".=2 3; cat=3 1; dog=2 2 1; bird=");
  QTest::newRow("a word in the middle, links to it renumbered")
      << abc << "cat" << false << ".=2; dog=1; bird=" << 1 << 5;
  QTest::newRow("the last word, which nothing links to")
      << abc << "bird" << false << ".=2 3; cat=3 1; dog=2 2 1" << 1 << 0;
  QTest::newRow("a word with no links in or out")
      << QStringLiteral("a=2; b=; c=2") << "b" << false << "a=; c=" << 1 << 2;
  QTest::newRow("the first word, every link from and to it")
      << abc << "." << false << "cat=2; dog=1 1; bird=" << 1 << 4;
  QTest::newRow("letter case counts: words are held lower-cased") << abc << "Cat" << false << abc << 0 << 0;
  QTest::newRow("a word nowhere in the chain") << abc << "cow" << false << abc << 0 << 0;
  // The b entries at 2 and 5 go, with one link of their own and one each from the first a and from
  // c. The second a, which linked to itself at 3, now does so at 2.
  QTest::newRow("every copy of a repeated word")
      << QStringLiteral("a=2 3; b=1; a=3; c=4 2; b=") << "b" << false << "a=2; a=2; c=3" << 2 << 3;
  // A link between two removed words counts once: two from cat, one each from scatter and catalog,
  // and the one from dog to catalog make five.
  QTest::newRow("containing takes every word holding the text")
      << QStringLiteral("cat=2 3; scatter=1; dog=4; catalog=3") << "cat" << true << "dog=" << 3 << 5;
  QTest::newRow("containing matches whole words too") << abc << "dog" << true << ".=2; cat=1; bird=" << 1 << 5;
  // Every word contains the empty text, so a plain substring match would clear the whole chain
  // here.
  QTest::newRow("an empty text takes only the empty word, even containing")
      << QStringLiteral("=2; a=1 3; b=") << "" << true << "a=2; b=" << 1 << 2;
  QTest::newRow("non-BMP text is matched unit for unit")
      << QStringLiteral("\U0001F600x=2; y=1; \U0001F600=1") << QStringLiteral("\U0001F600") << true << "y=" << 2 << 3;
  QTest::newRow("an empty text where no word is empty") << abc << "" << false << abc << 0 << 0;
  QTest::newRow("removing all by containing a common letter")
      << QStringLiteral("ab=2; ba=1") << "a" << true << "" << 2 << 2;
}

void TestChain::removeTakesWordsAndLinks() {
  QFETCH(QString, before);
  QFETCH(QString, text);
  QFETCH(bool, containing);
  Chain chain = FromLinkDump(before);
  // Checks the starting table first, so that a misread row is not taken for a fault in remove().
  QCOMPARE(LinkDump(chain), before);
  const Chain::Removal gone = chain.remove(text, containing);
  QTEST(LinkDump(chain), "after");
  QTEST(int(gone.words), "words");
  QTEST(int(gone.links), "links");
  VerifyConsistent(chain);
  // The chain keeps learning where it left off.
  chain.addLink(QStringLiteral("new"), QStringLiteral("dog"));
  // In rows that removed dog, or never had it, the word has just been appended again, so the index
  // must take new entries after a removal.
  VerifyConsistent(chain);
  QVERIFY(chain.find(u"new") > 0);
}

void TestChain::removedChainSavesLoadsAndWalks() {
  Chain chain;
  learnText(chain, u"the cat sat on the mat. the dog ate the cat's dinner. a cat is a cat. ");
  const qint32 wordsBefore = chain.wordCount();
  const Chain::Removal gone = chain.remove(u"cat", true);
  QCOMPARE(gone.words, 2);  // "cat" and "cat's"
  QCOMPARE(chain.wordCount(), wordsBefore - 2);
  QCOMPARE(chain.find(u"cat"), 0);
  VerifyConsistent(chain);

  // Written out and parsed again, the renumbered links must give the same table, position for
  // position.
  const std::optional<ChainFile> read = parseChainFile(chainFileBytes(QStringLiteral("#c"), chain));
  QVERIFY(read);
  QCOMPARE(LinkDump(read->chain), LinkDump(chain));
  QCOMPARE(SuccessorDump(read->chain), SuccessorDump(chain));

  // Walks from every word end, never on a forgotten word.
  ScriptedRandom rng;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    for (const double draw : {0.0, 0.5, 0.99}) {
      // Refilled before each walk, so that one draw steers it throughout: 0.0 takes the first link
      // at each step, 0.99 the last of a short list.
      rng.Draws.assign(60, draw);
      const std::optional<QString> s = makeSentence(chain, chain.wordAt(pos).toString(), "Bob", true, rng);
      // A walk may yield no sentence; only those that come back are checked.
      if (s) QVERIFY2(!s->contains(QLatin1String("cat")), qPrintable(*s));
    }
  }
  // The dot still starts and ends sentences.
  QVERIFY(chain.find(u".") > 0);
  QVERIFY(!chain.links(chain.find(u".")).empty());
}

void TestChain::arenaHoldsAnyText_data() {
  QTest::addColumn<QStringList>("words");

  // An empty word takes a position like any other: "bc" stands at 4, and looking up the empty text
  // gives 1.
  QTest::newRow("empty words between others") << QStringList{"", "a", "", "bc", ""};
  QTest::newRow("only empty words") << QStringList{"", "", ""};
  // A lone surrogate is not valid UTF-16 and would not survive a trip through UTF-8, so words have
  // to be kept unit for unit.
  QTest::newRow("non-BMP characters and a lone surrogate")
      << QStringList{QStringLiteral("\U0001F600"), QStringLiteral("a\U00010348b"), QString(QChar(0xd800)), "z"};
  QTest::newRow("words that differ only in their tail, past the first eight bytes")
      << QStringList{"abcdefghij", "abcdefghik", "abcdefgh", "abcdefghi", "abc", "ab", "a"};
  // These words differ in length alone, so comparing only the characters they have in common would
  // confuse them.
  QTest::newRow("a long word") << QStringList{QString(5000, QLatin1Char('x')), "x", QString(4999, QLatin1Char('x'))};
}

void TestChain::arenaHoldsAnyText() {
  QFETCH(QStringList, words);
  Chain chain;
  for (const QString& w : words) chain.append(w);
  QCOMPARE(chain.wordCount(), qint32(words.size()));
  for (qsizetype i = 0; i < words.size(); ++i) {
    QCOMPARE(chain.wordAt(qint32(i) + 1).toString(), words[i]);
    // A repeated word is found at its first copy, which indexOf gives counted from 0.
    QCOMPARE(chain.find(words[i]), qint32(words.indexOf(words[i])) + 1);
  }
  VerifyConsistent(chain);
  // A copy holds the same, and changing it leaves the original alone.
  Chain copy = chain;
  copy.append(QStringLiteral("more"));
  QCOMPARE(copy.wordCount(), chain.wordCount() + 1);
  for (qsizetype i = 0; i < words.size(); ++i) QCOMPARE(copy.wordAt(qint32(i) + 1).toString(), words[i]);
  QCOMPARE(chain.find(u"more"), 0);
}

void TestChain::arenaKeepsManyWords() {
  // Enough words that every table grows many times over.
  constexpr int Words = 200000;
  Chain chain;
  for (int i = 0; i < Words; ++i) {
    // Numbers written in base 36 are all different, so each call appends, at position i + 1.
    QCOMPARE(chain.findOrAppend(QString::number(i, 36)), qint32(i + 1));
    // Links each word to the one after it, which gives Words - 1 links, each naming its own
    // position plus one.
    if (i) chain.addLink(i, i + 1);
  }
  for (int i = 0; i < Words; i += 997) {
    QCOMPARE(chain.wordAt(i + 1).toString(), QString::number(i, 36));
    QCOMPARE(chain.find(QString::number(i, 36)), qint32(i + 1));
  }
  // The word is there already, so its position comes back and nothing is appended.
  QCOMPARE(chain.findOrAppend(QString::number(Words - 1, 36)), qint32(Words));
  QCOMPARE(chain.linkCount(), qint64(Words - 1));
  // Every third word goes; the rest keep their text and their order.
  const Chain::Removal gone = chain.remove(u"2", true);
  QVERIFY(gone.words > 0);
  QCOMPARE(chain.wordCount(), qint32(Words) - gone.words);
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos) {
    QVERIFY(!chain.wordAt(pos).contains(u'2'));
    // A link survives only when both its ends do, and two neighbours that both stay are still
    // neighbours after renumbering.
    for (const qint32 link : chain.links(pos)) QCOMPARE(link, pos + 1);
  }
  // The last word, 199999, is "4abj" in base 36; it holds no 2, so it stays and is still last.
  QCOMPARE(chain.find(QString::number(Words - 1, 36)), chain.wordCount());
}

void TestChain::memoryBytesCountsWhatIsHeld() {
  Chain chain;
  QCOMPARE(chain.memoryBytes(), std::size_t(0));
  qint64 units = 0;
  for (int i = 0; i < 5000; ++i) {
    const QString w = QStringLiteral("word%1").arg(i);
    units += w.size();
    const qint32 pos = chain.findOrAppend(w);
    // Some long link lists, which live outside the entry.
    for (int k = 0; k < i % 20; ++k) chain.addLink(pos, 1);
  }
  // Link lists run from 0 to 19 links, 190 for every 20 words, so 5000 words have 47500. The lower
  // bound leaves out two per word, which may sit inside the entry, and asks for the other 37500 at
  // 4 bytes each.
  const std::size_t held = chain.memoryBytes();
  // At least the text, the entries and the long lists' links.
  QVERIFY(held >= std::size_t(units) * 2 + 5000 * Chain::entryBytes() + std::size_t(chain.linkCount() - 2 * 5000) * 4);
  // Beside its text and links an entry takes 24 bytes and its index slot,
  // the tables' slack after growing included.
  QVERIFY(held <= std::size_t(units) * 2 * 2 + 5000 * 48 + std::size_t(chain.linkCount()) * 4 * 2);
  chain.clear();
  // clear() has to give the memory back, not just set the counts to zero.
  QCOMPARE(chain.memoryBytes(), std::size_t(0));
}

void TestChain::failedGrowthLeavesTheChainAsItWas() {
  // Enough words for the index and every table to grow several times.
  QStringList words;
  for (int i = 0; i < 300; ++i) words.append(QStringLiteral("w%1").arg(i));
  // Built without any failure, as the table each interrupted chain must match once it is finished.
  Chain whole;
  for (const QString& word : words) whole.findOrAppend(word);

  GrowRequests = 0;
  // No request reaches this number, so the first run only counts how often the tables grow.
  FailGrowFrom = std::numeric_limits<int>::max();
  chainTableRealloc = &CountingRealloc;
  {
    Chain counted;
    for (const QString& word : words) counted.findOrAppend(word);
  }
  chainTableRealloc = &std::realloc;
  const int requests = GrowRequests;
  // Makes sure the hook is really called; with no requests counted, the loop below would test
  // nothing.
  QVERIFY(requests > 10);

  // The same words in the same order make the same requests, so each round stops the growth at a
  // different one, and every request gets its turn to be the first that fails.
  for (int from = 1; from <= requests; ++from) {
    Chain chain;
    GrowRequests = 0;
    FailGrowFrom = from;
    chainTableRealloc = &CountingRealloc;
    qsizetype added = 0;
    try {
      // The count goes up only after the call returns, so after an exception it is the index of
      // the word that did not fit.
      for (; added < words.size(); ++added) chain.findOrAppend(words[added]);
    } catch (const std::bad_alloc&) {
    }
    // Put back before any check, because a failed QVERIFY returns at once and would leave the
    // failing hook in place.
    chainTableRealloc = &std::realloc;
    QVERIFY(added < words.size());
    // The word that did not fit left nothing behind: the ones before it are
    // where they were, each found, and the chain goes on as if it had never
    // run out.
    QCOMPARE(chain.wordCount(), qint32(added));
    for (qint32 p = 1; p <= chain.wordCount(); ++p) {
      QCOMPARE(chain.wordAt(p), QStringView(words[p - 1]));
      QCOMPARE(chain.find(words[p - 1]), p);
    }
    QCOMPARE(chain.find(words[added]), 0);
    // Starts with the very word that failed, so the retry has to work on the same chain.
    for (qsizetype i = added; i < words.size(); ++i) chain.findOrAppend(words[i]);
    QCOMPARE(SuccessorDump(chain), SuccessorDump(whole));
    for (const QString& word : words) QCOMPARE(chain.find(word), whole.find(word));
  }
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestChain)
#include "tst_chain.moc"
