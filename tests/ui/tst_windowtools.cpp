#include "WindowWorld.h"
#include "ui/FindBar.h"
#include "ui/TopicLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

// The main window's helps for a day's chat: where we are (the topic line and
// the title), marked lines, Tab completion, Ctrl+F and the Remove button.
class TestWindowTools : public QObject {
  Q_OBJECT

 private slots:
  void topicLineAndTitle();
  void tabCompletes_data();
  void tabCompletes();
  void tabKeepsTheFocus();
  void ctrlFFinds();
  void highlightMarksTheLineAndTheChannel();
  void removeButtonPartsTheChannel();
};

namespace {

// Connected to irc.example, in #fun (shown) and #food, with people in #fun.
void InFun(WindowWorld& w) {
  ConnectFields f;
  f.server = QStringLiteral("irc.example");
  f.port = QStringLiteral("6667");
  f.nick = QStringLiteral("Zibbet");
  QVERIFY(!w.Z.connectToServer(f));
  w.Connected();
  w.Receive(
      ":srv 001 Zibbet :Welcome\r\n:Zibbet!z@h JOIN #food\r\n:Zibbet!z@h JOIN #fun\r\n"
      ":srv 353 Zibbet = #fun :Zibbet @alice +albert bob ~Amy {Lee}\r\n");
  w.Tcp.Sends.clear();
}

QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
  return out;
}

bool Marked(const QTextBlock& b) { return b.blockFormat().background().style() != Qt::NoBrush; }

}  // namespace

void TestWindowTools::topicLineAndTitle() {
  WindowWorld w;
  w.Show();
  InFun(w);
  auto* topic = w.Find<TopicLine>("lblTopic");
  QCOMPARE(topic->fullText(), QStringLiteral("#fun"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("#fun - irc.example (Zibbet)"));
  w.Receive(":srv 332 Zibbet #fun :Puns \x02only\x02\x07 please\r\n:srv 324 Zibbet #fun +nt\r\n");
  // Formatting codes dropped, a control character shown as such.
  QCOMPARE(topic->fullText(), QStringLiteral("#fun (+nt): Puns only\uFFFD please"));
  QCOMPARE(topic->toolTip(), topic->fullText());
  // Another channel's topic is not ours to show.
  w.Receive(":bob!b@h TOPIC #food :Cake\r\n");
  QCOMPARE(topic->fullText(), QStringLiteral("#fun (+nt): Puns only\uFFFD please"));
  // The line sits above the log, beside its label.
  const QRect at(topic->mapTo(&w.W, QPoint(0, 0)), topic->size());
  QVERIFY(at.bottom() < w.Find("txtLog")->mapTo(&w.W, QPoint(0, 0)).y() + 1);
  QVERIFY(at.left() > w.Find("Label3")->geometry().right());

  // Choosing a channel, a nick change: the line and the title follow.
  w.Table.select(0);
  QCOMPARE(topic->fullText(), QStringLiteral("#food: Cake"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("#food - irc.example (Zibbet)"));
  w.Receive(":Zibbet!z@h NICK :Zibby\r\n");
  QCOMPARE(w.W.windowTitle(), QStringLiteral("#food - irc.example (Zibby)"));
  // Parted: still listed, said so; the title names no channel we are in.
  w.Receive(":Zibby!z@h PART #food\r\n");
  QCOMPARE(topic->fullText(), QStringLiteral("#food (not joined)"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibby)"));
}

void TestWindowTools::tabCompletes_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("tabs");
  QTest::addColumn<QString>("line");
  QTest::newRow("nick at the line start") << "ali" << 1 << "alice, ";
  QTest::newRow("nicks in order, marks left off") << "al" << 1 << "albert, ";
  QTest::newRow("Tab again: the next match") << "al" << 2 << "alice, ";
  QTest::newRow("round to the first") << "al" << 3 << "albert, ";
  QTest::newRow("letter case folded") << "AM" << 1 << "Amy, ";
  QTest::newRow("the server's folding: [ is {") << "[le" << 1 << "{Lee}, ";
  QTest::newRow("nick after other words") << "hi bo" << 1 << "hi bob ";
  QTest::newRow("our own nick is not offered") << "zib" << 1 << "zib";
  QTest::newRow("no match leaves the line") << "xy" << 1 << "xy";
  QTest::newRow("channel after #") << "join #fo" << 1 << "join #food ";
  QTest::newRow("channels cycle") << "#f" << 2 << "#fun ";
  QTest::newRow("command after /") << "/jo" << 1 << "/join ";
  QTest::newRow("commands cycle") << "/h" << 2 << "/highlight ";
  QTest::newRow("command case folded") << "/NI" << 1 << "/nick ";
  QTest::newRow("a / further on is no command") << "see /jo" << 1 << "see /jo";
  QTest::newRow("typing ends the cycle") << "al\tb\t" << 0 << "albert, bob ";
}

void TestWindowTools::tabCompletes() {
  QFETCH(QString, typed);
  QFETCH(int, tabs);
  QFETCH(QString, line);
  WindowWorld w;
  w.Show();
  InFun(w);
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  for (const QString& piece : typed.split(QLatin1Char('\t'))) {
    QTest::keyClicks(cmd, piece);
    if (typed.contains(QLatin1Char('\t')) && !piece.isEmpty()) QTest::keyClick(cmd, Qt::Key_Tab);
  }
  for (int i = 0; i < tabs; ++i) QTest::keyClick(cmd, Qt::Key_Tab);
  QCOMPARE(cmd->text(), line);
  QCOMPARE(cmd->cursorPosition(), int(line.size()));
}

void TestWindowTools::tabKeepsTheFocus() {
  WindowWorld w;
  w.Show();
  w.W.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.W));
  InFun(w);
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  cmd->setFocus();
  QTest::keyClicks(cmd, QStringLiteral("b"));
  QTest::keyClick(cmd, Qt::Key_Tab);
  QTest::keyClick(cmd, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), cmd);
  QCOMPARE(cmd->text(), QStringLiteral("bob, "));
  // Shift+Tab goes back through the matches.
  cmd->clear();
  QTest::keyClicks(cmd, QStringLiteral("al"));
  QTest::keyClick(cmd, Qt::Key_Backtab);
  QCOMPARE(cmd->text(), QStringLiteral("alice, "));
  QCOMPARE(QApplication::focusWidget(), cmd);
}

void TestWindowTools::ctrlFFinds() {
  WindowWorld w;
  w.Show();
  w.W.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.W));
  InFun(w);
  for (const char* line : {"<bob> apple pie", "<bob> banana", "<amy> Apple tart", "<bob> an apple a day"})
    w.Table.appendLog(2, QLatin1String(line));
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  cmd->setFocus();
  QTest::keyClick(cmd, Qt::Key_F, Qt::ControlModifier);
  auto* bar = w.Find<FindBar>("barFind");
  QVERIFY(bar->isVisible());
  auto* text = w.Find<QLineEdit>("txtFind");
  QCOMPARE(QApplication::focusWidget(), text);

  QTest::keyClicks(text, QStringLiteral("apple"));
  QCOMPARE(bar->matchCount(), 3);
  QCOMPARE(log->extraSelections().size(), 3);
  QCOMPARE(w.Find<QLabel>("lblFindCount")->text(), QStringLiteral("3 matches"));
  // The first match is selected; Next (Enter, F3) goes on and round.
  auto selectedLine = [log] { return log->textCursor().block().text(); };
  QCOMPARE(log->textCursor().selectedText(), QStringLiteral("apple"));
  QCOMPARE(selectedLine(), QStringLiteral("<bob> apple pie"));
  QTest::keyClick(text, Qt::Key_Return);
  QCOMPARE(selectedLine(), QStringLiteral("<amy> Apple tart"));
  QTest::keyClick(text, Qt::Key_F3);
  QCOMPARE(selectedLine(), QStringLiteral("<bob> an apple a day"));
  QTest::mouseClick(w.Find<QAbstractButton>("cmdFindNext"), Qt::LeftButton);
  QCOMPARE(selectedLine(), QStringLiteral("<bob> apple pie"));
  QTest::mouseClick(w.Find<QAbstractButton>("cmdFindPrevious"), Qt::LeftButton);
  QCOMPARE(selectedLine(), QStringLiteral("<bob> an apple a day"));

  // In its letter case: the tart is no match.
  w.Find<QCheckBox>("chkFindCase")->click();
  QCOMPARE(bar->matchCount(), 2);
  QCOMPARE(log->extraSelections().size(), 2);
  // New lines are marked too, a moment later.
  w.Table.appendLog(2, QStringLiteral("<bob> more apple"));
  QTRY_COMPARE(bar->matchCount(), 3);
  QTest::keyClicks(text, QStringLiteral("z"));
  QCOMPARE(w.Find<QLabel>("lblFindCount")->text(), QStringLiteral("No match"));

  // Esc closes the bar, takes the marks away and gives the command line
  // the focus again.
  QTest::keyClick(text, Qt::Key_Escape);
  QVERIFY(!bar->isVisible());
  QVERIFY(log->extraSelections().isEmpty());
  QCOMPARE(QApplication::focusWidget(), cmd);
}

void TestWindowTools::highlightMarksTheLineAndTheChannel() {
  WindowWorld w;
  w.Show();
  InFun(w);
  int alerts = 0;
  w.W.setAlerter([&alerts](QWidget*) { ++alerts; });
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  // While the window is the active one, the marks are enough.
  w.W.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.W));
  w.Receive(":bob!b@h PRIVMSG #fun :Zibbet?\r\n");
  QCOMPARE(alerts, 0);
  // Another window has the operator: the window asks for the eye.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
  // In #food, not shown: its state says so.
  w.Receive(":bob!b@h PRIVMSG #food :zibbet: cake?\r\n:bob!b@h PRIVMSG #food :no one\r\n");
  QVERIFY(w.Table.slot(1)->unseenHighlight);
  QCOMPARE(alerts, 1);
  // In the channel shown, the line is drawn marked as it comes.
  w.Receive(":bob!b@h PRIVMSG #fun :hi Zibbet\r\n:bob!b@h PRIVMSG #fun :hi all\r\n");
  QCOMPARE(PaneLines(log).last(2), QStringList({"<bob> hi Zibbet", "<bob> hi all"}));
  QTextBlock b = log->document()->lastBlock();
  QVERIFY(!Marked(b));
  QVERIFY(Marked(b.previous()));
  QVERIFY(!w.Table.slot(2)->unseenHighlight);
  QCOMPARE(alerts, 2);

  // Shown: #food's lines are drawn with their marks, its state cleared.
  w.Table.select(0);
  QVERIFY(!w.Table.slot(1)->unseenHighlight);
  QCOMPARE(PaneLines(log).last(2), QStringList({"<bob> zibbet: cake?", "<bob> no one"}));
  b = log->document()->lastBlock();
  QVERIFY(!Marked(b));
  QVERIFY(Marked(b.previous()));

  // A highlight word, added on the command line.
  w.Find<QLineEdit>("txtCmd")->setText(QStringLiteral("/highlight add pie"));
  QTest::keyClick(w.Find<QLineEdit>("txtCmd"), Qt::Key_Return);
  w.Receive(":bob!b@h PRIVMSG #food :PIE!\r\n");
  QVERIFY(Marked(log->document()->lastBlock()));
}

void TestWindowTools::removeButtonPartsTheChannel() {
  WindowWorld w;
  w.Show();
  InFun(w);
  w.Click("cmdRem");
  QCOMPARE(w.Sent(), QStringList{"PART #fun\r\n"});
  w.Receive(":Zibbet!z@h PART #fun\r\n");
  // A loaded chain file at the end of the list is taken out.
  const int file = w.Table.createSlot(QStringLiteral("old (file)"));
  w.Table.slot(file)->name = QStringLiteral("old");
  w.Table.slot(file)->fromFile = true;
  w.Table.select(file - 1);
  w.Tcp.Sends.clear();
  w.Click("cmdRem");
  QVERIFY(w.Sent().isEmpty());
  // (It took the number of #fun, emptied at the end of the list.)
  QCOMPARE(Items(w.Find<QListWidget>("lstChannels")), QStringList{"#food"});
  QCOMPARE(w.Table.currentSlot(), 1);
}

QTEST_MAIN(TestWindowTools)
#include "tst_windowtools.moc"
