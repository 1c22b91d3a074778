/*
 * Drives the chain inspector through the main window, with a fake connection below it. A typical
 * case makes a WindowWorld, joins #meadow so that slot 1 exists, fills that slot's chain directly
 * or by receiving chat lines, opens the inspector and reads its labels, table, list and bars back
 * by object name. Expected values are counted by hand or taken from the chain itself. The window
 * catches up with a changed chain on its own timer, so checks made after a change wait with the
 * QTRY macros or call refresh first.
 */
#include "WindowWorld.h"

#include "ai/Chain.h"
#include "ai/ChainFormat.h"
#include "channels/ChainFiles.h"
#include "channels/ChainTableModel.h"
#include "ui/ChainWindow.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// The chain inspector window on the real main window: a million words, the
// filter, sorting, the successor bars, predecessors, totals and following a
// chain that keeps learning.
class TestChainWindow : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this before the other slots, so the big chain is built once, outside the timings
  // of aMillionWords.
  void initTestCase();
  void aMillionWords();
  void chartBarsAreTheLinkCounts();
  void predecessorsOfTheSelectedWord();
  void followsLearningLive();
  void totals();
  // Supplies the rows for opens, which runs once for each.
  void opens_data();
  void opens();
  void forgetAsksForTheShownWord();
  void closesWhenItsSlotGoes();
};

namespace {

constexpr qint32 BigWords = 1000000;

// w1 .. w1000000, each followed by the next; every seventh also by w1.
const Chain& BigChain() {
  // Built on the first call and shared from then on; a slot gets its own copy through InMeadow.
  static const Chain chain = [] {
    Chain c;
    c.reserve(BigWords);
    // Positions start at 1, so word w7 sits at position 7 and i serves as both name and position.
    for (qint32 i = 1; i <= BigWords; ++i) c.append(QStringLiteral("w%1").arg(i));
    // Stops before the last word, which stays without links. That makes 999,999 links to the next
    // word and 142,857 back to w1, 1,142,856 in all.
    for (qint32 i = 1; i < BigWords; ++i) {
      c.addLink(i, i + 1);
      if (i % 7 == 0) c.addLink(i, 1);
    }
    return c;
  }();
  return chain;
}

// Joined to #meadow as slot 1, its chain replaced by chain.
void InMeadow(WindowWorld& w, const Chain& chain = Chain()) {
  // Connected sets the nick Zibbet, which the JOIN below must carry to count as our own and give
  // us a slot.
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n");
  // The chain goes in after the JOIN, since the slot does not exist before it.
  w.Table.slot(1)->chain = chain;
}

QHorizontalBarSeries* Bars(ChainWindow* win) {
  QChart* chart = win->findChild<QChartView*>(QStringLiteral("chtSuccessors"))->chart();
  // With no word chosen, or one without links, the chart has no series and callers get null.
  if (chart->series().isEmpty()) return nullptr;
  return qobject_cast<QHorizontalBarSeries*>(chart->series().first());
}

// The bars top to bottom as "category=count".
QStringList BarTexts(ChainWindow* win) {
  QStringList out;
  QHorizontalBarSeries* bars = Bars(win);
  if (!bars) return out;
  QChart* chart = win->findChild<QChartView*>(QStringLiteral("chtSuccessors"))->chart();
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).first());
  const QBarSet* set = bars->barSets().first();
  // A vertical category axis puts index 0 at the bottom, so reading backwards gives the bars from
  // the top down.
  for (int i = set->count() - 1; i >= 0; --i) out.append(axis->categories()[i] + "=" + QString::number(set->at(i)));
  return out;
}

QString Label(ChainWindow* win, const char* name) { return win->findChild<QLabel*>(QLatin1String(name))->text(); }

}  // namespace

void TestChainWindow::initTestCase() {
  QElapsedTimer t;
  t.start();
  QCOMPARE(BigChain().wordCount(), BigWords);
  qInfo("built a chain of %d words in %lld ms", BigWords, t.elapsed());
}

void TestChainWindow::aMillionWords() {
  WindowWorld w;
  InMeadow(w, BigChain());
  QElapsedTimer t;
  t.start();
  ChainWindow* win = w.W.openInspector(1);
  QVERIFY(win);
  QVERIFY(QTest::qWaitForWindowExposed(win));
  // Speed is a benchmark's business (bench_chainwindow); shown for information.
  qInfo("inspector open on %d words: %lld ms", BigWords, t.elapsed());

  auto* view = win->findChild<QTableView*>(QStringLiteral("tblWords"));
  ChainTableModel& model = win->model();
  QCOMPARE(model.rowCount(), BigWords);
  QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("w1"));
  view->scrollToBottom();
  QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  // The point lies 5 pixels in and 3 above the lower edge, so it hits the last row drawn; a row
  // within the last hundred is near enough.
  const QModelIndex last = view->indexAt(QPoint(5, view->viewport()->height() - 3));
  QVERIFY(last.isValid());
  QVERIFY(last.row() > BigWords - 100);
  QCOMPARE(model.index(BigWords - 1, 0).data().toString(), QStringLiteral("w1000000"));
  QCOMPARE(model.index(BigWords - 1, 2).data().toInt(), 0);
  QCOMPARE(model.index(6, 2).data().toInt(), 2);  // w7: w8 and w1

  t.restart();
  auto* filter = win->findChild<QLineEdit*>(QStringLiteral("txtFilter"));
  // The capital W shows that case is ignored. The matching rows are w99999 and w999990 to w999999,
  // eleven in all, still in chain order.
  filter->setText(QStringLiteral("W99999"));
  qInfo("filter over %d words: %lld ms", BigWords, t.elapsed());
  QStringList shown;
  for (int r = 0; r < model.rowCount(); ++r) shown.append(model.index(r, 0).data().toString());
  QStringList expected{"w99999"};
  for (int d = 0; d <= 9; ++d) expected.append(QStringLiteral("w99999%1").arg(d));
  QCOMPARE(shown, expected);

  filter->clear();
  QCOMPARE(model.rowCount(), BigWords);
  t.restart();
  view->sortByColumn(ChainTableModel::WordColumn, Qt::AscendingOrder);
  qInfo("sort of %d words by word: %lld ms", BigWords, t.elapsed());
  QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("w1"));
  // Words sort as text, where a prefix comes before what extends it: w1, w10, w100 and so on to
  // w1000000 fill rows 0 to 6, then w100001 follows.
  QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("w10"));
  QCOMPARE(model.index(6, 0).data().toString(), QStringLiteral("w1000000"));
  QCOMPARE(model.index(7, 0).data().toString(), QStringLiteral("w100001"));
  QCOMPARE(model.index(BigWords - 1, 0).data().toString(), QStringLiteral("w999999"));

  t.restart();
  view->sortByColumn(ChainTableModel::SuccessorsColumn, Qt::DescendingOrder);
  qInfo("sort of %d words by successors: %lld ms", BigWords, t.elapsed());
  // 142,857 words have two successors, then the rest one, the last word none.
  QCOMPARE(model.index(0, 1).data().toInt(), 2);
  // 1,000,000 / 7 is 142,857 in whole numbers: rows 0 to 142,856 hold the words with two
  // successors, and row 142,857 is the first with one.
  QCOMPARE(model.index(BigWords / 7 - 1, 1).data().toInt(), 2);
  QCOMPARE(model.index(BigWords / 7, 1).data().toInt(), 1);
  QCOMPARE(model.index(BigWords - 1, 0).data().toString(), QStringLiteral("w1000000"));

  view->sortByColumn(ChainTableModel::OccurrencesColumn, Qt::AscendingOrder);
  QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("w1000000"));
  QCOMPARE(model.index(BigWords - 1, 2).data().toInt(), 2);

  // w7's bars: w8 and w1, one link each.
  win->selectWord(7);
  // Each has one link of two; the word at the lower position is listed first, although the link to
  // w8 was added earlier.
  QCOMPARE(BarTexts(win), (QStringList{"w1 50.0%=1", "w8 50.0%=1"}));
  QCOMPARE(Label(win, "lblWords"), QLocale().toString(BigWords));
  QCOMPARE(Label(win, "lblLinks"), QLocale().toString(BigChain().linkCount()));
}

void TestChainWindow::chartBarsAreTheLinkCounts() {
  // "the" is followed by s1 once, s2 twice, ... s25 25 times: 20 bars and the others.
  Chain c;
  const qint32 the = c.append(QStringLiteral("the"));
  for (int k = 1; k <= 25; ++k) c.append(QStringLiteral("s%1").arg(k));
  // Position 1 is "the", so s1 is at 2 and s25 at 26. The links number 1 + 2 + ... + 25 = 325.
  for (int k = 1; k <= 25; ++k)
    for (int n = 0; n < k; ++n) c.addLink(the, 1 + k);
  WindowWorld w;
  InMeadow(w, c);
  ChainWindow* win = w.W.openInspector(1);
  QVERIFY(win);
  QVERIFY(BarTexts(win).isEmpty());
  win->selectWord(the);
  QCOMPARE(win->shownWord(), the);

  const QStringList bars = BarTexts(win);
  QCOMPARE(bars.size(), ChainWindow::TopSuccessors + 1);
  const qint32 total = c.links(the).size();
  // Bars run from the most links down: bar 0 is s25 with 25 of 325, 7.7%, and bar 19 is s6. The
  // expected count comes from the chain's own links.
  for (int i = 0; i < ChainWindow::TopSuccessors; ++i) {
    const int k = 25 - i;
    const qint32 pos = 1 + k;
    const qint32 links = qint32(std::count(c.links(the).begin(), c.links(the).end(), pos));
    QCOMPARE(links, k);
    QCOMPARE(bars[i], QStringLiteral("s%1 %2%=%3").arg(k).arg(100.0 * links / total, 0, 'f', 1).arg(links));
  }
  // s1 .. s5 summed.
  QCOMPARE(bars.last(), QStringLiteral("(others) %1%=15").arg(100.0 * 15 / total, 0, 'f', 1));
  // A word without links draws no bars.
  win->selectWord(2);
  // Position 2 is s1, which "the" links to but which has no links itself.
  QVERIFY(BarTexts(win).isEmpty());
}

void TestChainWindow::predecessorsOfTheSelectedWord() {
  WindowWorld w;
  InMeadow(w);
  // Here goat follows "the" twice and "a" once, and is followed by three different words, hence
  // three bars below.
  w.Receive(
      ":bob!b@h PRIVMSG #meadow :the goat eats\r\n"
      ":bob!b@h PRIVMSG #meadow :a goat sleeps\r\n"
      ":bob!b@h PRIVMSG #meadow :the goat runs\r\n");
  const Chain& c = w.Table.slot(1)->chain;
  ChainWindow* win = w.W.openInspector(1);
  QVERIFY(win);
  win->selectWord(c.find(u"goat"));
  auto* list = win->findChild<QListWidget*>(QStringLiteral("lstPredecessors"));
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines.append(list->item(i)->text());
  QCOMPARE(lines, (QStringList{"the (2)", "a (1)"}));
  QCOMPARE(BarTexts(win).size(), 3);
  // Selecting a row shows its word.
  auto* view = win->findChild<QTableView*>(QStringLiteral("tblWords"));
  // Goes through the table's selection instead of selectWord; rowOf turns the chain position into
  // the row where the model shows it.
  view->setCurrentIndex(win->model().index(win->model().rowOf(c.find(u"eats")), 0));
  QCOMPARE(win->shownWord(), c.find(u"eats"));
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->item(0)->text(), QStringLiteral("goat (1)"));
}

void TestChainWindow::followsLearningLive() {
  WindowWorld w;
  InMeadow(w);
  w.Receive(":bob!b@h PRIVMSG #meadow :the goat eats\r\n");
  ChainWindow* win = w.W.openInspector(1);
  QVERIFY(win);
  const Chain& c = w.Table.slot(1)->chain;
  win->selectWord(c.find(u"the"));
  QCOMPARE(BarTexts(win), QStringList{"goat 100.0%=1"});
  auto* filter = win->findChild<QLineEdit*>(QStringLiteral("txtFilter"));
  // Of the three words so far only goat contains an o.
  filter->setText(QStringLiteral("o"));
  QCOMPARE(win->model().rowCount(), 1);

  // Learned while the window is open: its timer brings it in, no call needed.
  w.Receive(":bob!b@h PRIVMSG #meadow :the cow moos loudly\r\n");
  QTRY_COMPARE(win->model().rowCount(), 4);  // goat, cow, moos, loudly
  // Six words and the sentence marker.
  QTRY_COMPARE(Label(win, "lblWords"), QStringLiteral("7"));
  // Compared without waiting, since the word count beside it has already caught up.
  QCOMPARE(Label(win, "lblLinks"), QLocale().toString(c.linkCount()));
  QTRY_COMPARE(BarTexts(win), (QStringList{"goat 50.0%=1", "cow 50.0%=1"}));
  // Counts of words already shown move as well.
  w.Receive(":bob!b@h PRIVMSG #meadow :the goat sleeps\r\n");
  // The row can be taken before the window catches up: "sleeps" has no o, so the filter keeps it
  // out and goat's row stays the same.
  const int goatRow = win->model().rowOf(c.find(u"goat"));
  QTRY_COMPARE(win->model().index(goatRow, ChainTableModel::OccurrencesColumn).data().toInt(), 2);
  QTRY_COMPARE(win->model().index(goatRow, ChainTableModel::SuccessorsColumn).data().toInt(), 2);

  // Another, smaller chain in the slot's place: shown afresh, no word chosen.
  filter->clear();
  Chain other;
  other.addLink(QStringLiteral("hen"), QStringLiteral("egg"));
  w.Table.slot(1)->chain = std::move(other);
  QTRY_COMPARE(win->model().rowCount(), 2);
  // 0 stands for no word, as positions start at 1.
  QCOMPARE(win->shownWord(), 0);
  QVERIFY(BarTexts(win).isEmpty());
}

void TestChainWindow::totals() {
  QTemporaryDir dir;
  WindowWorld w;
  InMeadow(w);
  w.Receive(":bob!b@h PRIVMSG #meadow :the goat eats grass\r\n");
  ChainWindow* win = w.W.openInspector(1);
  QVERIFY(win);
  const Channel& chan = *w.Table.slot(1);
  const QLocale locale;
  QCOMPARE(Label(win, "lblWords"), QStringLiteral("5"));  // and the sentence marker
  QCOMPARE(Label(win, "lblLinks"), locale.toString(chan.chain.linkCount()));
  // The size is that of the bytes a save would write now; after the save below it is compared with
  // the file itself.
  QCOMPARE(Label(win, "lblFileSize"), locale.formattedDataSize(chainFileBytes(chan.name, chan.chain).size()));
  QCOMPARE(Label(win, "lblMemory"),
           locale.formattedDataSize(qint64(chan.chain.memoryBytes() + chan.pairs.memoryBytes())));
  QCOMPARE(Label(win, "lblPairs"), QStringLiteral("4"));  // each link knows the word after it
  QCOMPARE(Label(win, "lblSaved"), QStringLiteral("never"));

  const QString path = dir.filePath(QStringLiteral("meadow.zbt"));
  QVERIFY(w.Z.chainFiles().saveChain(1, path));
  win->refresh();
  QVERIFY(chan.chainSavedAt.isValid());
  QCOMPARE(Label(win, "lblSaved"), locale.toString(chan.chainSavedAt, QLocale::ShortFormat));
  QCOMPARE(Label(win, "lblFileSize"), locale.formattedDataSize(QFileInfo(path).size()));

  // The file size follows learning a few ticks later.
  w.Receive(":bob!b@h PRIVMSG #meadow :a much longer line of words than before\r\n");
  // More than one refresh, because the size is not worked out anew on each.
  for (int i = 0; i < 10; ++i) win->refresh();
  QCOMPARE(Label(win, "lblFileSize"), locale.formattedDataSize(chainFileBytes(chan.name, chan.chain).size()));

  // A loaded chain file was last saved when the file was written.
  QVERIFY(w.Z.chainFiles().loadChain(path));
  // The loaded chain gets slot 2, as #meadow still holds slot 1.
  ChainWindow* loaded = w.W.openInspector(2);
  QVERIFY(loaded);
  QCOMPARE(loaded->windowTitle(), QStringLiteral("Chain of #meadow (file)"));
  QCOMPARE(Label(loaded, "lblSaved"), locale.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat));
}

void TestChainWindow::opens_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("channel list menu") << "menu";
  QTest::newRow("Ctrl+I") << "shortcut";
  QTest::newRow("/inspect") << "command";
}

void TestChainWindow::opens() {
  QFETCH(QString, how);
  WindowWorld w;
  w.Show();
  InMeadow(w);
  w.Receive(":Zibbet!z@h JOIN #barn\r\n");
  w.Table.slot(2)->chain.addLink(QStringLiteral("hay"), QStringLiteral("bale"));
  // Slot 2 is the one shown; the menu asks for the row clicked.
  auto open = [&] {
    // A failed check in this lambda returns from the lambda only, and the test goes on after it.
    if (how == "menu") {
      // Rows count from 0, so row 1 is slot 2. The caller owns the menu.
      std::unique_ptr<QMenu> menu(w.W.channelMenu(1));
      QStringList texts;
      for (const QAction* a : menu->actions()) texts.append(a->text());
      QCOMPARE(texts, (QStringList{QStringLiteral("&Inspect chain..."), QStringLiteral("Import &logs..."),
                                   QStringLiteral("Channel &settings...")}));
      menu->actions().first()->trigger();
    } else if (how == "shortcut") {
      // The shortcut needs the main window to be active before the key is sent.
      w.W.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&w.W));
      QTest::keyClick(&w.W, Qt::Key_I, Qt::ControlModifier);
    } else {
      auto* cmd = w.Find<QLineEdit>("txtCmd");
      QTest::keyClicks(cmd, QStringLiteral("/inspect"));
      QTest::keyClick(cmd, Qt::Key_Return);
    }
  };
  const QRect before = w.W.geometry();
  open();
  ChainWindow* win = w.W.inspector(2);
  QVERIFY(win);
  QVERIFY(win->isVisible());
  QCOMPARE(win->windowTitle(), QStringLiteral("Chain of #barn"));
  QCOMPARE(win->model().rowCount(), 2);
  QVERIFY(!w.W.inspector(1));
  // Asked again, the same window comes up.
  open();
  QCOMPARE(w.W.inspector(2), win);
  // Inspectors are children of the main window, so a second one would be counted here.
  QCOMPARE(w.W.findChildren<ChainWindow*>().size(), 1);
  QCOMPARE(w.W.geometry(), before);
  QVERIFY(w.Tcp.Sends.isEmpty() || !w.Sent().join(QString()).contains("inspect"));
}

void TestChainWindow::forgetAsksForTheShownWord() {
  WindowWorld w;
  InMeadow(w);
  w.Receive(":bob!b@h PRIVMSG #meadow :the goat eats\r\n");
  ChainWindow* win = w.W.openInspector(1);
  QVERIFY(win);
  QSignalSpy asked(win, &ChainWindow::forgetRequested);
  auto* forget = win->findChild<QPushButton*>(QStringLiteral("cmdForget"));
  QVERIFY(!forget->isEnabled());
  win->selectWord(w.Table.slot(1)->chain.find(u"goat"));
  QVERIFY(forget->isEnabled());
  QTest::mouseClick(forget, Qt::LeftButton);
  QCOMPARE(asked.size(), 1);
  QCOMPARE(asked[0][0].toInt(), 1);
  QCOMPARE(asked[0][1].toString(), QStringLiteral("goat"));
  // The window's handler takes it out of the chain with every link to it.
  const Chain& chain = w.Table.slot(1)->chain;
  QCOMPARE(chain.find(u"goat"), 0);
  // Removing a word may move those behind it, so the links that remain must still lie within the
  // shorter chain.
  for (qint32 p = 1; p <= chain.wordCount(); ++p)
    for (const qint32 link : chain.links(p)) QVERIFY(link >= 1 && link <= chain.wordCount());
  QVERIFY(w.Table.slot(1)->brain.dirty());
  // The two links are the one from "the" to goat and the one from goat to eats.
  QVERIFY(
      PaneLines(w.Find<QPlainTextEdit>("txtServer")).contains("Forgot 1 word and 2 links from the chain of #meadow."));
  // The same from the table's menu, for another word.
  win->refresh();
  // The position is looked up again, since it may differ now that goat is gone.
  win->selectWord(chain.find(u"eats"));
  auto* view = win->findChild<QTableView*>(QStringLiteral("tblWords"));
  QCOMPARE(view->actions().size(), 1);
  view->actions().first()->trigger();
  QCOMPARE(asked.size(), 2);
  QCOMPARE(asked[1][1].toString(), QStringLiteral("eats"));
  QCOMPARE(chain.find(u"eats"), 0);
}

void TestChainWindow::closesWhenItsSlotGoes() {
  WindowWorld w;
  InMeadow(w);
  w.Receive(":bob!b@h PRIVMSG #meadow :the goat eats\r\n");
  // QPointer turns null when the window is deleted, which the checks below rely on.
  QPointer<ChainWindow> win = w.W.openInspector(1);
  QVERIFY(win);
  QVERIFY(!w.W.openInspector(5));
  // Our PART empties the slot but keeps its chain: the window stays.
  w.Receive(":Zibbet!z@h PART #meadow\r\n");
  win->refresh();
  QVERIFY(win);
  QCOMPARE(win->model().rowCount(), w.Table.slot(1)->chain.wordCount());
  QVERIFY(win->model().rowCount() > 0);
  // Still to be had for the channel we left.
  win->close();
  // Deletion after close can wait for the event loop, hence the retry.
  QTRY_VERIFY(!win);
  win = w.W.openInspector(1);
  QVERIFY(win);
  // The number given out again drops the old chain and its window.
  w.Receive(":Zibbet!z@h JOIN #barn\r\n");
  QTRY_VERIFY(!win);
  QVERIFY(!w.W.inspector(1));
}

// QTEST_MAIN makes the application object that widgets need; the moc file is included because the
// Q_OBJECT class is declared in this source.
QTEST_MAIN(TestChainWindow)
#include "tst_chainwindow.moc"
