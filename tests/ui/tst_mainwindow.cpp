#include "WindowWorld.h"
#include "channels/LineLog.h"
#include "irc/SendQueue.h"
#include "ui/AboutWindow.h"
#include "ui/ConnectDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

// The main window: its controls, its panes and lists as the core drives them,
// and the operator's clicks and keys as they reach the core.
class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void controlsFollowTheLayout_data();
  void controlsFollowTheLayout();
  void windowGrowsAndMaximises();

  void serverPaneLines_data();
  void serverPaneLines();
  void serverPaneShowsItsEnd();
  void logPaneKeepsTheCaret();
  void panesKeepTheMostRecentLines();
  void setLogShowsTheWholeLogThenContinues();
  void listsFollowTheCore();
  void coreChangesDoNotClickBack();

  void channelJoinedIsShown();
  void queryIsListedAndShown();
  void settingsAreStoredPerChannel();
  void pressOnTheHighlightedChannelShowsIt();
  void keyboardSelectsAChannel();
  void addJoinsAsTyped();

  void disconnectThenServerCloses();
  void titleShowsTheNickTheServerKnows();
  void closingWhileConnectedIsRefused();
  void closingWhileNotConnectedEnds();
  void programStartsUpAndWiresTheConnection();

  void quitRequestWhileNotConnectedEnds();
  void quitRequestWhileConnected_data();
  void quitRequestWhileConnected();
  void quitSignalReachesTheWindow();
  void quitWhileATryWaits_data();
  void quitWhileATryWaits();
  void staleRosterIsGreyedUntilTheRejoin();
  void awayMembersAreDrawnGrey();
};

namespace {

// The panel as the operator sees it.
struct Panel {
  bool Listen;
  bool Participate;
  QString Percent;
  int Ai;
  QStringList People;
};

Panel Shown(WindowWorld& w) {
  QStringList people;
  auto* list = w.Find<QListWidget>("lstAllPeople");
  for (int i = 0; i < list->count(); ++i) people.append(list->item(i)->text());
  return {w.Find<QCheckBox>("chkListen")->isChecked(), w.Find<QCheckBox>("chkPart")->isChecked(),
          w.Find<QLineEdit>("txtChange")->text(), w.Find<QComboBox>("cmbAI")->currentIndex(), people};
}

QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
  return out;
}

QStringList Items(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
  return out;
}

void PressRow(QListWidget* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

void Type(QLineEdit* e, const QString& text) {
  e->clear();
  QTest::keyClicks(e, text);
}

// A channel that is shown, so that its log lines reach the log pane; nothing
// goes to the server pane on the way.
int ShownChannel(WindowWorld& w) {
  w.Table.ownJoin(QStringLiteral("#c"));
  return w.Table.currentSlot();
}

// Up and connecting, the caption showing the server and our nick.
void ConnectingTo(WindowWorld& w, const QString& server) {
  ConnectFields f;
  f.server = server;
  f.port = QStringLiteral("6667");
  f.nick = QStringLiteral("Zibbet");
  QVERIFY(!w.Z.connectToServer(f));
}

}  // namespace

void TestMainWindow::controlsFollowTheLayout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("place");

  // Place and size in pixels: the layout's twips divided by 15; inside the
  // frame relative to the frame.
  auto row = [](const char* name, const char* kind, const char* caption, const char* parent, QRect place) {
    QTest::newRow(name) << name << kind << caption << parent << place;
  };
  row("cmdConnect", "QPushButton", "&Connect", "frmMain", QRect(8, 8, 177, 25));
  row("Image1", "QLabel", "", "frmMain", QRect(192, 8, 32, 32));
  row("cmdDiscon", "QPushButton", "&Disconnect", "frmMain", QRect(232, 8, 169, 25));
  row("frmChans", "QGroupBox", "Channels", "frmMain", QRect(0, 40, 401, 161));
  row("chkListen", "QCheckBox", "&Listen", "frmChans", QRect(8, 24, 57, 13));
  row("chkPart", "QCheckBox", "&Participate", "frmChans", QRect(112, 24, 89, 17));
  row("lstChannels", "QListWidget", "", "frmChans", QRect(224, 16, 169, 95));
  row("txtNewChan", "QLineEdit", "", "frmChans", QRect(8, 48, 137, 27));
  row("cmdAdd", "QPushButton", "&Add >>", "frmChans", QRect(152, 48, 65, 25));
  row("cmdLoad", "QPushButton", "&Load", "frmChans", QRect(8, 80, 65, 25));
  row("cmdSave", "QPushButton", "&Save", "frmChans", QRect(80, 80, 65, 25));
  row("cmdRem", "QPushButton", "&Remove <<", "frmChans", QRect(152, 80, 65, 25));
  row("Label1", "QLabel", "AI:", "frmChans", QRect(8, 120, 17, 17));
  row("cmbAI", "QComboBox", "", "frmChans", QRect(24, 120, 193, 21));
  row("txtChange", "QLineEdit", "", "frmChans", QRect(224, 120, 129, 25));
  row("cmdChange", "QPushButton", "&%", "frmChans", QRect(360, 120, 33, 25));
  row("Label2", "QLabel", "Server messages:", "frmMain", QRect(0, 208, 89, 17));
  row("txtServer", "QPlainTextEdit", "", "frmMain", QRect(0, 224, 401, 65));
  row("Label3", "QLabel", "Channel log:", "frmMain", QRect(0, 296, 65, 17));
  // The log shares its splitter with the roster, and so its height.
  row("txtLog", "QPlainTextEdit", "", "frmMain", QRect(0, 312, 281, 82));
  row("lstAllPeople", "QListWidget", "", "frmMain", QRect(288, 312, 113, 82));
  row("txtCmd", "QLineEdit", "", "frmMain", QRect(0, 400, 401, 25));
}

void TestMainWindow::controlsFollowTheLayout() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, caption);
  QFETCH(QString, parent);
  QFETCH(QRect, place);
  WindowWorld w;
  QWidget* c = w.Find(qPrintable(name));
  QVERIFY2(c->inherits(qPrintable(kind)), c->metaObject()->className());
  // The panes sit in splitters now; at the first size they are where the
  // fixed layout put them, in the window or the frame.
  QWidget* within = parent == w.W.objectName() ? &w.W : w.Find(qPrintable(parent));
  QVERIFY(within->isAncestorOf(c));
  const QRect geometry(c->mapTo(within, QPoint(0, 0)), c->size());
  if (auto* b = qobject_cast<QAbstractButton*>(c)) QCOMPARE(b->text(), caption);
  if (auto* g = qobject_cast<QGroupBox*>(c)) QCOMPARE(g->title(), caption);
  if (auto* l = qobject_cast<QLabel*>(c); l && !caption.isEmpty()) {
    QCOMPARE(l->text(), caption);
    // A label's text may need more room than its box in some faces; it then
    // grows to the right and nothing else moves.
    QCOMPARE(geometry.topLeft(), place.topLeft());
    QCOMPARE(l->height(), place.height());
    QVERIFY(l->width() >= place.width());
    return;
  }
  QCOMPARE(geometry, place);
  QVERIFY(c->rect().width() <= w.W.width());
}

void TestMainWindow::windowGrowsAndMaximises() {
  WindowWorld w;
  QCOMPARE(w.W.objectName(), QStringLiteral("frmMain"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("Zibbet's Chain"));
  QVERIFY(!w.W.windowIcon().isNull());
  // It opens at the size of old and only grows past it.
  QCOMPARE(w.W.size(), QSize(401, 425));
  QCOMPARE(w.W.minimumSize().width(), 401);
  QCOMPARE(w.W.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  // Every control lies inside the client area.
  for (QWidget* c : w.W.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    QVERIFY2(w.W.rect().contains(c->geometry()), qPrintable(c->objectName()));
  const Qt::WindowFlags f = w.W.windowFlags();
  QVERIFY(f & Qt::WindowMaximizeButtonHint);
  QVERIFY(f & Qt::WindowMinimizeButtonHint);
  QVERIFY(f & Qt::WindowCloseButtonHint);
  QVERIFY(!w.Session.tickActive());
  QCOMPARE(IrcSession::TickMs, 500);
  const auto* image = w.Find<QLabel>("Image1");
  QVERIFY(!image->pixmap().isNull());
  QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
}

void TestMainWindow::serverPaneLines_data() {
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("one line") << QStringList{"hello\r\n"} << QStringList{"hello"};
  QTest::newRow("text ending in a line break leaves an empty line")
      << QStringList{"notice\r\n\r\n", "next\r\n"} << QStringList{"notice", "", "next"};
  QTest::newRow("an empty first line stays") << QStringList{"\r\n", "after\r\n"} << QStringList{"", "after"};
  QTest::newRow("several lines in one text") << QStringList{"a\r\nb\r\nc\r\n"} << QStringList{"a", "b", "c"};
  QTest::newRow("an empty text adds nothing") << QStringList{"", "x\r\n"} << QStringList{"x"};
  QTest::newRow("an unfinished line is continued")
      << QStringList{"half", " and half\r\n", "whole\r\n"} << QStringList{"half and half", "whole"};
  QTest::newRow("blanks are kept") << QStringList{"  two  \r\n"} << QStringList{"  two  "};
}

void TestMainWindow::serverPaneLines() {
  QFETCH(QStringList, texts);
  QFETCH(QStringList, lines);
  WindowWorld w;
  for (const QString& t : texts) w.Z.serverPane().addText(t);
  QCOMPARE(PaneLines(w.Find<QPlainTextEdit>("txtServer")), lines);
  // The log pane is handed whole lines only (each log line gets its line end
  // there); the same text in one piece shows the same lines.
  const QString joined = texts.join(QString());
  QVERIFY(joined.endsWith(QLatin1String("\r\n")));
  w.Table.appendLog(ShownChannel(w), joined.chopped(2));
  QCOMPARE(PaneLines(w.Find<QPlainTextEdit>("txtLog")), lines);
}

void TestMainWindow::serverPaneShowsItsEnd() {
  WindowWorld w;
  w.Show();
  auto* pane = w.Find<QPlainTextEdit>("txtServer");
  QVERIFY(pane->isReadOnly());
  for (int i = 0; i < 100; ++i) w.Z.serverPane().addText(QStringLiteral("line %1\r\n").arg(i));
  // The operator looks back; the next line brings the view to the end again.
  pane->moveCursor(QTextCursor::Start);
  pane->verticalScrollBar()->setValue(0);
  w.Z.serverPane().addText(QStringLiteral("newest\r\n"));
  QVERIFY(pane->verticalScrollBar()->maximum() > 0);
  QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
  QCOMPARE(pane->textCursor().position(), pane->document()->characterCount() - 1);
  QCOMPARE(PaneLines(pane).last(), QStringLiteral("newest"));
}

void TestMainWindow::logPaneKeepsTheCaret() {
  WindowWorld w;
  w.Show();
  auto* pane = w.Find<QPlainTextEdit>("txtLog");
  QVERIFY(pane->isReadOnly());
  QScrollBar* bar = pane->verticalScrollBar();
  const int slot = ShownChannel(w);
  for (int i = 0; i < 100; ++i) w.Table.appendLog(slot, QStringLiteral("<bob> %1").arg(i));
  QCOMPARE(bar->value(), bar->maximum());
  // The operator put the caret on a line to copy it; appends leave it there
  // and the view, showing the end, moves along.
  QTextCursor caret = pane->textCursor();
  caret.setPosition(9);
  pane->setTextCursor(caret);
  bar->setValue(bar->maximum());
  w.Table.appendLog(slot, QStringLiteral("<bob> more"));
  QCOMPARE(bar->value(), bar->maximum());
  QCOMPARE(pane->textCursor().position(), 9);

  // Scrolled back to read, the view stays where the operator put it.
  bar->setValue(10);
  w.Table.appendLog(slot, QStringLiteral("<bob> and more"));
  QCOMPARE(bar->value(), 10);
  QCOMPARE(pane->textCursor().position(), 9);
  QCOMPARE(PaneLines(pane).last(), QStringLiteral("<bob> and more"));
}

void TestMainWindow::panesKeepTheMostRecentLines() {
  WindowWorld w;
  const int extra = 25;
  const int slot = ShownChannel(w);
  for (int i = 0; i < int(LineLog::DefaultLimit) + extra; ++i) {
    w.Z.serverPane().addText(QStringLiteral("s%1\r\n").arg(i));
    w.Table.appendLog(slot, QStringLiteral("l%1").arg(i));
  }
  for (const char* name : {"txtServer", "txtLog"}) {
    const QStringList lines = PaneLines(w.Find<QPlainTextEdit>(name));
    QCOMPARE(lines.size(), qsizetype(LineLog::DefaultLimit));
    QCOMPARE(lines.first().mid(1), QString::number(extra));
    QCOMPARE(lines.last().mid(1), QString::number(LineLog::DefaultLimit + extra - 1));
  }
}

void TestMainWindow::setLogShowsTheWholeLogThenContinues() {
  WindowWorld w;
  auto* pane = w.Find<QPlainTextEdit>("txtLog");
  // #a's lines come while #b is shown.
  w.Table.ownJoin(QStringLiteral("#a"));
  w.Table.ownJoin(QStringLiteral("#b"));
  w.Table.appendLog(2, QStringLiteral("old"));
  w.Table.appendLog(1, QStringLiteral("<a> one"));
  w.Table.appendLog(1, QStringLiteral("<b> two\r\n"));
  QCOMPARE(PaneLines(pane), QStringList{"old"});
  w.Table.select(0);
  QCOMPARE(PaneLines(pane), QStringList({"<a> one", "<b> two", ""}));
  w.Table.appendLog(1, QStringLiteral("<c> three"));
  QCOMPARE(PaneLines(pane), QStringList({"<a> one", "<b> two", "", "<c> three"}));

  // A slot with an empty log.
  w.Table.createSlot(QStringLiteral("#c (file)"));
  w.Table.select(2);
  w.Table.appendLog(3, QStringLiteral("first"));
  QCOMPARE(PaneLines(pane), QStringList{"first"});
  // A disconnect clears the pane; the slot made next takes the shown number.
  w.Table.select(0);
  w.Table.clear();
  QCOMPARE(pane->toPlainText(), QString());
  w.Table.appendLog(w.Table.createSlot(QStringLiteral("#d (file)")), QStringLiteral("again"));
  QCOMPARE(w.Table.currentSlot(), 1);
  QCOMPARE(PaneLines(pane), QStringList{"again"});
}

void TestMainWindow::listsFollowTheCore() {
  WindowWorld w;
  // #a is shown; its people are listed as they come and go.
  w.Table.ownJoin(QStringLiteral("#a"));
  for (const char* nick : {"#a", "#b", "#c"}) w.Table.memberJoin(1, QLatin1String(nick));
  w.Table.memberPart(1, QStringLiteral("#b"));
  // Slots 2 and 3 emptied from the end: the next slot takes number 2, and the
  // entries left behind from there on go.
  w.Table.createSlot(QStringLiteral("#b"));
  w.Table.createSlot(QStringLiteral("#c"));
  w.Table.emptySlot(3);
  w.Table.emptySlot(2);
  w.Table.createSlot(QStringLiteral("#c"));
  QCOMPARE(w.Table.listEntries(), QStringList({"#a", "#c"}));
  QCOMPARE(Items(w.Find<QListWidget>("lstChannels")), QStringList({"#a", "#c"}));
  QCOMPARE(Items(w.Find<QComboBox>("cmbAI")), QStringList({"#a", "#c"}));
  QCOMPARE(Items(w.Find<QListWidget>("lstAllPeople")), QStringList({"#a", "#c"}));

  // The AI choice as the panel shows it; one past the list selects nothing.
  Channel& a = *w.Table.slot(1);
  a.aiSource = w.Table.entryOf(2);
  w.Table.show();
  QCOMPARE(w.Find<QComboBox>("cmbAI")->currentIndex(), 1);
  a.aiSource = w.Table.entryOf(0);
  w.Table.show();
  QCOMPARE(w.Find<QComboBox>("cmbAI")->currentIndex(), -1);
  a.aiSource = w.Table.entryOf(8);
  w.Table.show();
  QCOMPARE(w.Find<QComboBox>("cmbAI")->currentIndex(), -1);
  a.listening = true;
  a.participating = true;
  a.percent = 100;
  w.Table.show();
  ConnectingTo(w, QStringLiteral("irc.example"));
  QVERIFY(w.Find<QCheckBox>("chkListen")->isChecked());
  QVERIFY(w.Find<QCheckBox>("chkPart")->isChecked());
  QCOMPARE(w.Find<QLineEdit>("txtChange")->text(), QStringLiteral(" 100"));
  // The title names the channel shown before the server.
  QCOMPARE(w.W.windowTitle(), QStringLiteral("#a - irc.example (Zibbet)"));

  w.Table.clear();
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 0);
  QCOMPARE(w.Find<QComboBox>("cmbAI")->count(), 0);
  QCOMPARE(w.Find<QListWidget>("lstAllPeople")->count(), 0);
  // The tick runs while there is a link to read.
  QVERIFY(w.Session.tickActive());
  w.Session.setTickActive(false);
  QVERIFY(!w.Session.tickActive());
}

void TestMainWindow::coreChangesDoNotClickBack() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #a\r\n:Zibbet!z@h JOIN #b\r\n");
  QCOMPARE(w.Table.currentSlot(), 2);
  auto* channels = w.Find<QListWidget>("lstChannels");
  // The operator picks #b by keyboard: the list now has a current row.
  channels->setFocus();
  channels->setCurrentRow(1);
  QCOMPARE(w.Table.currentSlot(), 2);

  // The panel is to show Listen on, Participate off and #a's chain for #b
  // while #b holds otherwise: only a click of the operator's may store what
  // is shown.
  Channel& b = *w.Table.slot(2);
  b.listening = true;
  b.participating = false;
  b.aiSource = w.Table.entryOf(1);
  ChannelTable& t = w.Table;
  {
    const QSignalBlocker unseen(&t);
    t.show();
  }
  b.listening = false;
  b.participating = true;
  b.aiSource = w.Table.entryOf(2);
  emit t.shown();
  QVERIFY(w.Find<QCheckBox>("chkListen")->isChecked());
  QVERIFY(!w.Find<QCheckBox>("chkPart")->isChecked());
  QCOMPARE(w.Find<QComboBox>("cmbAI")->currentIndex(), 0);
  // Removing the current row moves the list's selection, not the panel.
  emit t.entriesTruncated(1);
  emit t.entryAppended(QStringLiteral("#b"));
  emit t.entriesCleared();
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(b.listening, false);
  QCOMPARE(b.participating, true);
  QCOMPARE(w.Table.aiSlot(b), 2);
}

void TestMainWindow::channelJoinedIsShown() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n:srv 353 Zibbet = #c :Zibbet @bob +carol\r\n:srv 366 Zibbet #c :End\r\n");
  QCOMPARE(Items(w.Find<QListWidget>("lstChannels")), QStringList{"#c"});
  QCOMPARE(Items(w.Find<QComboBox>("cmbAI")), QStringList{"#c"});
  const Panel p = Shown(w);
  QVERIFY(p.Listen);
  QVERIFY(!p.Participate);
  QCOMPARE(p.Percent, QStringLiteral(" 100"));
  QCOMPARE(p.Ai, 0);
  QCOMPARE(p.People, QStringList({"Zibbet", "@bob", "+carol"}));
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  QCOMPARE(log->toPlainText(), QString());

  w.Receive(":bob!b@h PRIVMSG #c :hello goats\r\n:dave!d@h JOIN #c\r\n");
  QCOMPARE(PaneLines(log), (QStringList{"<bob> hello goats", "* dave has joined #c"}));
  QCOMPARE(Shown(w).People, QStringList({"Zibbet", "@bob", "+carol", "dave"}));
}

void TestMainWindow::queryIsListedAndShown() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n:bob!b@h PRIVMSG Zibbet :psst\r\n");
  auto* channels = w.Find<QListWidget>("lstChannels");
  QCOMPARE(Items(channels), (QStringList{"#c", "bob"}));
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  // #c stays shown; its log has none of the query's lines, and the query's
  // entry stands out until it is shown.
  QCOMPARE(log->toPlainText(), QString());
  QVERIFY(channels->item(1)->font().bold());
  QVERIFY(!channels->item(0)->font().bold());
  PressRow(channels, 1);
  QCOMPARE(PaneLines(log), QStringList{"<bob> psst"});
  QVERIFY(!channels->item(1)->font().bold());
  const Panel p = Shown(w);
  QVERIFY(!p.Listen);
  QVERIFY(!p.Participate);
  QCOMPARE(p.People, QStringList{"bob"});
  // Shown, its lines come in as a channel's do, and its entry follows the
  // nick.
  w.Receive(":bob!b@h NICK :bobby\r\n:bobby!b@h PRIVMSG Zibbet :renamed\r\n");
  QCOMPARE(PaneLines(log), (QStringList{"<bob> psst", "* bob is now known as bobby", "<bobby> renamed"}));
  QCOMPARE(Items(channels), (QStringList{"#c", "bobby"}));
  QCOMPARE(Items(w.Find<QComboBox>("cmbAI")), (QStringList{"#c", "bobby"}));
  // A channel line naming us marks the channel's entry in the same way; a
  // line that does not, does not.
  w.Receive(":ann!a@h PRIVMSG #c :nothing for you\r\n");
  QVERIFY(!channels->item(0)->font().bold());
  w.Receive(":ann!a@h PRIVMSG #c :zibbet, look here\r\n");
  QVERIFY(channels->item(0)->font().bold());
}

void TestMainWindow::settingsAreStoredPerChannel() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #a\r\n:bob!b@h PRIVMSG #a :in a\r\n:Zibbet!z@h JOIN #b\r\n");
  QCOMPARE(w.Table.currentSlot(), 2);

  // On #b: participate, 25 percent, answer with the chain of #a.
  QTest::mouseClick(w.Find<QCheckBox>("chkPart"), Qt::LeftButton);
  QTest::mouseClick(w.Find<QCheckBox>("chkListen"), Qt::LeftButton);
  Type(w.Find<QLineEdit>("txtChange"), QStringLiteral("25"));
  w.Click("cmdChange");
  auto* ai = w.Find<QComboBox>("cmbAI");
  QCOMPARE(ai->currentIndex(), 1);
  ai->setFocus();
  QTest::keyClick(ai, Qt::Key_Up);
  QCOMPARE(ai->currentIndex(), 0);

  const Channel& a = *w.Table.slot(1);
  const Channel& b = *w.Table.slot(2);
  QCOMPARE(b.participating, true);
  QCOMPARE(b.listening, false);
  QCOMPARE(b.percent, 25);
  QCOMPARE(w.Table.aiSlot(b), 1);
  QCOMPARE(a.participating, false);
  QCOMPARE(a.listening, true);
  QCOMPARE(a.percent, 100);
  QCOMPARE(w.Table.aiSlot(a), 1);

  auto* channels = w.Find<QListWidget>("lstChannels");
  PressRow(channels, 0);
  QCOMPARE(w.Table.currentSlot(), 1);
  Panel p = Shown(w);
  QVERIFY(p.Listen);
  QVERIFY(!p.Participate);
  QCOMPARE(p.Percent, QStringLiteral(" 100"));
  QCOMPARE(p.Ai, 0);
  QCOMPARE(PaneLines(w.Find<QPlainTextEdit>("txtLog")), QStringList{"<bob> in a"});

  PressRow(channels, 1);
  QCOMPARE(w.Table.currentSlot(), 2);
  p = Shown(w);
  QVERIFY(!p.Listen);
  QVERIFY(p.Participate);
  QCOMPARE(p.Percent, QStringLiteral(" 25"));
  QCOMPARE(p.Ai, 0);
  // Showing a channel stored nothing back.
  QCOMPARE(b.percent, 25);
  QCOMPARE(a.percent, 100);

  // "%" on the shown text keeps the value; a text out of range is ignored.
  w.Click("cmdChange");
  QCOMPARE(b.percent, 25);
  Type(w.Find<QLineEdit>("txtChange"), QStringLiteral("99999"));
  w.Click("cmdChange");
  QCOMPARE(b.percent, 25);
}

void TestMainWindow::pressOnTheHighlightedChannelShowsIt() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #a\r\n");
  auto* channels = w.Find<QListWidget>("lstChannels");
  PressRow(channels, 0);
  // Our own JOIN moves the panel to #b, and the highlight with it.
  w.Receive(":Zibbet!z@h JOIN #b\r\n");
  QCOMPARE(w.Table.currentSlot(), 2);
  QCOMPARE(channels->currentRow(), 1);
  PressRow(channels, 0);
  QCOMPARE(w.Table.currentSlot(), 1);
}

void TestMainWindow::keyboardSelectsAChannel() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #a\r\n:Zibbet!z@h JOIN #b\r\n:Zibbet!z@h JOIN #c\r\n");
  auto* channels = w.Find<QListWidget>("lstChannels");
  PressRow(channels, 0);
  QCOMPARE(w.Table.currentSlot(), 1);
  QTest::keyClick(channels, Qt::Key_Down);
  QCOMPARE(w.Table.currentSlot(), 2);
  QTest::keyClick(channels, Qt::Key_End);
  QCOMPARE(w.Table.currentSlot(), 3);
}

void TestMainWindow::addJoinsAsTyped() {
  WindowWorld w;
  w.Connected();
  w.Tcp.Sends.clear();
  auto* name = w.Find<QLineEdit>("txtNewChan");
  QTest::keyClicks(name, QStringLiteral("#goats,#sheep"));
  w.Click("cmdAdd");
  w.Click("cmdRem");
  QCOMPARE(w.Sent(), QStringList{"JOIN #goats,#sheep\r\n"});
  QCOMPARE(name->text(), QStringLiteral("#goats,#sheep"));
  // No slot until the server says we are in.
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 0);
}

void TestMainWindow::disconnectThenServerCloses() {
  WindowWorld w;
  ConnectingTo(w, QStringLiteral("irc.example"));
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n:srv 353 Zibbet = #c :Zibbet bob\r\n:bob!b@h PRIVMSG #c :hi\r\n");
  w.Tcp.Sends.clear();
  w.Click("cmdDiscon");
  QCOMPARE(w.Sent(), QStringList{"QUIT :Beware the goats!\r\n"});

  QSignalSpy ended(&w.W, &MainWindow::programEnded);
  w.Tcp.RaiseClosed();
  QCOMPARE(PaneLines(w.Find<QPlainTextEdit>("txtServer")).count(QStringLiteral("Disconnected from server.")), 1);
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 0);
  QCOMPARE(w.Find<QComboBox>("cmbAI")->count(), 0);
  QCOMPARE(w.Find<QListWidget>("lstAllPeople")->count(), 0);
  QCOMPARE(w.Find<QPlainTextEdit>("txtLog")->toPlainText(), QString());
  // No server is ours any more, nor about to be.
  QCOMPARE(w.W.windowTitle(), QStringLiteral("Zibbet's Chain"));
  QCOMPARE(ended.count(), 0);

  // Not connected: the button does nothing.
  w.Tcp.Sends.clear();
  w.Click("cmdDiscon");
  QVERIFY(w.Tcp.Sends.isEmpty());
}

// The title names us as the server does: the nick it registered us with
// (an alternative when ours was taken) and our own NICK once it confirms it.
void TestMainWindow::titleShowsTheNickTheServerKnows() {
  WindowWorld w;
  ConnectingTo(w, QStringLiteral("irc.example"));
  w.Connected();
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet)"));
  w.Receive(":srv 433 * Zibbet :Nickname is already in use\r\n");
  QCOMPARE(w.Sent().last(), QStringLiteral("NICK Zibbet_\r\n"));
  // Only tried, not yet given.
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet)"));
  w.Receive(":srv 001 Zibbet_ :Welcome\r\n");
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet_)"));

  w.Z.console().enter(QStringLiteral("/nick ZibBot"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet_)"));
  w.Receive(":bob!b@h NICK :ZibBob\r\n");
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet_)"));
  w.Receive(":Zibbet_!z@h NICK :ZibBot\r\n");
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (ZibBot)"));

  // A dropped link keeps the server while the next try waits; the try logs
  // on with the configured nick again.
  w.Tcp.RaiseClosed();
  QVERIFY(w.Z.retryTimer().isActive());
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (ZibBot)"));
  w.Z.reconnectNow();
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet)"));
  w.Tcp.RaiseConnected();
  w.Receive(":srv 001 Zibbet :Welcome\r\n");
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.example (Zibbet)"));

  // Disconnect while a try waits: no server any more.
  w.Tcp.RaiseClosed();
  QVERIFY(w.Z.retryTimer().isActive());
  w.Click("cmdDiscon");
  QCOMPARE(w.W.windowTitle(), QStringLiteral("Zibbet's Chain"));

  // A first connection that fails is not tried again in the window.
  ConnectingTo(w, QStringLiteral("irc.other"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("irc.other (Zibbet)"));
  w.Tcp.RaiseError(QStringLiteral("Connection refused"));
  QCOMPARE(w.W.windowTitle(), QStringLiteral("Zibbet's Chain"));
}

void TestMainWindow::closingWhileConnectedIsRefused() {
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Tcp.Sends.clear();
  QSignalSpy ended(&w.W, &MainWindow::programEnded);
  QVERIFY(!w.W.close());
  QVERIFY(w.W.isVisible());
  QVERIFY(!w.W.close());
  QCOMPARE(w.Sent(), QStringList({"QUIT :Beware the goats!\r\n", "QUIT :Beware the goats!\r\n"}));
  QVERIFY(w.Z.quitting());
  QCOMPARE(ended.count(), 0);
  // A server that never closes does not keep the program running for ever.
  QVERIFY(w.Z.quitTimer().isActive());

  w.Click("cmdConnect");
  QVERIFY(w.W.connectDialog());
  // The server closes: the program ends without a word in the pane.
  w.Tcp.RaiseClosed();
  QCOMPARE(ended.count(), 1);
  QVERIFY(!w.W.isVisible());
  QVERIFY(!w.Session.tickActive());
  QTRY_VERIFY(!w.W.connectDialog());
  QVERIFY(!PaneLines(w.Find<QPlainTextEdit>("txtServer")).contains(QStringLiteral("Disconnected from server.")));
}

void TestMainWindow::closingWhileNotConnectedEnds() {
  WindowWorld w;
  w.Show();
  QTest::mouseClick(w.Find<QLabel>("Image1"), Qt::LeftButton);
  w.Click("cmdConnect");
  QVERIFY(w.W.aboutWindow());
  QVERIFY(w.W.connectDialog());
  QSignalSpy ended(&w.W, &MainWindow::programEnded);
  QVERIFY(w.W.close());
  QCOMPARE(ended.count(), 1);
  QVERIFY(w.Tcp.Sends.isEmpty());
  // The other windows go with it.
  QTRY_VERIFY(!w.W.aboutWindow() && !w.W.connectDialog());
}

void TestMainWindow::programStartsUpAndWiresTheConnection() {
  Program program;
  MainWindow& w = program.window();
  App& app = program.app();
  QCOMPARE(app.chainFiles().folders().data, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  QCOMPARE(ChainFiles::fileFilter(), QStringLiteral("Zibbet chains (*.zbt)|*.zbt|All files|*.*"));
  QCOMPARE(app.channels().currentSlot(), 1);
  QCOMPARE(app.channels().count(), 0);
  QVERIFY(!app.session().tickActive());
  QCOMPARE(&w.app(), &app);

  // Each event of the real connection reaches its handler.
  auto* pane = w.findChild<QPlainTextEdit*>(QStringLiteral("txtServer"));
  auto* channels = w.findChild<QListWidget*>(QStringLiteral("lstChannels"));
  SendQueue& link = program.queue();
  emit link.Error(QStringLiteral("no route"));
  QVERIFY(pane->toPlainText().contains(QStringLiteral("no route")));
  app.session().setNick(QStringLiteral("Zibbet"));
  emit link.Connected();
  QVERIFY(pane->toPlainText().contains(QStringLiteral("Logging on as Zibbet.")));
  emit link.DataArrived(":Zibbet!z@h JOIN #c\r\n");
  DrainAll(app.session());
  QCOMPARE(channels->count(), 1);
  QCOMPARE(channels->item(0)->text(), QStringLiteral("#c"));
  emit link.Closed();
  QVERIFY(pane->toPlainText().contains(QStringLiteral("Disconnected from server.")));
  QCOMPARE(channels->count(), 0);

  // Everything goes out through the send queue, whose notes reach the pane.
  app.session().transmitText(QStringLiteral("TOPIC #c :") + QString(600, QLatin1Char('x')) + QStringLiteral("\r\n"));
  QVERIFY(pane->toPlainText().contains(QStringLiteral("A TOPIC line of 612 bytes was not sent")));
}

void TestMainWindow::quitRequestWhileNotConnectedEnds() {
  WindowWorld w;
  w.Show();
  QSignalSpy ended(&w.W, &MainWindow::programEnded);
  w.W.requestQuit();
  QCOMPARE(ended.count(), 1);
  QVERIFY(!w.W.isVisible());
  QVERIFY(w.Tcp.Sends.isEmpty());
  // Late requests change nothing.
  w.W.requestQuit();
  QCOMPARE(ended.count(), 1);
}

void TestMainWindow::quitRequestWhileConnected_data() {
  QTest::addColumn<QString>("then");
  // The server answers the quit line by closing.
  QTest::newRow("server closes") << "close";
  // The server says nothing: we close after a while.
  QTest::newRow("server silent") << "wait";
  // Asked again while quitting: at once.
  QTest::newRow("second request") << "again";
  // The window's own close while connected waits the same way.
  QTest::newRow("window closed, server silent") << "window";
}

void TestMainWindow::quitRequestWhileConnected() {
  QFETCH(QString, then);
  WindowWorld w;
  w.Show();
  w.Connected();
  // #c learns a line, so it has a chain nobody saved.
  w.Receive(":Zibbet!z@h JOIN #c\r\n:srv 353 Zibbet = #c :Zibbet bob\r\n:bob!b@h PRIVMSG #c :goats eat hay\r\n");
  w.Tcp.Sends.clear();
  QSignalSpy ended(&w.W, &MainWindow::programEnded);
  w.Z.quitTimer().setInterval(then == "window" || then == "wait" ? 20 : 60000);

  if (then == "window")
    QVERIFY(!w.W.close());
  else
    w.W.requestQuit();
  QCOMPARE(w.Sent(), QStringList{"QUIT :Beware the goats!\r\n"});
  QVERIFY(w.Z.quitting());
  QCOMPARE(ended.count(), 0);
  QVERIFY(w.W.isVisible());
  QCOMPARE(w.Tcp.CloseCalls, 0);

  if (then == "close") {
    w.Tcp.RaiseClosed();
    QCOMPARE(ended.count(), 1);
  } else if (then == "again") {
    w.W.requestQuit();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(w.Tcp.CloseCalls, 1);
  } else {
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(w.Tcp.CloseCalls, 1);
  }
  QVERIFY(!w.W.isVisible());
  QVERIFY(!w.Z.quitTimer().isActive());
  // Only the one quit line, and the learned chain was kept either way.
  QCOMPARE(w.Sent(), QStringList{"QUIT :Beware the goats!\r\n"});
  const QString pane = w.Find<QPlainTextEdit>("txtServer")->toPlainText();
  QVERIFY2(pane.contains(QStringLiteral("The unsaved chain of #c was kept in ")), qPrintable(pane));
  QVERIFY(w.Table.heldCount() > 0 && !w.Table.slot(1)->brain.dirty());
}

void TestMainWindow::quitSignalReachesTheWindow() {
  Program program;
  program.window().show();
  QSignalSpy ended(&program.window(), &MainWindow::programEnded);
  QCOMPARE(raise(SIGTERM), 0);
  // Not connected: the program ends at once, through the event loop.
  QTRY_COMPARE(ended.count(), 1);
  QVERIFY(!program.window().isVisible());
}

void TestMainWindow::quitWhileATryWaits_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("ends");  // the program; else only the tries do
  QTest::newRow("window closed") << "close" << true;
  QTest::newRow("quit signal") << "signal" << true;
  // As while connected, /quit leaves the server and the window stays.
  QTest::newRow("/quit typed") << "typed" << false;
}

void TestMainWindow::quitWhileATryWaits() {
  QFETCH(QString, how);
  QFETCH(bool, ends);
  WindowWorld w;
  w.Show();
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive(":srv 001 Zibbet :Welcome\r\n:Zibbet!z@h JOIN #a\r\n:bob!b@h PRIVMSG #a :goats eat hay\r\n");
  w.Tcp.RaiseClosed();
  w.Z.chainFiles().waitForJobs();
  QVERIFY(w.Z.retryTimer().isActive());
  w.Tcp.Sends.clear();
  QSignalSpy ended(&w.W, &MainWindow::programEnded);
  if (how == "close") {
    QVERIFY(w.W.close());
  } else if (how == "signal") {
    w.W.requestQuit();
  } else {
    auto* cmd = w.Find<QLineEdit>("txtCmd");
    QTest::keyClicks(cmd, QStringLiteral("/quit"));
    QTest::keyClick(cmd, Qt::Key_Return);
  }
  QCOMPARE(ended.count(), ends ? 1 : 0);
  QCOMPARE(w.W.isVisible(), !ends);
  QVERIFY(!w.Z.retryTimer().isActive());
  const int connects = int(w.Tcp.Connects.size());
  w.Z.reconnectNow();
  QCOMPARE(w.Tcp.Connects.size(), connects);
  QVERIFY(w.Tcp.Sends.isEmpty());
  const QString pane = w.Find<QPlainTextEdit>("txtServer")->toPlainText();
  if (!ends) QVERIFY2(pane.contains(QStringLiteral("Reconnecting stopped.")), qPrintable(pane));
}

void TestMainWindow::staleRosterIsGreyedUntilTheRejoin() {
  WindowWorld w;
  w.Show();
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive(":srv 001 Zibbet :Welcome\r\n:Zibbet!z@h JOIN #a\r\n:srv 353 Zibbet = #a :@Zibbet ann\r\n");
  auto* people = w.Find<QListWidget>("lstAllPeople");
  QCOMPARE(people->count(), 2);
  QVERIFY(people->isEnabled());

  w.Tcp.RaiseClosed();
  QVERIFY(!people->isEnabled());
  QCOMPARE(people->count(), 2);
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 1);

  w.Z.reconnectNow();
  w.Tcp.RaiseConnected();
  w.Receive(":srv 001 Zibbet :Welcome\r\n:Zibbet!z@h JOIN #a\r\n:srv 353 Zibbet = #a :@Zibbet bob\r\n");
  QVERIFY(people->isEnabled());
  QCOMPARE(people->count(), 2);
  QCOMPARE(people->item(1)->text(), QString("bob"));
  QCOMPARE(w.Find<QListWidget>("lstChannels")->count(), 1);

  // Given up while greyed, the emptied list is usable again.
  w.Tcp.RaiseClosed();
  w.Click("cmdDiscon");
  QVERIFY(people->isEnabled());
  QCOMPARE(people->count(), 0);
}

// away-notify: a member who is away is drawn in the greyed text colour, on
// every way a row comes to be drawn.
void TestMainWindow::awayMembersAreDrawnGrey() {
  WindowWorld w;
  w.Show();
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive(
      ":srv CAP * LS :away-notify\r\n:srv CAP Zibbet ACK :away-notify\r\n:srv 001 Zibbet :Welcome\r\n"
      ":Zibbet!z@h JOIN #a\r\n:srv 353 Zibbet = #a :@Zibbet ann bob\r\n:Zibbet!z@h JOIN #b\r\n");
  auto* people = w.Find<QListWidget>("lstAllPeople");
  w.Table.select(0);
  QCOMPARE(people->count(), 3);
  const QBrush grey = people->palette().brush(QPalette::Disabled, QPalette::Text);
  const auto greyRows = [&] {
    QStringList rows;
    for (int i = 0; i < people->count(); ++i)
      if (people->item(i)->data(Qt::ForegroundRole).value<QBrush>() == grey) rows.append(people->item(i)->text());
    return rows;
  };
  QVERIFY(greyRows().isEmpty());

  w.Receive(":ann!a@h AWAY :lunch\r\n");
  QCOMPARE(greyRows(), QStringList{"ann"});
  w.Receive(":ann!a@h NICK anna\r\n:op!o@h MODE #a +v anna\r\n:cid!c@h JOIN #a\r\n");
  QCOMPARE(greyRows(), QStringList{"+anna"});
  // Shown afresh from the table.
  w.Table.select(1);
  w.Table.select(0);
  QCOMPARE(greyRows(), QStringList{"+anna"});
  w.Receive(":anna!a@h AWAY\r\n:bob!b@h AWAY :gone\r\n");
  QCOMPARE(greyRows(), QStringList{"bob"});
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
