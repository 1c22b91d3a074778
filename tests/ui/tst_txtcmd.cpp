/*
 * Types into the main window's command line and compares what reaches the wire, the log pane and
 * the input box. Each test builds its own WindowWorld, connects it and feeds in a server JOIN for
 * #c, so plain text has a channel to go to. The table-driven test covers what a line turns into,
 * the other one which keys submit it.
 */
#include "WindowWorld.h"

#include <QLineEdit>
#include <QTest>

// The command line of the main window: Enter says a line or runs a command.
class TestTxtCmd : public QObject {
  Q_OBJECT

 private slots:
  void commandLine_data();
  void commandLine();
  void otherKeysLeaveTheCommandLine();
};

void TestTxtCmd::commandLine_data() {
  QTest::addColumn<QString>("typed");
  // What went on the wire (a slash command may send one line in pieces).
  QTest::addColumn<QString>("wire");
  QTest::addColumn<QStringList>("log");
  QTest::newRow("plain line goes to the channel") << "hello there"
                                                  << "PRIVMSG #c :hello there\r\n"
                                                  << QStringList{"<Zibbet> hello there"};
  // The log is expected to hold one empty string, not zero entries: the command itself is not
  // echoed there.
  QTest::newRow("slash command") << "/join #other"
                                 << "JOIN #other\r\n"
                                 << QStringList{""};
  // The typed blank survives: it follows the colon on the wire and makes two spaces after the nick
  // in the log.
  QTest::newRow("leading blank makes it plain text") << " /join #a"
                                                     << "PRIVMSG #c : /join #a\r\n"
                                                     << QStringList{"<Zibbet>  /join #a"};
}

void TestTxtCmd::commandLine() {
  QFETCH(QString, typed);
  QFETCH(QString, wire);
  QFETCH(QStringList, log);
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n");
  // Drops anything sent during setup, so the comparison below sees only what the typed line
  // caused.
  w.Tcp.Sends.clear();
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  QTest::keyClicks(cmd, typed);
  QTest::keyClick(cmd, Qt::Key_Return);
  QCOMPARE(w.Sent().join(QString()), wire);
  QCOMPARE(PaneLines(w.Find<QPlainTextEdit>("txtLog")), log);
  QCOMPARE(cmd->text(), QString());
}

void TestTxtCmd::otherKeysLeaveTheCommandLine() {
  WindowWorld w;
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #c\r\n");
  w.Tcp.Sends.clear();
  auto* cmd = w.Find<QLineEdit>("txtCmd");
  // With nothing typed, neither Enter key may send an empty message.
  QTest::keyClick(cmd, Qt::Key_Return);
  QTest::keyClick(cmd, Qt::Key_Enter);
  QVERIFY(w.Tcp.Sends.isEmpty());
  QTest::keyClicks(cmd, QStringLiteral("hi"));
  QTest::keyClick(cmd, Qt::Key_Tab);
  QTest::keyClick(cmd, Qt::Key_Escape);
  QCOMPARE(cmd->text(), QStringLiteral("hi"));
  QVERIFY(w.Tcp.Sends.isEmpty());
  // The keypad's Enter says the line as well.
  QTest::keyClick(cmd, Qt::Key_Enter);
  QCOMPARE(w.Sent(), QStringList{"PRIVMSG #c :hi\r\n"});
  QCOMPARE(cmd->text(), QString());
}

QTEST_MAIN(TestTxtCmd)
#include "tst_txtcmd.moc"
