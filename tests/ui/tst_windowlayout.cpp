#include "WindowWorld.h"
#include "ui/FindBar.h"
#include "ui/WindowLayout.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

// The main window grows: the panes take the room, the splitters move them,
// and the window comes back as it was left.
class TestWindowLayout : public QObject {
  Q_OBJECT

 private slots:
  void panesTakeTheRoom();
  void tabOrderStaysAsItWas();
  void splittersMoveThePanes();
  void logShowsTwentyFiveLinesAt1366x768();
  void findBarTakesARowFromTheLog();
  void rememberedAcrossARestart();
  void maximisedIsRemembered();
};

namespace {

// Lines the pane shows whole.
int WholeLinesShown(QPlainTextEdit* pane) {
  const int h = pane->viewport()->height();
  const QTextCursor top = pane->cursorForPosition(QPoint(2, 1));
  QTextCursor bottom = pane->cursorForPosition(QPoint(2, h - 1));
  int lines = bottom.blockNumber() - top.blockNumber() + 1;
  if (pane->cursorRect(bottom).bottom() >= h) --lines;
  if (pane->cursorRect(top).top() < 0) --lines;
  return lines;
}

// A program and its window on a settings store that outlives them, as the
// settings file outlives a run of the program.
struct Run {
  explicit Run(FakeSettingsStore& store) : Z(Tcp, Rng, Files, DataFolders::standard(), &store) {
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
  }
  TemporaryFolders Folders;
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  App Z;
  MainWindow W{Z};
};

}  // namespace

void TestWindowLayout::panesTakeTheRoom() {
  WindowWorld w;
  w.Show();
  auto* server = w.Find<QPlainTextEdit>("txtServer");
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  auto* roster = w.Find<QListWidget>("lstAllPeople");
  auto* channels = w.Find("lstChannels");
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  const QSize serverBefore = server->size(), logBefore = log->size(), rosterBefore = roster->size();
  const QSize channelsBefore = channels->size();
  const QRect connectBefore = w.Find("cmdConnect")->geometry();
  const QRect addBefore = w.Find("cmdAdd")->geometry();

  w.W.resize(900, 700);
  QTRY_COMPARE(cmd->geometry(), QRect(0, 700 - 25, 900, 25));
  // Wider and taller: the panes grow both ways, the log the most; the
  // channel list widens in its frame.
  QVERIFY(server->width() == 900 && server->height() > serverBefore.height());
  QVERIFY(log->width() > logBefore.width());
  QVERIFY(log->height() - logBefore.height() > server->height() - serverBefore.height());
  QCOMPARE(roster->height(), log->height());
  QVERIFY(roster->width() >= rosterBefore.width());
  QCOMPARE(channels->width(), channelsBefore.width() + 900 - 401);
  QCOMPARE(w.Find<QGroupBox>("frmChans")->width(), 900);
  // The buttons keep their places and sizes; the percent button moves with
  // the frame's right edge.
  QCOMPARE(w.Find("cmdConnect")->geometry(), connectBefore);
  QCOMPARE(w.Find("cmdAdd")->geometry(), addBefore);
  QCOMPARE(w.Find("cmdChange")->geometry().right(), 900 - 1 - 8);
  // Every pane still ends inside the window, above the command line.
  for (QWidget* p : {static_cast<QWidget*>(server), static_cast<QWidget*>(log), static_cast<QWidget*>(roster)})
    QVERIFY(p->mapTo(&w.W, QPoint(0, p->height())).y() < cmd->y());

  // Back to the first size: back to the first arrangement.
  w.W.resize(WindowLayout::defaultSize());
  QTRY_COMPARE(log->size(), QSize(281, 82));
  QCOMPARE(server->size(), serverBefore);
  QCOMPARE(channels->size(), channelsBefore);
}

void TestWindowLayout::tabOrderStaysAsItWas() {
  WindowWorld w;
  QStringList order;
  for (QWidget* f = w.W.nextInFocusChain(); f && f != &w.W; f = f->nextInFocusChain())
    if ((f->focusPolicy() & Qt::TabFocus) && !f->objectName().isEmpty()) order.append(f->objectName());
  // Row by row as drawn, the find bar's controls just before the log they
  // search.
  const QStringList drawn{"cmdConnect",   "cmdDiscon", "chkListen",    "chkPart",         "lstChannels", "txtNewChan",
                          "cmdAdd",       "cmdLoad",   "cmdSave",      "cmdRem",          "cmbAI",       "txtChange",
                          "cmdChange",    "txtServer", "txtFind",      "cmdFindPrevious", "cmdFindNext", "chkFindCase",
                          "cmdFindClose", "txtLog",    "lstAllPeople", "txtCmd"};
  QCOMPARE(order, drawn);
}

void TestWindowLayout::splittersMoveThePanes() {
  WindowWorld w;
  w.Show();
  w.W.resize(800, 600);
  auto* server = w.Find<QPlainTextEdit>("txtServer");
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  auto* roster = w.Find<QListWidget>("lstAllPeople");
  QTRY_COMPARE(w.Find("txtCmd")->width(), 800);
  const int serverBefore = server->height(), logBefore = log->height(), rosterBefore = roster->width();

  // The handle between the server pane and the log, dragged down by 60.
  QSplitterHandle* handle = w.W.layout().panes()->handle(2);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(0, 60));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 60));
  QTRY_COMPARE(server->height(), serverBefore + 60);
  QCOMPARE(log->height(), logBefore - 60);

  // The one between the log and the roster, dragged left by 100.
  QSplitterHandle* side = w.W.layout().logSplit()->handle(1);
  const QPoint sideGrip = side->rect().center();
  QTest::mousePress(side, Qt::LeftButton, {}, sideGrip);
  QTest::mouseMove(side, sideGrip - QPoint(100, 0));
  QTest::mouseRelease(side, Qt::LeftButton, {}, sideGrip - QPoint(100, 0));
  QTRY_COMPARE(roster->width(), rosterBefore + 100);
}

void TestWindowLayout::logShowsTwentyFiveLinesAt1366x768() {
  WindowWorld w;
  w.Show();
  w.Table.ownJoin(QStringLiteral("#c"));
  for (int i = 0; i < 200; ++i) w.Table.appendLog(1, QStringLiteral("<bob> line %1").arg(i));
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  const int before = WholeLinesShown(log);
  QVERIFY2(before < 10, qPrintable(QString::number(before)));
  w.W.resize(1366, 768);
  QTRY_COMPARE(w.Find("txtCmd")->width(), 1366);
  const int shown = WholeLinesShown(log);
  QVERIFY2(shown >= 25, qPrintable(QStringLiteral("%1 lines").arg(shown)));
  qInfo("The log shows %d whole lines at 401x425 and %d at 1366x768", before, shown);
}

void TestWindowLayout::findBarTakesARowFromTheLog() {
  WindowWorld w;
  w.Show();
  w.W.resize(600, 500);
  w.Table.ownJoin(QStringLiteral("#c"));
  for (int i = 0; i < 100; ++i) w.Table.appendLog(1, QStringLiteral("<bob> line %1").arg(i));
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  QTRY_COMPARE(log->width(), 600 - 7 - 113);
  QScrollBar* scroll = log->verticalScrollBar();
  QCOMPARE(scroll->value(), scroll->maximum());
  const QRect before(log->mapTo(&w.W, QPoint(0, 0)), log->size());
  w.W.findBar().open();
  auto* bar = w.Find("barFind");
  QTRY_VERIFY(bar->isVisible());
  const QRect barAt(bar->mapTo(&w.W, QPoint(0, 0)), bar->size());
  const QRect open(log->mapTo(&w.W, QPoint(0, 0)), log->size());
  // Between the log's label and the log, which gives up the bar's height.
  QVERIFY(barAt.top() >= w.Find("Label3")->geometry().top());
  QCOMPARE(open.top(), barAt.bottom() + 1);
  QCOMPARE(open.bottom(), before.bottom());
  // The log showed its last line, and still does.
  QTRY_COMPARE(scroll->value(), scroll->maximum());
  QVERIFY(scroll->maximum() > 0);
  w.W.findBar().dismiss();
  QTRY_COMPARE(QRect(log->mapTo(&w.W, QPoint(0, 0)), log->size()), before);
}

void TestWindowLayout::rememberedAcrossARestart() {
  FakeSettingsStore store;
  QList<int> panes, side;
  {
    Run first(store);
    // Nothing remembered yet: the first size. (What is remembered must fit
    // the offscreen screen, 800x600, or it is cut to it.)
    QCOMPARE(first.W.size(), WindowLayout::defaultSize());
    first.W.resize(780, 560);
    QTRY_COMPARE(first.W.findChild<QWidget*>("txtCmd")->width(), 780);
    first.W.layout().panes()->setSizes({161, 120, 220});
    first.W.layout().logSplit()->setSizes({500, 273});
    panes = first.W.layout().panes()->sizes();
    side = first.W.layout().logSplit()->sizes();
    first.W.close();
  }
  QCOMPARE(store.Values.value("window/width").toInt(), 780);
  QCOMPARE(store.Values.value("window/height").toInt(), 560);
  QVERIFY(!store.Values.value("window/maximised").toBool());

  Run second(store);
  QCOMPARE(second.W.size(), QSize(780, 560));
  QCOMPARE(second.W.layout().panes()->sizes(), panes);
  QCOMPARE(second.W.layout().logSplit()->sizes(), side);
  QVERIFY(!second.W.isMaximized());
}

void TestWindowLayout::maximisedIsRemembered() {
  FakeSettingsStore store;
  {
    Run first(store);
    first.W.resize(700, 500);
    first.W.showMaximized();
    QTRY_VERIFY(first.W.isMaximized());
    first.W.close();
  }
  QVERIFY(store.Values.value("window/maximised").toBool());
  // The size to come back to is the one before the window was maximised.
  QCOMPARE(store.Values.value("window/width").toInt(), 700);
  QCOMPARE(store.Values.value("window/height").toInt(), 500);
  Run second(store);
  QTRY_VERIFY(second.W.isMaximized());

  // Settings that name no size the window can take are not taken.
  FakeSettingsStore odd;
  odd.Values.insert("window/width", "wide");
  odd.Values.insert("window/height", -5);
  odd.Values.insert("window/panes", QStringList{"1", "x", "3"});
  Run third(odd);
  QCOMPARE(third.W.size(), WindowLayout::defaultSize());
  QCOMPARE(third.W.layout().panes()->sizes(), QList<int>({161, 81, 98}));

  // A size from a bigger screen (or a smaller scale) is cut to this one.
  FakeSettingsStore big;
  big.Values.insert("window/width", 16000);
  big.Values.insert("window/height", 9000);
  Run fourth(big);
  const QSize room = fourth.W.screen()->availableGeometry().size();
  QVERIFY2(fourth.W.width() <= room.width() && fourth.W.height() <= room.height(),
           qPrintable(QStringLiteral("%1x%2").arg(fourth.W.width()).arg(fourth.W.height())));
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
