/*
 * Checks what Console::enter does with a typed line: say it in the current channel, run it as a
 * slash command, or refuse it. Each case builds a fresh World of fakes, has SetUp put it in the
 * wanted state, enters one text and reads back the recorded sends, the server text and the slot's
 * log. #other sits in slot 1 as a bystander, and slot 2 is the current one where it exists. The
 * limit on long texts is tested with lengths derived from the SendQueue constants, so the cases
 * move along with them.
 */
#include "support/Fakes.h"

#include "irc/SendQueue.h"

#include <QTest>

class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void enter_data();
  void enter();
  void plainLineShowsInTheLogPane();
  void textOfTooManyMessagesIsRefused_data();
  void textOfTooManyMessagesIsRefused();
};

namespace {

// The table as a disconnect leaves it while slot n was shown: no slot at all,
// and n still the current number.
void EmptyTableShowing(World& w, int n) {
  // createSlot() and slot() count from 1, while select() takes an index from 0: for n = 2 this
  // makes slots 1 and 2, and select(1) shows slot 2.
  for (int i = 1; i <= n; ++i) w.Table.createSlot(QString());
  w.Table.select(n - 1);
  w.Table.clear();
}

// slot 2 is the current channel unless hasSlot is false.
void SetUp(World& w, bool hasSlot, const QString& current, bool connected) {
  w.Session.setNick("Zibbet");
  // Has to come before #other is made, because it ends with clear(), which would take #other away
  // too. Afterwards #other is slot 1 and the current number 2 has no slot behind it.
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
  // The slot exists and is current here, but its name is empty, so there is no channel to speak
  // to.
  QTest::newRow("plain line to an emptied slot is refused and not logged")
      << "hi" << true << "" << true << QStringList{} << nic << QStringList{};
  QTest::newRow("slash command aimed at an emptied slot is refused")
      << "/me waves" << true << "" << true << QStringList{} << nic << QStringList{};
  // JOIN goes out as two writes, the command and then its line end, whereas a PRIVMSG is one write
  // with the line end inside. The lists are compared entry by entry, so the split matters.
  QTest::newRow("slash line is a command")
      << "/join #a" << true << "#c" << true << QStringList{"JOIN #a", "\r\n"} << "" << QStringList{};
  QTest::newRow("slash command needing no channel works without one")
      << "/join #a" << false << "" << true << QStringList{"JOIN #a", "\r\n"} << "" << QStringList{};
  QTest::newRow("slash command while not connected does nothing")
      << "/join #a" << true << "#c" << false << QStringList{} << "" << QStringList{};
  QTest::newRow("plain line while not connected is not sent and not logged")
      << "hello" << true << "#c" << false << QStringList{} << down << QStringList{};
  QTest::newRow("plain line without a channel is refused")
      << "hello" << false << "" << true << QStringList{} << nic << QStringList{};
  // With neither a channel nor a connection, the missing channel is what gets reported.
  QTest::newRow("plain line without a channel while not connected is refused")
      << "hello" << false << "" << false << QStringList{} << nic << QStringList{};
  QTest::newRow("empty text does nothing") << "" << true << "#c" << true << QStringList{} << "" << QStringList{};

  // A pasted text must not put a line of its own on the wire.
  QTest::newRow("line ends inside a plain line are removed")
      << "hi\r\nQUIT :bye" << true << "#c" << true << QStringList{"PRIVMSG #c :hiQUIT :bye\r\n"} << ""
      << QStringList{"<Zibbet> hiQUIT :bye"};
  QTest::newRow("line ends inside a slash command are removed")
      << "/msg bob hi\r\nQUIT" << true << "#c" << true << QStringList{"PRIVMSG bob :hiQUIT\r\n"} << "" << QStringList{};
  QTest::newRow("line ends inside a quoted line are removed")
      << "/quote PRIVMSG #x :a\nKICK #x bob" << true << "#c" << true << QStringList{"PRIVMSG #x :aKICK #x bob\r\n"}
      << "" << QStringList{};
  // Joined from parts because a literal with a NUL inside would end there when converted from
  // const char*.
  QTest::newRow("NUL is removed") << QString("a") + QChar(0) + "b" << true << "#c" << true
                                  << QStringList{"PRIVMSG #c :ab\r\n"} << "" << QStringList{"<Zibbet> ab"};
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
  QTEST(hasSlot ? w.Table.slot(2)->log.allLines() : QStringList{}, "log");
  QCOMPARE(w.Table.slot(1)->log.lineCount(), 0);
}

void TestCommandLine::plainLineShowsInTheLogPane() {
  World w;
  SetUp(w, true, "#c", true);
  w.Z.console().enter("hello");
  QCOMPARE(w.Ui.LogText, QString("<Zibbet> hello\r\n"));
  QCOMPARE(w.Tcp.Kinds, QList<SendKind>{SendKind::Normal});
}

// Text the queue would cut into more than a few messages is not sent at
// all: a pasted book must not keep the link busy for hours.
void TestCommandLine::textOfTooManyMessagesIsRefused_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("sent");
  QTest::addColumn<QString>("server");

  // What one message carries after each kind of head.
  const auto room = [](qsizetype head) {
    // The 2 is the CR LF. The head is repeated in front of each piece, 12 bytes for "PRIVMSG #c :"
    // and 13 for "PRIVMSG bob :", so a longer head leaves less room for text.
    return int(SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - head);
  };
  const int plain = room(QString("PRIVMSG #c :").size());
  const int msg = room(QString("PRIVMSG bob :").size());
  // The literal is split after \x01 because the A and C of ACTION are hex digits and would be read
  // as part of the escape. The action wrapping costs 9 bytes more than a plain line.
  const int action = room(QString("PRIVMSG #c :\x01"
                                  "ACTION \x01")
                              .size());
  const auto refused = [](int bytes, int messages) {
    return QString("Not sent: the text is %1 bytes long and would take %2 messages; one line may take at most 4.\r\n")
        .arg(bytes)
        .arg(messages);
  };

  QTest::newRow("plain text of four messages goes out") << QString(4 * plain, 'a') << true << "";
  QTest::newRow("plain text a byte over four messages")
      << QString(4 * plain + 1, 'a') << false << refused(4 * plain + 1, 5);
  // U+00E9 takes two bytes in UTF-8, so 2 * plain + 1 characters make 4 * plain + 2 bytes, which
  // is over the limit although the character count is not.
  QTest::newRow("plain text counted in UTF-8 bytes")
      << QString(2 * plain + 1, QChar(0xE9)) << false << refused(4 * plain + 2, 5);
  // Adding plain - 1 before dividing rounds up, so a last, partly filled message counts as one.
  QTest::newRow("ten megabytes typed as text")
      << QString(10000000, 'z') << false << refused(10000000, (10000000 + plain - 1) / plain);
  QTest::newRow("msg of four messages goes out") << "/msg bob " + QString(4 * msg, 'b') << true << "";
  QTest::newRow("msg a byte over four messages")
      << "/msg bob " + QString(4 * msg + 1, 'b') << false << refused(4 * msg + 1, 5);
  QTest::newRow("action a byte over four messages")
      << "/me " + QString(4 * action + 1, 'c') << false << refused(4 * action + 1, 5);
  // For a raw line the reported size takes in the typed head, 12 + 4 * plain + 1 bytes, while the
  // rows above report the text alone.
  const QString raw = "PRIVMSG #c :" + QString(4 * plain + 1, 'd');
  QTest::newRow("raw privmsg a byte over four messages") << "/quote " + raw << false << refused(raw.size(), 5);
}

void TestCommandLine::textOfTooManyMessagesIsRefused() {
  QFETCH(QString, line);
  QFETCH(bool, sent);
  World w;
  SetUp(w, true, "#c", true);

  w.Z.console().enter(line);

  // Four messages' worth is still recorded as one send, hence 1 and not 4.
  QCOMPARE(w.Tcp.Sends.size(), sent ? 1 : 0);
  QTEST(w.Ui.ServerText, "server");
  // What was not said is not logged as said.
  if (!sent) QCOMPARE(w.Table.slot(2)->log.lineCount(), 0);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
