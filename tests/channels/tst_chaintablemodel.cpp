/*
 * Shows small hand-made chains through a ChainTableModel and compares its rows, order and signals
 * with values worked out by hand. Most cases start from one six-word chain, held beside the model
 * that reads it, so a test can change the chain and see what the model shows before and after
 * refresh(). Rows are counted from 0 and can be filtered or sorted, while chain positions start at
 * 1 and 0 means no word; positionAt() leads from one to the other. The last cases need no model:
 * they check the functions that count successors and predecessors and foretell a chain file's
 * size.
 */
#include "ai/ChainDump.h"
#include "ai/ChainFormat.h"
#include "channels/ChainTableModel.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

// The chain inspector's table over a chain, and the counts it shows beside it.
class TestChainTableModel : public QObject {
  Q_OBJECT

 private slots:
  void rowsShowTheChainsOwnCounts();
  // Qt Test pairs a test with its data slot by the _data ending and runs the test once for each
  // row added there, so the two must be renamed together.
  void filter_data();
  void filter();
  void sort_data();
  void sort();
  void sortByWordFollowsTextOrder_data();
  void sortByWordFollowsTextOrder();
  void sortKeepsTheSelectedWord();
  void refreshAddsLearnedWords_data();
  void refreshAddsLearnedWords();
  void refreshRedrawsNewLinksOfOldWords();
  void refreshStartsAfreshWhenTheChainShrinks();
  void rowsBeyondAShrunkChainShowNothing();
  void successorShares_data();
  void successorShares();
  void predecessors_data();
  void predecessors();
  void fileSizeEqualsWrittenFile_data();
  void fileSizeEqualsWrittenFile();
};

namespace {

// the -> goat x3, Cow; goat -> eats; Cow -> eats; eats -> the, grass;
// grass -> nothing; GOATHERD -> goat.
Chain Meadow() {
  // Links are positions in the order of these calls, starting at 1, and may point at words pushed
  // later: {2, 3, 2, 2} on "the" means goat, Cow, goat, goat. Many expected values below rest on
  // this order, so a word added in the middle shifts them.
  Chain c;
  Push(c, "the", {2, 3, 2, 2});
  Push(c, "goat", {4});
  Push(c, "Cow", {4});
  Push(c, "eats", {1, 5});
  Push(c, "grass", {});
  Push(c, "GOATHERD", {2});
  return c;
}

// The model gets the chain through a callback that captures this, so a Shown must stay where it
// was built. Chain_ and Source stand before Model because members are initialised in that order,
// and the callback reads both. With Source false the callback returns null, as for a chain that is
// gone.
struct Shown {
  explicit Shown(Chain c) : Chain_(std::move(c)), Model([this] { return Source ? &Chain_ : nullptr; }) {}
  Chain Chain_;
  bool Source = true;
  ChainTableModel Model;

  // Reads through index() and data() as a view would, so filter and sort order show in the result.
  QStringList Words() const {
    QStringList out;
    for (int r = 0; r < Model.rowCount(); ++r) out.append(Model.index(r, 0).data().toString());
    return out;
  }
  QVariant At(int row, int column) const { return Model.index(row, column).data(); }
};

}  // namespace

void TestChainTableModel::rowsShowTheChainsOwnCounts() {
  Shown s(Meadow());
  QCOMPARE(s.Model.rowCount(), 6);
  QCOMPARE(s.Model.columnCount(), 3);
  QCOMPARE(s.Words(), (QStringList{"the", "goat", "Cow", "eats", "grass", "GOATHERD"}));
  // Successors are different words, links every one with repeats.
  const int distinct[] = {2, 1, 1, 2, 0, 1};
  // "the" has the links 2, 3, 2, 2: two different successors but four links.
  const int links[] = {4, 1, 1, 2, 0, 1};
  for (int r = 0; r < 6; ++r) {
    QCOMPARE(s.At(r, ChainTableModel::SuccessorsColumn).toInt(), distinct[r]);
    QCOMPARE(s.At(r, ChainTableModel::OccurrencesColumn).toInt(), links[r]);
    QCOMPARE(s.Model.positionAt(r), r + 1);
  }
  // One row past the end and row -1 both give 0, which is no word's position.
  QCOMPARE(s.Model.positionAt(6), 0);
  QCOMPARE(s.Model.positionAt(-1), 0);
}

void TestChainTableModel::filter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("words");
  QTest::newRow("empty shows all") << "" << QStringList{"the", "goat", "Cow", "eats", "grass", "GOATHERD"};
  QTest::newRow("substring anywhere") << "oat" << QStringList{"goat", "GOATHERD"};
  QTest::newRow("letter case ignored") << "GoAt" << QStringList{"goat", "GOATHERD"};
  QTest::newRow("one letter") << "o" << QStringList{"goat", "Cow", "GOATHERD"};
  QTest::newRow("nothing matches") << "zz" << QStringList{};
}

void TestChainTableModel::filter() {
  QFETCH(QString, text);
  QFETCH(QStringList, words);
  Shown s(Meadow());
  // "ea" leaves only "eats". A second filter that searched just the rows still shown would then
  // find nothing for "oat", so this proves that the whole chain is searched again.
  s.Model.setFilter(QStringLiteral("ea"));  // a filter before, replaced
  s.Model.setFilter(text);
  QCOMPARE(s.Words(), words);
  // Counts stay those of the word a row shows.
  for (int r = 0; r < s.Model.rowCount(); ++r)
    QCOMPARE(s.At(r, 2).toInt(), s.Chain_.links(s.Model.positionAt(r)).size());
}

void TestChainTableModel::sort_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<bool>("descending");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("words");
  // Equal keys keep the chain's order.
  QTest::newRow("word up") << 0 << false << "" << QStringList{"Cow", "GOATHERD", "eats", "goat", "grass", "the"};
  // Upper case sorts before lower case here, although the filter ignores case: Cow and GOATHERD
  // come before eats going up, and last going down.
  QTest::newRow("word down") << 0 << true << "" << QStringList{"the", "grass", "goat", "eats", "GOATHERD", "Cow"};
  QTest::newRow("successors up") << 1 << false << "" << QStringList{"grass", "goat", "Cow", "GOATHERD", "the", "eats"};
  // Descending is the ascending list read backwards, ties included: eats (position 4) comes before
  // the (position 1), though both have two successors.
  QTest::newRow("successors down") << 1 << true << "" << QStringList{"eats", "the", "GOATHERD", "Cow", "goat", "grass"};
  QTest::newRow("links up") << 2 << false << "" << QStringList{"grass", "goat", "Cow", "GOATHERD", "eats", "the"};
  QTest::newRow("links down") << 2 << true << "" << QStringList{"the", "eats", "GOATHERD", "Cow", "goat", "grass"};
  // Column -1 has to undo the sort by links that the test makes first, not just leave the rows as
  // they are.
  QTest::newRow("no column: the chain's order")
      << -1 << false << "" << QStringList{"the", "goat", "Cow", "eats", "grass", "GOATHERD"};
  QTest::newRow("sorted and filtered") << 0 << false << "o" << QStringList{"Cow", "GOATHERD", "goat"};
}

void TestChainTableModel::sort() {
  QFETCH(int, column);
  QFETCH(bool, descending);
  QFETCH(QString, filter);
  QFETCH(QStringList, words);
  Shown s(Meadow());
  s.Model.sort(2, Qt::DescendingOrder);  // an earlier sort is replaced
  s.Model.setFilter(filter);
  s.Model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  QCOMPARE(s.Words(), words);
  // Taking the filter away keeps the sort and shows every word again.
  s.Model.setFilter(QString());
  QCOMPARE(s.Model.rowCount(), 6);
}

void TestChainTableModel::sortByWordFollowsTextOrder_data() {
  QTest::addColumn<QStringList>("words");  // in chain order
  // All five begin with the same eight letters, so comparing only the start of the words would
  // leave them tied.
  QTest::newRow("long words alike in their first letters")
      << QStringList{"goatherding", "goatherdess", "goatherd", "goatherder", "goatherdesses"};
  QTest::newRow("prefixes and empty words") << QStringList{"ab", "", "a", "abc", "", "b"};
  // The length has to count: if a zero letter ended the comparison, all three words would be equal
  // and stay in chain order.
  QTest::newRow("a zero letter inside") << QStringList{QString("a") + QChar(0) + "b", "a", QString("a") + QChar(0)};
  // QString's < compares UTF-16 units, not code points: a letter past the basic plane sorts by its
  // surrogates, which lie below the units from 0xE000 up.
  QTest::newRow("letters past the basic plane and umlauts") << QStringList{
      QString::fromUtf8("\xF0\x9F\x90\x90"), QString::fromUtf8("\xC3\xA4"), "z", QString::fromUtf8("\xEF\xBF\xBD")};
}

void TestChainTableModel::sortByWordFollowsTextOrder() {
  QFETCH(QStringList, words);
  Chain c;
  for (const QString& w : words) c.append(w);
  Shown s(std::move(c));
  s.Model.sort(ChainTableModel::WordColumn);
  QStringList expected = words;
  std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a < b; });
  QCOMPARE(s.Words(), expected);
  // Equal words keep the chain's order.
  for (int r = 1; r < s.Model.rowCount(); ++r) {
    // Equal words look the same in the list above, so only their positions can show a swap. The
    // two empty words of the second data row are at positions 2 and 5 and must come in that order.
    if (s.Words()[r] == s.Words()[r - 1]) QVERIFY(s.Model.positionAt(r) > s.Model.positionAt(r - 1));
  }
}

void TestChainTableModel::sortKeepsTheSelectedWord() {
  Shown s(Meadow());
  // A view holds its selection in such indexes. The sort must move them along with their word: a
  // reset would make this one invalid, and an index left alone would point at another word in row
  // 3.
  const QPersistentModelIndex held(s.Model.index(3, 0));  // "eats"
  s.Model.sort(0, Qt::AscendingOrder);
  QVERIFY(held.isValid());
  QCOMPARE(held.row(), 2);
  QCOMPARE(held.data().toString(), QStringLiteral("eats"));
  s.Model.sort(-1);
  QCOMPARE(held.row(), 3);
}

void TestChainTableModel::refreshAddsLearnedWords_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<int>("sortColumn");
  QTest::addColumn<QStringList>("words");  // after "goatling" and "hay" were learned
  QTest::newRow("chain order") << "" << -1
                               << QStringList{"the", "goat", "Cow", "eats", "grass", "GOATHERD", "goatling", "hay"};
  QTest::newRow("filtered: only matching words come") << "goat" << -1 << QStringList{"goat", "GOATHERD", "goatling"};
  // Learned words wait at the end until the next sort.
  QTest::newRow("sorted") << "" << 0
                          << QStringList{"Cow", "GOATHERD", "eats", "goat", "grass", "the", "goatling", "hay"};
}

void TestChainTableModel::refreshAddsLearnedWords() {
  QFETCH(QString, filter);
  QFETCH(int, sortColumn);
  QFETCH(QStringList, words);
  Shown s(Meadow());
  s.Model.setFilter(filter);
  s.Model.sort(sortColumn);
  // refresh() tells whether anything changed; with the chain untouched it returns false.
  QVERIFY(!s.Model.refresh());
  QSignalSpy inserted(&s.Model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&s.Model, &QAbstractItemModel::modelReset);
  const int before = s.Model.rowCount();
  s.Chain_.addLink(QStringLiteral("goatling"), QStringLiteral("hay"));
  // Not shown until the model is told.
  QCOMPARE(s.Model.rowCount(), before);
  QVERIFY(s.Model.refresh());
  QCOMPARE(s.Words(), words);
  QCOMPARE(reset.size(), 0);
  // Both new words are announced by one insertion, not one each. With the filter "goat" only
  // goatling comes in, so the rows go from 2 to 3.
  QCOMPARE(inserted.size(), words.size() > before ? 1 : 0);
  // The known counts cover the whole chain whatever the filter hides: 6 words and 2 new ones, 9
  // links and 1 new one.
  QCOMPARE(s.Model.knownWords(), 8);
  QCOMPARE(s.Model.knownLinks(), 10);
  QVERIFY(!s.Model.refresh());
}

void TestChainTableModel::refreshRedrawsNewLinksOfOldWords() {
  Shown s(Meadow());
  // Asking now makes the model count grass before its links change; the refresh must not go on
  // showing that 0.
  QCOMPARE(s.At(4, 1).toInt(), 0);  // grass, counted once (and kept)
  QSignalSpy changed(&s.Model, &QAbstractItemModel::dataChanged);
  s.Chain_.addLink(5, 1);
  s.Chain_.addLink(5, 2);
  s.Chain_.addLink(5, 2);
  // No word was added, so the word count alone would not give the change away; the links went from
  // 9 to 12. Grass now leads to the once and to goat twice: two successors, three links.
  QVERIFY(s.Model.refresh());
  QCOMPARE(changed.size(), 1);
  QCOMPARE(s.At(4, 1).toInt(), 2);
  QCOMPARE(s.At(4, 2).toInt(), 3);
}

void TestChainTableModel::refreshStartsAfreshWhenTheChainShrinks() {
  Shown s(Meadow());
  s.Model.setFilter(QStringLiteral("e"));
  QSignalSpy reset(&s.Model, &QAbstractItemModel::modelReset);
  Chain other;
  Push(other, "hen", {2});
  Push(other, "egg", {});
  s.Chain_ = std::move(other);
  QVERIFY(s.Model.refresh());
  QCOMPARE(reset.size(), 1);
  // The filter outlives the reset; both new words contain an "e" and so both are shown.
  QCOMPARE(s.Words(), (QStringList{"hen", "egg"}));
  // The slot's chain gone altogether.
  s.Source = false;
  QVERIFY(s.Model.refresh());
  QCOMPARE(s.Model.rowCount(), 0);
}

void TestChainTableModel::rowsBeyondAShrunkChainShowNothing() {
  Shown s(Meadow());
  s.Model.sort(0);
  const int rows = s.Model.rowCount();
  // The model is not told. Its row count may not follow the chain by itself, because Qt's views
  // rely on every change of rows being announced.
  s.Chain_.clear();
  // A view may draw before the next refresh: rows stay, their text is gone.
  QCOMPARE(s.Model.rowCount(), rows);
  // Validity is asked for, since an invalid QVariant would also read as 0 or as an empty text.
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < 3; ++col) QVERIFY(!s.At(r, col).isValid());
  QCOMPARE(s.Model.distinctSuccessors(1), 0);
}

void TestChainTableModel::successorShares_data() {
  QTest::addColumn<int>("pos");
  QTest::addColumn<int>("top");
  QTest::addColumn<QList<int>>("positions");  // 0 is the sum of the others
  QTest::addColumn<QList<int>>("counts");
  QTest::newRow("most frequent first") << 1 << 20 << QList<int>{2, 3} << QList<int>{3, 1};
  // The sum comes on top of the limit: with top 1, goat keeps its 3 and the single link to Cow
  // goes into an extra entry at position 0.
  QTest::newRow("the rest summed") << 1 << 1 << QList<int>{2, 0} << QList<int>{3, 1};
  QTest::newRow("ties in chain order") << 4 << 20 << QList<int>{1, 5} << QList<int>{1, 1};
  QTest::newRow("no links") << 5 << 20 << QList<int>{} << QList<int>{};
  QTest::newRow("no such word") << 9 << 20 << QList<int>{} << QList<int>{};
}

void TestChainTableModel::successorShares() {
  QFETCH(int, pos);
  QFETCH(int, top);
  QFETCH(QList<int>, positions);
  QFETCH(QList<int>, counts);
  const Chain c = Meadow();
  QList<int> gotPos, gotCount;
  // The leading :: is needed, as the test method of the same name hides the function.
  for (const SuccessorShare& s : ::successorShares(c, pos, top)) {
    gotPos.append(s.pos);
    gotCount.append(s.count);
  }
  QCOMPARE(gotPos, positions);
  QCOMPARE(gotCount, counts);
}

void TestChainTableModel::predecessors_data() {
  QTest::addColumn<int>("pos");
  QTest::addColumn<QList<int>>("positions");
  QTest::addColumn<QList<int>>("counts");
  // Here pos in a result is the word that leads to the one asked for: the (1) links to goat three
  // times, GOATHERD (6) once.
  QTest::newRow("by how often") << 2 << QList<int>{1, 6} << QList<int>{3, 1};
  QTest::newRow("ties in chain order") << 4 << QList<int>{2, 3} << QList<int>{1, 1};
  QTest::newRow("never follows") << 6 << QList<int>{} << QList<int>{};
}

void TestChainTableModel::predecessors() {
  QFETCH(int, pos);
  QFETCH(QList<int>, positions);
  QFETCH(QList<int>, counts);
  const Chain c = Meadow();
  QList<int> gotPos, gotCount;
  for (const SuccessorShare& s : predecessorsOf(c, pos)) {
    gotPos.append(s.pos);
    gotCount.append(s.count);
  }
  QCOMPARE(gotPos, positions);
  QCOMPARE(gotCount, counts);
}

void TestChainTableModel::fileSizeEqualsWrittenFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<QList<int>>("links");  // every word gets these
  QTest::newRow("empty chain") << "#c" << QStringList{} << QList<int>{};
  QTest::newRow("plain words") << "#meadow" << QStringList{"the", "goat"} << QList<int>{1, 2, 2};
  // Sizes are in UTF-8 bytes, not letters: "äst" has 3 letters but takes 4 bytes, "€uro" has 4 and
  // takes 6.
  QTest::newRow("two- and three-byte letters") << "#wiese" << QStringList{"ziege", "äst", "€uro"} << QList<int>{3};
  // Such a letter is two QChars but four bytes in UTF-8; counting each half as a three-byte letter
  // would give six.
  QTest::newRow("letters outside the basic plane")
      << QString::fromUtf8("#\xF0\x9F\x90\x90") << QStringList{QString::fromUtf8("\xF0\x9F\x90\x90goat")}
      << QList<int>{1};
  // Half a surrogate pair has no UTF-8 form, so the size must count whatever the writer puts in
  // its place.
  QTest::newRow("lone surrogate") << "#c" << QStringList{QString(QChar(0xd800)) + "x"} << QList<int>{1};
  QTest::newRow("empty word and empty name") << "" << QStringList{"", "a"} << QList<int>{1};
  // Link numbers are written in decimal, so these sit where a digit is added, 9 and 10 or 99999
  // and 100000, and end at the largest 32-bit int. Only their length matters; the chain has a
  // single word.
  QTest::newRow("long link numbers") << "#c" << QStringList{"a"} << QList<int>{1, 9, 10, 99999, 100000, 2147483647};
}

void TestChainTableModel::fileSizeEqualsWrittenFile() {
  QFETCH(QString, name);
  QFETCH(QStringList, words);
  QFETCH(QList<int>, links);
  Chain c;
  for (const QString& w : words) {
    const qint32 pos = c.append(w);
    for (int l : links) c.addLink(pos, l);
  }
  // The cast gives both sides one type, which QCOMPARE needs.
  QCOMPARE(chainFileSize(name, c), qint64(chainFileBytes(name, c).size()));
}

// The guiless main makes only a QCoreApplication, so the model is tested without a view or a
// display.
QTEST_GUILESS_MAIN(TestChainTableModel)
#include "tst_chaintablemodel.moc"
