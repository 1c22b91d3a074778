/*
 * Types, presses keys and clicks in a main window that runs on a fake connection, feeds it raw
 * server lines, and compares what the panes, boxes and member list then show or what was sent.
 * Received lines go through the session into the channel's log and the visible pane, so several
 * tests read a pane twice: as the lines arrive, and again after the channel is selected and the
 * pane redrawn. Each test builds its own world, so no state passes between tests. Within one, sent
 * data piles up until it is cleared, and the clock moves only when the test moves it.
 */
#include "WindowWorld.h"
#include "channels/LineLog.h"

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>

// The panes and the command line as the operator uses them: typed lines
// brought back, Return in the boxes, links, time stamps.
class TestPanes : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
  // the table, and the slot of the same name without the ending runs once for each row.
  void commandHistory_data();
  void commandHistory();
  void historyKeepsItsLimit();
  void returnInTheBoxesActsLikeTheirButtons();
  void linksOpenOnClick();
  void timeStamps();
  void timeStampsAreOnForNewUsers();
  void controlCharactersKeepTheLine();
  void memberListFollowsTheRoster();
  void aStepOfLinesIsOneEdit();
  void aChannelShownInAStepKeepsEachLineOnce();
  void aStepOverThePaneLimit_data();
  void aStepOverThePaneLimit();
};

namespace {

// Replaces whatever the box holds, without key events, so Return is the only key the window gets
// to handle.
void Enter(QLineEdit* cmd, const QString& text) {
  cmd->setText(text);
  QTest::keyClick(cmd, Qt::Key_Return);
}

// Uses the locale's short time, so the expected text follows the machine the test runs on. That
// format may leave out seconds, which is why the tests move the clock by whole minutes.
QString Stamp(const QDateTime& at) {
  return "[" + QLocale().toString(at.toLocalTime().time(), QLocale::ShortFormat) + "] ";
}

// Clicks the pane where its text first holds what.
void ClickOn(QPlainTextEdit* pane, const QString& what) {
  // An offset in the plain text serves as a document position too, since each line break counts as
  // one character in both.
  const int at = int(pane->document()->toPlainText().indexOf(what));
  QVERIFY(at >= 0);
  QTextCursor cur(pane->document());
  // Two characters into the match, so the click lands inside the word and not on its edge: for
  // "look" that is between the second and third letters. The text asked for must be at least that
  // long. The cursor's rectangle is in viewport coordinates, so the click goes to the viewport.
  cur.setPosition(at + 2);
  QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->cursorRect(cur).center());
}

}  // namespace

void TestPanes::commandHistory_data() {
  QTest::addColumn<QStringList>("typed");
  QTest::addColumn<QString>("draft");
  QTest::addColumn<QString>("keys");  // U for Up, D for Down
  QTest::addColumn<QString>("shown");
  const QStringList abc{"/away a", "/away b", "/away c"};
  QTest::newRow("up brings back the last line") << abc << ""
                                                << "U"
                                                << "/away c";
  QTest::newRow("up twice") << abc << ""
                            << "UU"
                            << "/away b";
  // Three Ups reach the oldest line, and the two left over must neither wrap round nor empty the
  // box.
  QTest::newRow("up past the oldest stays on it") << abc << ""
                                                  << "UUUUU"
                                                  << "/away a";
  // The Ups show c, b and a in turn, then Down goes back to b.
  QTest::newRow("down goes forward again") << abc << ""
                                           << "UUUD"
                                           << "/away b";
  // The Ups show c and b, the first Down shows c again, and the second leaves the history for the
  // text that was in the box before the first Up.
  QTest::newRow("down past the newest gives the draft back") << abc << "half typed"
                                                             << "UUDD"
                                                             << "half typed";
  QTest::newRow("down with nothing brought back keeps the draft") << abc << "draft"
                                                                  << "DD"
                                                                  << "draft";
  QTest::newRow("no history") << QStringList{} << "draft"
                              << "UD"
                              << "draft";
  // The history holds a and b, so the second Up reaches a. Were b held twice, it would still show
  // b.
  QTest::newRow("a line typed twice running is kept once") << QStringList{"/away a", "/away b", "/away b"} << ""
                                                           << "UU"
                                                           << "/away a";
}

void TestPanes::commandHistory() {
  QFETCH(QStringList, typed);
  QFETCH(QString, draft);
  QFETCH(QString, keys);
  QFETCH(QString, shown);
  WindowWorld w;
  w.Connected();
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  // What each typed line sent, kept to compare with what the same line sends when it is brought
  // back.
  QHash<QString, QStringList> sentFor;
  for (const QString& line : typed) {
    w.Tcp.Sends.clear();
    Enter(cmd, line);
    sentFor[line] = w.Sent();
    // A line that sent nothing would make the comparison at the end prove nothing, so rows must
    // use commands that send.
    QVERIFY(!sentFor[line].isEmpty());
  }
  QVERIFY(cmd->text().isEmpty());
  cmd->setText(draft);
  for (const QChar k : keys) QTest::keyClick(cmd, k == 'U' ? Qt::Key_Up : Qt::Key_Down);
  QCOMPARE(cmd->text(), shown);
  // What is brought back goes out again as it went the first time (the
  // draft is plain text with no channel to go to).
  w.Tcp.Sends.clear();
  QTest::keyClick(cmd, Qt::Key_Return);
  // For a draft that was never entered, value() gives an empty list, so this then checks that
  // nothing was sent.
  QCOMPARE(w.Sent(), sentFor.value(shown));
  // Entering a line puts it last in the history, even a draft that sent nothing.
  QCOMPARE(w.W.commandHistory().last(), shown);
}

void TestPanes::historyKeepsItsLimit() {
  WindowWorld w;
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  const int typed = MainWindow::HistoryLimit + 7;
  for (int i = 0; i < typed; ++i) Enter(cmd, "line " + QString::number(i));
  QCOMPARE(w.W.commandHistory().size(), MainWindow::HistoryLimit);
  QCOMPARE(w.W.commandHistory().first(), QString("line 7"));
  for (int i = 0; i < MainWindow::HistoryLimit + 3; ++i) QTest::keyClick(cmd, Qt::Key_Up);
  QCOMPARE(cmd->text(), QString("line 7"));
}

void TestPanes::returnInTheBoxesActsLikeTheirButtons() {
  WindowWorld w;
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n");
  w.Tcp.Sends.clear();
  auto* percent = w.Find<QLineEdit>("txtChange");
  // Typed keys are added to the text already there, so the old percentage has to go first.
  percent->clear();
  QTest::keyClicks(percent, "25");
  QCOMPARE(w.Table.current()->percent, 100);  // typing alone changes nothing
  QTest::keyClick(percent, Qt::Key_Return);
  QCOMPARE(w.Table.current()->percent, 25);
  QTest::keyClick(percent, Qt::Key_Enter);  // the keypad's key too
  QCOMPARE(w.Table.current()->percent, 25);

  auto* chan = w.Find<QLineEdit>("txtNewChan");
  QTest::keyClicks(chan, "#goats,#sheep");
  // Sends were last cleared before the percentage was changed, so this also shows that the change
  // sent nothing.
  QVERIFY(w.Sent().isEmpty());
  QTest::keyClick(chan, Qt::Key_Return);
  // The list goes out as typed, in a single JOIN.
  QCOMPARE(w.Sent(), QStringList{"JOIN #goats,#sheep\r\n"});
}

void TestPanes::linksOpenOnClick() {
  WindowWorld w;
  QList<QUrl> opened;
  // Records the addresses instead of opening them, so a click in the test starts no browser.
  w.W.setLinkOpener([&opened](const QUrl& url) { opened.append(url); });
  // ClickOn goes by where the text is laid out, so the window is shown first.
  w.Show();
  w.Connected();
  // A notice to us: a private message would go to its query.
  w.Receive(":bob!b@h NOTICE Zibbet :<b>look</b> at https://example.com/a?b=1 or javascript://x.example/y\r\n");
  auto* pane = w.Find<QPlainTextEdit>("txtServer");
  // The markup is shown as typed, not drawn.
  QCOMPARE(PaneLines(pane).last(),
           QString("-bob- <b>look</b> at https://example.com/a?b=1 or javascript://x.example/y"));
  ClickOn(pane, "look");
  ClickOn(pane, "javascript");
  // Neither plain text nor an address with the javascript scheme is a link.
  QVERIFY(opened.isEmpty());
  ClickOn(pane, "example.com");
  // A click on the host alone opens the whole address, query included.
  QCOMPARE(opened, QList<QUrl>{QUrl("https://example.com/a?b=1")});

  // In the log pane too, drawn afresh when the channel is shown again.
  opened.clear();
  w.Receive(":Zibbet!z@h JOIN #c\r\n:bob!b@h PRIVMSG #c :www.example.org\r\n");
  w.Table.select(0);
  ClickOn(w.Find<QPlainTextEdit>("txtLog"), "example.org");
  // An address that starts with www and has no scheme is opened as http.
  QCOMPARE(opened, QList<QUrl>{QUrl("http://www.example.org")});
}

void TestPanes::timeStamps() {
  WindowWorld w;
  // Set outright, so the test does not lean on the default.
  w.Z.setShowTimestamps(true);
  w.Connected();
  auto* server = w.Find<QPlainTextEdit>("txtServer");
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  // The times used below: "psst" and "one" come at first, "half " 62 minutes later, and "done" and
  // "two" ten minutes after that.
  const QDateTime first = w.Now;
  w.Receive(":Zibbet!z@h JOIN #c\r\n:bob!b@h NOTICE Zibbet :psst\r\n:bob!b@h PRIVMSG #c :one\r\n");
  w.Now = w.Now.addSecs(3600 + 120);
  const QDateTime later = w.Now;
  // A line that comes in two pieces keeps the time of its first.
  w.Z.serverPane().addText("half ");
  w.Now = w.Now.addSecs(600);
  w.Z.serverPane().add("done");
  w.Receive(":bob!b@h PRIVMSG #c :two\r\n");
  // Connecting may leave lines of its own in the server pane, so only the last two are compared.
  QCOMPARE(PaneLines(server).mid(PaneLines(server).size() - 2),
           (QStringList{Stamp(first) + "-bob- psst", Stamp(later) + "half done"}));
  QCOMPARE(PaneLines(log), (QStringList{Stamp(first) + "<bob> one", Stamp(w.Now) + "<bob> two"}));

  // The panes' menu entry turns them off and on again, with the times the
  // lines came.
  QAction* toggle = w.W.findChild<QAction*>("actTimestamps");
  QVERIFY(toggle && toggle->isChecked());
  toggle->trigger();
  QCOMPARE(w.Z.showTimestamps(), false);
  QCOMPARE(PaneLines(log), (QStringList{"<bob> one", "<bob> two"}));
  QCOMPARE(PaneLines(server).last(), QString("half done"));
  // Two hours pass before the stamps return, so a redraw that used the present time instead of
  // each line's own would show.
  w.Now = w.Now.addSecs(7200);
  toggle->trigger();
  QCOMPARE(w.Z.showTimestamps(), true);
  QCOMPARE(PaneLines(server).last(), Stamp(later) + "half done");
  // An empty line (the pane's spacing before the message of the day) stays
  // empty, whether it comes with stamps on or is stamped afterwards.
  w.Z.serverPane().add(QString());
  w.Z.serverPane().add("after");
  QCOMPARE(PaneLines(server).mid(PaneLines(server).size() - 2), (QStringList{"", Stamp(w.Now) + "after"}));
  // Off and on again redraws the pane, so the empty line is now checked on that path as well as
  // when it was added.
  toggle->trigger();
  toggle->trigger();
  QCOMPARE(PaneLines(server).mid(PaneLines(server).size() - 2), (QStringList{"", Stamp(w.Now) + "after"}));
  w.Table.select(0);
  // The clock has moved on since "two" came, so its time is worked out from later.
  QCOMPARE(PaneLines(log), (QStringList{Stamp(first) + "<bob> one", Stamp(later.addSecs(600)) + "<bob> two"}));
  // Set from elsewhere (the settings), the entry follows.
  w.Z.setShowTimestamps(false);
  QVERIFY(!toggle->isChecked());
  QCOMPARE(PaneLines(log), (QStringList{"<bob> one", "<bob> two"}));
}

// Built by hand on a settings store that nothing was written to, so what shows is the default.
void TestPanes::timeStampsAreOnForNewUsers() {
  FakeConnection tcp;
  ScriptedRandom rng;
  FakeFileChooser files;
  FakeSettingsStore store;
  App z(tcp, rng, files, DataFolders::standard(), &store);
  QCOMPARE(z.showTimestamps(), true);
  // The same value read by its property name, which must match the getter.
  QCOMPARE(z.property("showTimestamps").toBool(), true);
  MainWindow win(z);
  QVERIFY(win.findChild<QAction*>("actTimestamps")->isChecked());
  z.serverPane().add("hello");
  const QStringList lines = PaneLines(win.findChild<QPlainTextEdit*>("txtServer"));
  // The test sets no clock here, so it checks only the brackets round the stamp and the text after
  // it.
  QVERIFY2(lines.last().startsWith('[') && lines.last().endsWith("] hello"), qPrintable(lines.last()));
}

void TestPanes::controlCharactersKeepTheLine() {
  WindowWorld w;
  w.Connected();
  // The literals are split after \x02 and \x03 because a hex escape takes in every hex digit that
  // follows: the b of "bold" and the 4 would become part of the character.
  w.Receive(QString(":bob!b@h PRIVMSG #c :x\r\n:Zibbet!z@h JOIN #c\r\n:bob!b@h PRIVMSG #c :\x02"
                    "bold\x02 a" +
                    QString(QChar(0x2029)) + "b" + QString(QChar(0x2028)) +
                    "c\x03"
                    "4red\r\n")
                .toUtf8());
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  // The bold and colour codes vanish, the colour's number with them. U+2029 and U+2028, which a
  // text document takes as paragraph and line breaks, each become U+FFFD, so one message stays one
  // line.
  QCOMPARE(PaneLines(log), QStringList{"<bob> bold a\uFFFDb\uFFFDcred"});
  w.Table.select(0);
  QCOMPARE(PaneLines(log), QStringList{"<bob> bold a\uFFFDb\uFFFDcred"});
}

void TestPanes::memberListFollowsTheRoster() {
  WindowWorld w;
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n:srv 353 Zibbet = #c :Zibbet @bob +ann cid\r\n");
  auto* people = w.Find<QListWidget>("lstAllPeople");
  const auto items = [people] {
    QStringList out;
    for (int i = 0; i < people->count(); ++i) out.append(people->item(i)->text());
    return out;
  };
  w.Receive(":bob!b@h NICK :robert\r\n:ann!a@h QUIT :bye\r\n:cid!c@h NICK :bob\r\n");
  // bob keeps his @ under the new name, ann is gone, and cid takes the name bob just freed,
  // without the @ of its former owner.
  QCOMPARE(items(), (QStringList{"Zibbet", "@robert", "bob"}));
  w.Receive(":robert!b@h KICK #c bob :x\r\n:srv 353 Zibbet = #c :@Zibbet @robert\r\n");
  // The second names reply gives Zibbet an @ on the entry already there and adds no second one.
  QCOMPARE(items(), (QStringList{"@Zibbet", "@robert"}));
  QCOMPARE(items(), w.Table.shownPeople());
}

// What a step of received lines brings goes into each pane at its end, in
// one edit and in order, and before anything shown after it.
void TestPanes::aStepOfLinesIsOneEdit() {
  WindowWorld w;
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n");
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  auto* server = w.Find<QPlainTextEdit>("txtServer");
  // The spies start after the join, so they count only the edits the step makes.
  QSignalSpy logEdits(log->document(), &QTextDocument::contentsChange);
  QSignalSpy serverEdits(server->document(), &QTextDocument::contentsChange);
  QByteArray step;
  QStringList logLines;
  for (int i = 0; i < 30; ++i) {
    step += ":bob!b@h PRIVMSG #c :line " + QByteArray::number(i) + "\r\n";
    logLines.append(QStringLiteral("<bob> line %1").arg(i));
    // Notices at 0, 10 and 20 go to the server pane, so both panes gather lines in the same step.
    if (i % 10 == 0) step += ":bob!b@h NOTICE Zibbet :psst " + QByteArray::number(i) + "\r\n";
  }
  w.Receive(step);
  QCOMPARE(logEdits.count(), 1);
  QCOMPARE(serverEdits.count(), 1);
  QCOMPARE(PaneLines(log), logLines);
  w.Z.serverPane().add("after");
  QCOMPARE(PaneLines(server).mid(PaneLines(server).size() - 4),
           (QStringList{"-bob- psst 0", "-bob- psst 10", "-bob- psst 20", "after"}));
}

// Joining shows the new channel in the middle of a step: the lines gathered
// for the one shown before stay with it.
void TestPanes::aChannelShownInAStepKeepsEachLineOnce() {
  WindowWorld w;
  w.Connected();
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  // Joining #d switches the pane while "one" is still gathered for #c. "two" belongs to #d, and
  // "three" comes for a channel no longer shown, so it must reach only that channel's log.
  w.Receive(
      ":Zibbet!z@h JOIN #c\r\n:bob!b@h PRIVMSG #c :one\r\n:Zibbet!z@h JOIN #d\r\n:bob!b@h PRIVMSG #d :two\r\n"
      ":bob!b@h PRIVMSG #c :three\r\n");
  QCOMPARE(PaneLines(log), QStringList{"<bob> two"});
  // select() counts channels from 0, so this is #c, while slot() counts from 1. The redraw from
  // the log must hold each line once.
  w.Table.select(0);
  QCOMPARE(PaneLines(log), (QStringList{"<bob> one", "<bob> three"}));
}

// In every row the two counts add up to at least the limit, which the test relies on when it
// expects a full pane. A new row must keep to that.
void TestPanes::aStepOverThePaneLimit_data() {
  QTest::addColumn<int>("before");
  QTest::addColumn<int>("inStep");
  const int limit = int(LineLog::DefaultLimit);
  // One step longer than the pane: its own first five lines are dropped.
  QTest::newRow("more than the pane keeps") << 0 << limit + 5;
  // The step fills the pane by itself and pushes out all three earlier lines.
  QTest::newRow("as many as it keeps") << 3 << limit;
  QTest::newRow("a full pane and a few more") << limit << 7;
}

// The pane keeps its last lines, the same as the channel's log, and the
// view stays at the end.
void TestPanes::aStepOverThePaneLimit() {
  QFETCH(int, before);
  QFETCH(int, inStep);
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n");
  // Raises both bounds of a step far above what the test sends, so each Receive below is handled
  // as one step. The second is shifted as a qint64 because 1 << 40 does not fit an int.
  w.Session.setStep(1 << 30, qint64(1) << 40);
  const auto lines = [](int from, int count) {
    QByteArray data;
    for (int i = from; i < from + count; ++i) data += ":bob!b@h PRIVMSG #c :line " + QByteArray::number(i) + "\r\n";
    return data;
  };
  // A Receive of its own, so these lines are in the pane before the step under test begins.
  if (before > 0) w.Receive(lines(0, before));
  w.Receive(lines(before, inStep));
  auto* log = w.Find<QPlainTextEdit>("txtLog");
  const QStringList shown = PaneLines(log);
  QCOMPARE(shown.size(), int(LineLog::DefaultLimit));
  // Numbers run on from the first batch: with 3 before and the limit in the step, the last line is
  // numbered limit + 2.
  QCOMPARE(shown.last(), QStringLiteral("<bob> line %1").arg(before + inStep - 1));
  QCOMPARE(shown, w.Table.slot(1)->log.allLines());
  QScrollBar* bar = log->verticalScrollBar();
  QCOMPARE(bar->value(), bar->maximum());
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included here, after
// it.
QTEST_MAIN(TestPanes)
#include "tst_panes.moc"
