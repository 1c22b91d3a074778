/*
 * Types lines into the console through enter and compares three results: the pieces handed to the
 * connection, the server pane and the current slot's log. A plain line becomes a PRIVMSG to the
 * current channel and is logged, while a line whose first character is a slash goes the way of
 * commands. Each row describes a starting state, which SetUp must build before the line is
 * entered. Slot 1 is a bystander channel whose log has to stay empty.
 */
#include "support/Fakes.h"

#include <QTest>

class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void enter_data();
  void enter();
  void plainLineShowsInTheLogPane();
};

namespace {

// The table as a disconnect leaves it while slot n was shown: no slot at all,
// and n still the current number.
void EmptyTableShowing(World& w, int n) {
  // Slot numbers start at 1 but select takes an index from 0. For n = 2 two slots are made, index
  // 1 is selected, and clear then leaves 2 as the number of a slot that does not exist.
  for (int i = 1; i <= n; ++i) w.Table.createSlot(QString());
  w.Table.select(n - 1);
  w.Table.clear();
}

// slot 2 is the current channel unless hasSlot is false.
void SetUp(World& w, bool hasSlot, const QString& current, bool connected) {
  w.Session.setNick("Zibbet");
  // Emptying has to come first, as clear would take #other away too. #other then becomes slot 1
  // while 2 stays the current number.
  if (!hasSlot) EmptyTableShowing(w, 2);
  w.Table.slot(w.Table.createSlot("#other"))->name = "#other";
  if (hasSlot) w.Table.slot(w.Table.createSlot(current))->name = current;
  if (hasSlot) w.Table.select(1);
  w.Tcp.CurrentState = connected ? Connection::StateConnected : Connection::StateClosed;
}

}  // namespace

void TestCommandLine::enter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("hasSlot");
  QTest::addColumn<QString>("current");
  QTest::addColumn<bool>("connected");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QString>("server");
  QTest::addColumn<QStringList>("log");

  const QString down = "Not connected to a server; nothing was sent.\r\n";
  const QString nic = Console::notInChannelText() + "\r\n";

  QTest::newRow("plain line is said in the current channel")
      << "hello" << true << "#c" << true << QStringList{"PRIVMSG #c :hello\r\n"} << "" << QStringList{"<Zibbet> hello"};
  QTest::newRow("plain line keeps its blanks")
      << "  hi there  " << true << "#c" << true << QStringList{"PRIVMSG #c :  hi there  \r\n"} << ""
      << QStringList{"<Zibbet>   hi there  "};
  QTest::newRow("blank before the slash makes it plain text")
      << " /join #a" << true << "#c" << true << QStringList{"PRIVMSG #c : /join #a\r\n"} << ""
      << QStringList{"<Zibbet>  /join #a"};
  // An empty current name with hasSlot true is a slot that exists but has lost its channel, as
  // after a kick.
  QTest::newRow("plain line to an emptied slot is refused and not logged")
      << "hi" << true << "" << true << QStringList{} << nic << QStringList{};
  QTest::newRow("slash command aimed at an emptied slot is refused")
      << "/me waves" << true << "" << true << QStringList{} << nic << QStringList{};
  QTest::newRow("slash line is a command")
      << "/join #a" << true << "#c" << true << QStringList{"JOIN #a", "\r\n"} << "" << QStringList{};
  QTest::newRow("slash command needing no channel works without one")
      << "/join #a" << false << "" << true << QStringList{"JOIN #a", "\r\n"} << "" << QStringList{};
  // Commands are dropped offline without a word, whereas a plain line gets a notice in the server
  // pane.
  QTest::newRow("slash command while not connected does nothing")
      << "/join #a" << true << "#c" << false << QStringList{} << "" << QStringList{};
  QTest::newRow("plain line while not connected is not sent and not logged")
      << "hello" << true << "#c" << false << QStringList{} << down << QStringList{};
  QTest::newRow("plain line without a channel is refused")
      << "hello" << false << "" << true << QStringList{} << nic << QStringList{};
  // The missing channel is reported rather than the missing connection, so for plain lines the
  // channel is checked first.
  QTest::newRow("plain line without a channel while not connected is refused")
      << "hello" << false << "" << false << QStringList{} << nic << QStringList{};
  QTest::newRow("empty text does nothing") << "" << true << "#c" << true << QStringList{} << "" << QStringList{};

  // A pasted text must not put a line of its own on the wire.
  QTest::newRow("line ends inside a plain line are removed")
      << "hi\r\nQUIT :bye" << true << "#c" << true << QStringList{"PRIVMSG #c :hiQUIT :bye\r\n"} << ""
      << QStringList{"<Zibbet> hiQUIT :bye"};
  // Only the line ends go, so "hi" and "QUIT" run together as hiQUIT and stay inside one message.
  // The echo in the server pane shows the text as it was sent.
  QTest::newRow("line ends inside a slash command are removed")
      << "/msg bob hi\r\nQUIT" << true << "#c" << true << QStringList{"PRIVMSG bob :hiQUIT\r\n"}
      << "[To bob] hiQUIT\r\n\r\n"
      << QStringList{};
  // Even /quote, which passes its text on as it stands, cannot carry a second line.
  QTest::newRow("line ends inside a quoted line are removed")
      << "/quote PRIVMSG #x :a\nKICK #x bob" << true << "#c" << true << QStringList{"PRIVMSG #x :aKICK #x bob\r\n"}
      << "" << QStringList{};
  QTest::newRow("NUL is removed") << QString("a") + QChar(0) + "b" << true << "#c" << true
                                  << QStringList{"PRIVMSG #c :ab\r\n"} << "" << QStringList{"<Zibbet> ab"};
  // Removal comes before the test for empty text: two characters go in, none are left, and no
  // empty PRIVMSG is sent.
  QTest::newRow("text made of line ends only does nothing")
      << "\r\n"
      << true << "#c" << true << QStringList{} << "" << QStringList{};
}

void TestCommandLine::enter() {
  QFETCH(QString, text);
  QFETCH(bool, hasSlot);
  QFETCH(QString, current);
  QFETCH(bool, connected);
  World w;
  SetUp(w, hasSlot, current, connected);

  w.Z.console().enter(text);

  QTEST(w.SendTexts(), "sends");
  QTEST(w.Ui.ServerText, "server");
  // Without a slot there is no slot 2 to read a log from, so an empty list stands in for it.
  QTEST(hasSlot ? w.Table.slot(2)->log.allLines() : QStringList{}, "log");
  QCOMPARE(w.Table.slot(1)->log.lineCount(), 0);
}

void TestCommandLine::plainLineShowsInTheLogPane() {
  World w;
  SetUp(w, true, "#c", true);
  w.Z.console().enter("hello");
  // The pane ends the line with CR LF; the log entry compared in the table rows has no line end.
  QCOMPARE(w.Ui.LogText, QString("<Zibbet> hello\r\n"));
  QCOMPARE(w.Tcp.Kinds, QList<SendKind>{SendKind::Normal});
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
