/*
 * Checks a queue that stands in front of a connection and paces what goes out: five lines at once,
 * then one every two seconds. Text or built messages go in, wait while the burst is spent, and
 * reach a fake connection when the queue is pumped at a later time. Urgent lines (PONG, QUIT)
 * leave first, then typed lines, then generated replies, which are dropped when the backlog is
 * long. No real time passes, because the tests move the clock themselves, so the expected counts
 * follow from exact milliseconds.
 */
#include "irc/Framing.h"
#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"
#include "irc/SendQueue.h"
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>

// A queue over a recording fake, on a clock the test moves by hand.
struct QueueRig {
  // The callback keeps a pointer to this rig, so a rig must stay where it was built and not be
  // copied or moved.
  QueueRig() {
    Queue.SetNotify([this](const QString& text) { Notes.append(text); });
  }

  // Moves the clock and pumps with the same time, so the queue sees one time whichever it reads. A
  // test that sets Now directly skips the pump: the time then counts at the next Send, as it would
  // after a quiet spell with no timer tick.
  void At(qint64 ms) {
    Now = ms;
    Queue.Pump(ms);
  }
  // One entry for each send on the inner connection, not one for each line, so comparing it with a
  // list of lines also proves that lines go out whole and one at a time.
  QStringList Wire() const {
    QStringList out;
    for (const QByteArray& b : Inner.Sends) out.append(QString::fromUtf8(b));
    return out;
  }

  // Members are built in the order they are declared, so Inner and Now must stay ahead of Queue,
  // which is built over the one and given a clock that reads the other.
  FakeConnection Inner;
  qint64 Now = 0;
  SendQueue Queue{Inner, [this] { return Now; }};
  QStringList Notes;
};

// Lets a built message travel in a QVariant, which is how addColumn and QFETCH carry row values.
Q_DECLARE_METATYPE(OutgoingMessage)

static QStringList Numbered(const QString& stem, int from, int to) {
  // Both ends count, so 5 to 6 gives two lines. Each carries its own CR LF and is thus complete in
  // a single Send.
  QStringList out;
  for (int i = from; i <= to; ++i) out.append(QStringLiteral("%1 %2\r\n").arg(stem).arg(i));
  return out;
}

// Qt Test calls the slots in the order declared and runs a slot once for each row that its _data
// partner adds. The tests build their own queue, so neither spent burst nor clock carries over
// from one to the next.
class TestSendQueue : public QObject {
  Q_OBJECT

 private slots:
  void burstThenOneLineEveryTwoSeconds();
  void idleTimeRefillsTheBurst();
  void urgentLinesGoAheadOfTheBacklog_data();
  void urgentLinesGoAheadOfTheBacklog();
  void urgentLineUsesWhatIsLeftOfTheBurst();
  void pingFloodDoesNotHoldBackOtherLines_data();
  void pingFloodDoesNotHoldBackOtherLines();
  void typedLinesGoAheadOfWaitingReplies();
  void splitReplyStaysTogether();
  void replyBehindLongBacklogIsDropped();
  void dropsAreReportedOnceAMinute();
  void replyNotWantedIsNeitherMadeNorLogged();
  void pongAfterQueryAnswersGoesAtOnce();
  void partialSendsMakeOneLine_data();
  void partialSendsMakeOneLine();
  void longPrivmsgIsSplit_data();
  void longPrivmsgIsSplit();
  void otherLongLineIsRefused_data();
  void otherLongLineIsRefused();
  void urgentMessagesGoAheadOfTheBacklog_data();
  void urgentMessagesGoAheadOfTheBacklog();
  void replyMessageBehindLongBacklogIsDropped();
  void longMessageIsRefused_data();
  void longMessageIsRefused();
  void linesForCountsWhatGoesOut_data();
  void linesForCountsWhatGoesOut();
  void closingForgetsWaitingLines();
  void forwardsStateAndEvents();
};

void TestSendQueue::burstThenOneLineEveryTwoSeconds() {
  QueueRig r;
  for (const QString& line : Numbered("PRIVMSG #c :line", 1, 8)) r.Queue.Send(line);
  QCOMPARE(r.Wire(), Numbered("PRIVMSG #c :line", 1, 5));
  QCOMPARE(r.Queue.Waiting(), 3);
  // One millisecond short of the pace nothing may move; the sixth line goes at exactly 2000, the
  // seventh at 4000 and the eighth at 6000.
  r.At(1999);
  QCOMPARE(r.Inner.Sends.size(), 5);
  r.At(2000);
  QCOMPARE(r.Wire(), Numbered("PRIVMSG #c :line", 1, 6));
  r.At(3999);
  QCOMPARE(r.Inner.Sends.size(), 6);
  r.At(4000);
  r.At(6000);
  QCOMPARE(r.Wire(), Numbered("PRIVMSG #c :line", 1, 8));
  QCOMPARE(r.Queue.Waiting(), 0);
}

void TestSendQueue::idleTimeRefillsTheBurst() {
  QueueRig r;
  for (const QString& line : Numbered("NOTICE x :a", 1, 5)) r.Queue.Send(line);
  QCOMPARE(r.Inner.Sends.size(), 5);
  // Two quiet seconds earn back one line, ten the whole burst, and no more.
  r.Now = 2000;
  r.Queue.Send("NOTICE x :b\r\n");
  r.Queue.Send("NOTICE x :c\r\n");
  // Line b takes the one line earned back in 2000 ms, and c has to wait until 4000.
  QCOMPARE(r.Inner.Sends.size(), 6);
  r.At(4000);
  QCOMPARE(r.Inner.Sends.size(), 7);
  r.Now = 60000;
  for (const QString& line : Numbered("NOTICE x :d", 1, 6)) r.Queue.Send(line);
  // A minute would earn thirty lines if credit piled up without end. It stops at five, so 7 sends
  // become 12 and the sixth line waits.
  QCOMPARE(r.Inner.Sends.size(), 12);
  QCOMPARE(r.Queue.Waiting(), 1);
}

void TestSendQueue::urgentLinesGoAheadOfTheBacklog_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("PONG") << "PONG :irc.example.net\r\n";
  QTest::newRow("QUIT") << "QUIT :Beware the goats!\r\n";
  // The command is compared without regard to case, and in the next row it is found behind a
  // source prefix, so neither form loses its place at the front.
  QTest::newRow("command in lower case") << "pong irc.example.net\r\n";
  QTest::newRow("line with a source prefix") << ":me PONG irc.example.net\r\n";
}

void TestSendQueue::urgentLinesGoAheadOfTheBacklog() {
  QFETCH(QString, line);
  QueueRig r;
  for (const QString& l : Numbered("PRIVMSG #c :x", 1, 9)) r.Queue.Send(l);
  r.Queue.Send(line);
  // Five of the nine lines went with the burst and four wait, yet the urgent line leaves as the
  // sixth without any credit.
  QCOMPARE(r.Inner.Sends.size(), 6);
  QCOMPARE(r.Wire().last(), line);
  // The burst was spent already, so the backlog goes on at its own pace.
  r.At(1999);
  QCOMPARE(r.Inner.Sends.size(), 6);
  r.At(2000);
  QCOMPARE(r.Wire().last(), "PRIVMSG #c :x 6\r\n");
  r.At(4000);
  QCOMPARE(r.Wire().last(), "PRIVMSG #c :x 7\r\n");
}

void TestSendQueue::urgentLineUsesWhatIsLeftOfTheBurst() {
  QueueRig r;
  r.Queue.Send("PONG :irc.example.net\r\n");
  for (const QString& l : Numbered("PRIVMSG #c :x", 1, 6)) r.Queue.Send(l);
  // An urgent line does count against a burst that still has room: the PONG takes one of five
  // places, leaving four for the lines after it.
  QCOMPARE(r.Wire(), QStringList{"PONG :irc.example.net\r\n"} + Numbered("PRIVMSG #c :x", 1, 4));
  r.At(1999);
  QCOMPARE(r.Inner.Sends.size(), 5);
  r.At(2000);
  r.At(4000);
  QCOMPARE(r.Wire().mid(5), Numbered("PRIVMSG #c :x", 5, 6));
}

// Every PING is answered at once, and however many came, a line typed after
// them goes out within one pace interval and the lines after it at the pace.
void TestSendQueue::pingFloodDoesNotHoldBackOtherLines_data() {
  QTest::addColumn<int>("pings");
  QTest::addColumn<int>("everyMs");
  QTest::newRow("20 at once") << 20 << 0;
  QTest::newRow("1000 at once") << 1000 << 0;
  QTest::newRow("1000, ten a second") << 1000 << 100;
  QTest::newRow("1000 behind a spent burst") << 1000 << 1;
}

void TestSendQueue::pingFloodDoesNotHoldBackOtherLines() {
  QFETCH(int, pings);
  QFETCH(int, everyMs);
  QueueRig r;
  // The last row starts with the burst spent and lines waiting.
  if (everyMs == 1)
    for (const QString& l : Numbered("PRIVMSG #c :early", 1, 5)) r.Queue.Send(l);
  // Taken after the early lines, so that the count below measures the PONG lines alone; in the
  // last row it is 5.
  const qsizetype before = r.Inner.Sends.size();
  for (int i = 0; i < pings; ++i) {
    r.At(qint64(i) * everyMs);
    r.Queue.Send(QStringLiteral("PONG :token%1\r\n").arg(i));
  }
  // Every PONG must be out before any further pump, or the server could take the client for dead
  // while the queue waits.
  QCOMPARE(r.Inner.Sends.size(), before + pings);
  const qint64 typedAt = r.Now;
  r.Queue.Send("PRIVMSG #c :typed\r\n");
  r.Queue.Send("PRIVMSG #c :after 1\r\n");
  r.Queue.Send("PRIVMSG #c :after 2\r\n");
  r.At(typedAt + SendQueue::PaceMs);
  // If each PONG were charged in full, 1000 of them would hold this line back for 2000 seconds. It
  // must go after one interval at the latest.
  QVERIFY2(r.Wire().contains("PRIVMSG #c :typed\r\n"), qPrintable(r.Wire().last()));
  // Past the flood the lines go out at the ordinary pace, one every PaceMs.
  const qsizetype sent = r.Inner.Sends.size();
  r.At(r.Now + SendQueue::PaceMs);
  // At most one more line may leave per interval, since a flood must not leave credit behind
  // either. It may be none, if the next line already went with the typed one.
  QVERIFY(r.Inner.Sends.size() <= sent + 1);
  r.At(r.Now + SendQueue::PaceMs);
  QCOMPARE(r.Wire().last(), "PRIVMSG #c :after 2\r\n");
}

void TestSendQueue::typedLinesGoAheadOfWaitingReplies() {
  QueueRig r;
  for (const QString& l : Numbered("PRIVMSG #c :reply", 1, 9)) r.Queue.Send(l, SendKind::Reply);
  // Replies leave the last line of the burst free.
  QCOMPARE(r.Queue.Waiting(), 5);
  // Four of the nine replies went out and the fifth place was kept, which is why this typed line
  // goes at once instead of waiting two seconds.
  r.Queue.Send("PRIVMSG #c :typed 1\r\n");
  QCOMPARE(r.Wire().last(), "PRIVMSG #c :typed 1\r\n");
  r.Queue.Send("PRIVMSG #c :typed 2\r\nJOIN #d\r\n");
  r.Queue.Send("PRIVMSG #c :reply 10\r\n", SendKind::Reply);
  // A single Send holding two lines counts as two: 5 replies, 2 typed lines and 1 new reply make
  // 8.
  QCOMPARE(r.Queue.Waiting(), 8);
  for (qint64 t = 2000; r.Queue.Waiting() > 0; t += 2000) r.At(t);
  QStringList expected = Numbered("PRIVMSG #c :reply", 1, 4);
  // The typed lines pass the five older replies still waiting, but among themselves both kinds
  // keep the order they came in.
  expected << "PRIVMSG #c :typed 1\r\n"
           << "PRIVMSG #c :typed 2\r\n"
           << "JOIN #d\r\n";
  expected += Numbered("PRIVMSG #c :reply", 5, 10);
  QCOMPARE(r.Wire(), expected);
}

void TestSendQueue::splitReplyStaysTogether() {
  QueueRig r;
  for (const QString& l : Numbered("PRIVMSG #c :typed", 1, 5)) r.Queue.Send(l);
  QStringList words;
  for (int i = 0; i < 120; ++i) words << QStringLiteral("word%1").arg(i);
  r.Queue.Send("PRIVMSG #c :" + words.join(' ') + "\r\n", SendKind::Reply);
  r.Queue.Send("PRIVMSG #c :short reply\r\n", SendKind::Reply);
  // The long reply is cut into three pieces when it is queued, so with the short reply four lines
  // wait.
  QCOMPARE(r.Queue.Waiting(), 4);
  // The first piece of the long reply goes once the burst keeps a line free
  // besides it; a line typed then waits for the rest of that reply, but not
  // for the next reply.
  r.At(2000);
  // The one line earned by 2000 is kept free for typing, so no reply moves yet. At 4000 two are
  // earned and the first piece can go.
  QCOMPARE(r.Wire().size(), 5);
  r.At(4000);
  QVERIFY(r.Wire()[5].startsWith("PRIVMSG #c :word0 "));
  r.Queue.Send("PRIVMSG #c :typed 6\r\n");
  for (qint64 t = 6000; r.Queue.Waiting() > 0; t += 2000) r.At(t);
  const QStringList tail = r.Wire().mid(6);
  // Two pieces of the long reply, the typed line and the short reply. Letting the typed line in
  // between the pieces would tear one message apart in the channel.
  QCOMPARE(tail.size(), 4);
  QVERIFY(tail[0].startsWith("PRIVMSG #c :word") && !tail[0].startsWith("PRIVMSG #c :word0 "));
  QVERIFY(tail[1].startsWith("PRIVMSG #c :word") && tail[1].endsWith("word119\r\n"));
  QCOMPARE(tail[2], "PRIVMSG #c :typed 6\r\n");
  QCOMPARE(tail[3], "PRIVMSG #c :short reply\r\n");
}

void TestSendQueue::replyBehindLongBacklogIsDropped() {
  QueueRig r;
  for (const QString& l : Numbered("PRIVMSG #c :typed", 1, 15)) r.Queue.Send(l);
  QCOMPARE(r.Queue.Waiting(), 10);
  r.Queue.Send("PRIVMSG #c :answer one\r\n", SendKind::Reply);
  // Ten waiting lines still let a reply in; the eleventh waiting line is what makes the next reply
  // too late, so the limit lies between these two calls.
  QCOMPARE(r.Queue.Waiting(), 11);
  r.Queue.Send("PRIVMSG #c :answer two\r\n", SendKind::Reply);
  QCOMPARE(r.Queue.Waiting(), 11);
  // What the operator sends is never dropped.
  r.Queue.Send("PRIVMSG #c :typed 16\r\n");
  QCOMPARE(r.Queue.Waiting(), 12);
  QCOMPARE(r.Queue.DroppedReplies(), 1);

  for (qint64 t = 2000; t <= 26000; t += 2000) r.At(t);
  // The typed line goes ahead of the waiting answer.
  QStringList expected = Numbered("PRIVMSG #c :typed", 1, 16);
  expected << "PRIVMSG #c :answer one\r\n";
  QCOMPARE(r.Wire(), expected);
  // With the backlog gone a reply goes out again.
  r.Now = 40000;
  r.Queue.Send("PRIVMSG #c :answer three\r\n", SendKind::Reply);
  QCOMPARE(r.Wire().last(), "PRIVMSG #c :answer three\r\n");
}

void TestSendQueue::dropsAreReportedOnceAMinute() {
  QueueRig r;
  for (const QString& l : Numbered("PRIVMSG #c :typed", 1, 40)) r.Queue.Send(l);
  r.Queue.Send("PRIVMSG #c :a\r\n", SendKind::Reply);
  // The first drop is told at once, and the wording follows the number: "reply was" for one,
  // "replies were" for more.
  QCOMPARE(r.Notes, QStringList{"1 generated reply was dropped to stay within the server's flood limits."});
  r.Now = 1000;
  r.Queue.Send("PRIVMSG #c :b\r\n", SendKind::Reply);
  r.Queue.Send("PRIVMSG #c :c\r\n", SendKind::Reply);
  // Drops at 1000 are gathered in silence until a full minute after the first note, then told
  // together as 2. The pump must do the telling, as no further Send comes.
  r.At(59999);
  QCOMPARE(r.Notes.size(), 1);
  r.At(60000);
  QCOMPARE(r.Notes.size(), 2);
  QCOMPARE(r.Notes.last(), "2 generated replies were dropped to stay within the server's flood limits.");
  // Nothing new dropped, nothing said.
  r.At(200000);
  QCOMPARE(r.Notes.size(), 2);
  // The total runs on over the notes, 1 and then 2 more, while each note gives only the drops
  // since the one before.
  QCOMPARE(r.Queue.DroppedReplies(), 3);
}

void TestSendQueue::replyNotWantedIsNeitherMadeNorLogged() {
  // The program on the queue, as it runs: the queue in front of the wire.
  UseTemporaryDataFolder();
  FakeConnection tcp;
  qint64 now = 0;
  // Declared after tcp and now, which it uses by reference, so that it is destroyed before them.
  SendQueue queue(tcp, [&now] { return now; });
  ScriptedRandom rng;
  FakeFileChooser files;
  App z(queue, rng, files);
  PaneRecorder ui{z};
  z.session().setNick("Zibbet");
  tcp.CurrentState = Connection::StateConnected;
  QStringList notes;
  queue.SetNotify([&notes](const QString& text) { notes.append(text); });
  // Data that arrives is only buffered by the session; draining is what handles the lines, so the
  // checks after each call see the finished work.
  const auto arrive = [&](const QByteArray& data) {
    tcp.RaiseData(data);
    DrainAll(z.session());
  };
  const auto clearRecords = [&] {
    tcp.Sends.clear();
    tcp.Kinds.clear();
    ui.ServerText.clear();
  };
  arrive(":Zibbet!u@h JOIN :#chat\r\n:ann!a@h PRIVMSG #chat :hello there\r\n");
  QVERIFY(z.channels().slot(1));
  z.channels().slot(1)->participating = true;
  for (const QString& l : Numbered("PRIVMSG #chat :typed", 1, 16)) queue.Send(l);
  // The typed lines, and the MODE our JOIN asks the channel's modes with.
  QCOMPARE(queue.Waiting(), 12);
  // Asking is not a mere read: a refusal counts as a dropped reply and is reported, as the next
  // two checks show. Ask once for each reply, or the count is too high.
  QVERIFY(!queue.ReplyWanted());
  QCOMPARE(queue.DroppedReplies(), 1);
  QCOMPARE(notes.size(), 1);

  // The message is learnt and logged, the answer neither made nor shown.
  const qint64 logged = z.channels().slot(1)->log.lineCount();
  clearRecords();
  arrive(":ann!a@h PRIVMSG #chat :hello again\r\n");
  QCOMPARE(z.channels().slot(1)->log.lineCount(), logged + 1);
  // LogText is not among the cleared records, so this covers everything since the start, and the
  // check for the same name further down can only be met by the later answer.
  QVERIFY(!ui.LogText.contains("<Zibbet>"));
  QCOMPARE(queue.DroppedReplies(), 2);
  // Still twelve, so the refused answer was not queued behind the typed lines either.
  QCOMPARE(queue.Waiting(), 12);

  // Once the backlog is gone the next message is answered.
  for (now = 2000; queue.Waiting() > 0; now += 2000) queue.Pump(now);
  // Twelve lines went at 2000 to 24000, and the loop left now at 26000. With nothing waiting, a
  // reply is wanted again even though the burst is not yet full.
  QVERIFY(queue.ReplyWanted());
  clearRecords();
  arrive(":ann!a@h PRIVMSG #chat :hello once more\r\n");
  QVERIFY(ui.LogText.contains("<Zibbet>"));
  // It goes once the burst has a line to spare besides it.
  queue.Pump(now += SendQueue::PaceMs);
  QCOMPARE(tcp.Sends.size(), 1);
  QVERIFY(tcp.Sends[0].startsWith("PRIVMSG #chat :"));
}

// Answers to a flood of client queries spend the burst; a PING that comes
// next is still answered at once, ahead of the lines waiting.
void TestSendQueue::pongAfterQueryAnswersGoesAtOnce() {
  FakeConnection tcp;
  qint64 now = 0;
  SendQueue queue(tcp, [&now] { return now; });
  IrcSession session(queue, QStringLiteral("1.0"));
  // The session limits its query answers by a clock of its own. It gets the same time as the
  // queue, and since now stays 0, no credit comes back during the test.
  session.setQueryClock([&now] { return now; });
  session.setNick("Zibbet");
  tcp.CurrentState = Connection::StateConnected;
  QByteArray flood;
  for (int i = 0; i < 10; ++i) flood += ":bob!b@h PRIVMSG Zibbet :\x01PING " + QByteArray::number(i) + "\x01\r\n";
  tcp.RaiseData(flood);
  session.drainLines();
  QCOMPARE(tcp.Sends.size(), 5);
  // Queries 0 to 4 are answered, which takes all five places; unlike chat replies, these answers
  // do not keep the last one free.
  QVERIFY(tcp.Sends.last().startsWith("NOTICE bob :\x01PING 4"));
  for (const QString& l : Numbered("PRIVMSG #c :typed", 1, 3)) queue.Send(l);
  // Just the typed lines wait, so queries 5 to 9 left no answers in the queue.
  QCOMPARE(queue.Waiting(), 3);

  tcp.RaiseData("PING :irc.test\r\n");
  session.drainLines();
  QCOMPARE(tcp.Sends.size(), 6);
  QCOMPARE(tcp.Sends.last(), QByteArray("PONG irc.test\r\n"));
  QCOMPARE(queue.Waiting(), 3);
}

void TestSendQueue::partialSendsMakeOneLine_data() {
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QStringList>("wire");
  QTest::addColumn<int>("afterFirst");
  // The afterFirst column holds how many lines are out after the first send. An unfinished line
  // must stay back, or the server would receive fragments paced as lines.
  QTest::newRow("join in three sends") << QStringList{"JOIN ", "#chat", "\r\n"} << QStringList{"JOIN #chat\r\n"} << 0;
  QTest::newRow("two lines in one send") << QStringList{"USER a b c :d\r\nNICK e\r\n"}
                                         << QStringList{"USER a b c :d\r\n", "NICK e\r\n"} << 2;
  // A line ends only where CR and LF come in the same send. Split over two, both bytes are removed
  // and the texts run together as one line, which this row holds fixed.
  QTest::newRow("line end split between sends")
      << QStringList{"NICK e\r", "\nNICK f\r\n"} << QStringList{"NICK eNICK f\r\n"} << 0;
  QTest::newRow("a line and the start of the next")
      << QStringList{"NICK e\r\nJOIN ", "#x\r\n"} << QStringList{"NICK e\r\n", "JOIN #x\r\n"} << 1;
}

void TestSendQueue::partialSendsMakeOneLine() {
  QFETCH(QStringList, sends);
  QueueRig r;
  for (int i = 0; i < sends.size(); ++i) {
    r.Queue.Send(sends[i]);
    if (i == 0) QTEST(int(r.Inner.Sends.size()), "afterFirst");
  }
  QTEST(r.Wire(), "wire");
}

void TestSendQueue::longPrivmsgIsSplit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("lines");
  QTest::addColumn<QString>("joiner");
  QTest::addColumn<bool>("action");
  const QString head = QStringLiteral("PRIVMSG #chat :");
  // The text bytes one line can carry: the wire limit less the room kept for the prefix, 2 for CR
  // LF and 15 for "PRIVMSG #chat :".
  const int room = int(SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - head.size());

  QTest::newRow("fits exactly") << QString(room, 'a') << 1 << "" << false;
  QTest::newRow("one byte over, no blank") << QString(room + 1, 'a') << 2 << "" << false;
  QStringList words;
  for (int i = 0; i < 120; ++i) words << QStringLiteral("word%1").arg(i);
  // A cut at a blank drops that blank, so the pieces are joined with one to get the text back. A
  // cut inside a word drops nothing and the joiner is empty.
  QTest::newRow("many words cut at blanks") << words.join(' ') << 3 << " " << false;
  QTest::newRow("action keeps its framing in every piece") << words.join(' ') << 3 << " " << true;
  // Room is counted in bytes, not letters: these 300 letters take 600 bytes and need two lines.
  // The 200 signs below also take 600, and the 120 faces 480.
  QTest::newRow("two-byte letters in one word") << QString(300, QChar(0xE9)) << 2 << "" << false;
  QTest::newRow("three-byte signs in one word") << QString(200, QChar(0x20AC)) << 2 << "" << false;
  QString faces;
  for (int i = 0; i < 120; ++i) faces += QString::fromUcs4(U"\U0001F410");
  QTest::newRow("four-byte signs in one word") << faces << 2 << "" << false;
}

void TestSendQueue::longPrivmsgIsSplit() {
  QFETCH(QString, text);
  QFETCH(QString, joiner);
  QFETCH(bool, action);
  QueueRig r;
  // The literal is in two parts because A is a hex digit: written together, the escape would
  // swallow it and no longer mean the byte 1.
  const QByteArray open = action ? "\x01"
                                   "ACTION "
                                 : "";
  const QByteArray close = action ? "\x01" : "";
  r.Queue.Send("PRIVMSG #chat :" + open + text + close + "\r\n");
  for (qint64 t = 2000; t <= 20000; t += 2000) r.At(t);
  QTEST(int(r.Inner.Sends.size()), "lines");
  QStringList pieces;
  for (const QByteArray& line : r.Inner.Sends) {
    QVERIFY2(line.size() <= SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve, line.constData());
    QVERIFY(line.startsWith("PRIVMSG #chat :"));
    QVERIFY(line.endsWith("\r\n"));
    // Cuts off the 15 bytes of the head and the 2 of CR LF, 17 in all.
    QByteArray piece = line.mid(15, line.size() - 17);
    QVERIFY(piece.startsWith(open) && piece.endsWith(close));
    piece = piece.mid(open.size(), piece.size() - open.size() - close.size());
    // A new decoder for each piece, because a decoder keeps a half character for its next call.
    // One shared by all pieces would mend a bad cut and hide it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    pieces << utf8.decode(piece);
    QVERIFY2(!utf8.hasError(), "a piece is cut inside a character");
  }
  QCOMPARE(pieces.join(joiner), text);
  QVERIFY(r.Notes.isEmpty());

  // Built by IrcCommand, the same text is split into the same lines.
  QueueRig built;
  // The text goes in bare here, so action() must itself add the framing that was put round it by
  // hand above, or the two results differ.
  built.Queue.sendMessage(action ? IrcCommand::action("#chat", text) : IrcCommand::privmsg("#chat", text));
  for (qint64 t = 2000; t <= 20000; t += 2000) built.At(t);
  QCOMPARE(built.Wire(), r.Wire());
  QVERIFY(built.Notes.isEmpty());
}

void TestSendQueue::otherLongLineIsRefused_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("sent");
  // The 2 is for the CR LF added afterwards, so wire is the length of the whole line. With 512 and
  // the 10 characters of "TOPIC #c :", 500 letters are added.
  const auto padTo = [](const QString& start, int wire) { return start + QString(wire - 2 - start.size(), 'k'); };
  QTest::newRow("kick with a long reason") << padTo("KICK #c them :", 600) + "\r\n" << false;
  QTest::newRow("topic one byte too long") << padTo("TOPIC #c :", 513) + "\r\n" << false;
  QTest::newRow("topic just within the limit") << padTo("TOPIC #c :", 512) + "\r\n" << true;
  QTest::newRow("pong with a long token") << padTo("PONG :", 700) + "\r\n" << false;
  // A PRIVMSG is normally split, but with a target of 500 bytes no room is left for text in any
  // piece, so it is refused.
  QTest::newRow("privmsg whose target leaves no room") << "PRIVMSG " + QString(500, 'x') + " :hi\r\n" << false;
  QTest::newRow("ctcp other than an action") << padTo("PRIVMSG #c :\x01VERSION ", 600) + "\x01\r\n" << false;
}

void TestSendQueue::otherLongLineIsRefused() {
  QFETCH(QString, line);
  QFETCH(bool, sent);
  QueueRig r;
  r.Queue.Send(line);
  // A refused line must not block the queue or leave a remainder that joins the next one, so this
  // line has to arrive unchanged.
  r.Queue.Send("NICK after\r\n");
  if (sent) {
    QCOMPARE(r.Wire(), (QStringList{line, "NICK after\r\n"}));
    QVERIFY(r.Notes.isEmpty());
  } else {
    QCOMPARE(r.Wire(), QStringList{"NICK after\r\n"});
    QCOMPARE(r.Notes.size(), 1);
    QVERIFY2(r.Notes[0].contains("was not sent"), qPrintable(r.Notes[0]));
    // The first word of the line is its command, so the operator can tell from the note what was
    // lost.
    QVERIFY2(r.Notes[0].contains(line.section(' ', 0, 0)), qPrintable(r.Notes[0]));
  }
}

// Messages are judged by their command field; a raw line still by its text.
void TestSendQueue::urgentMessagesGoAheadOfTheBacklog_data() {
  QTest::addColumn<OutgoingMessage>("message");
  QTest::addColumn<bool>("urgent");
  QTest::newRow("pong") << IrcCommand::pong("irc.example.net") << true;
  QTest::newRow("quit") << IrcCommand::quit("Beware the goats!") << true;
  QTest::newRow("raw pong") << IrcCommand::raw("pong irc.example.net") << true;
  QTest::newRow("nick waits its turn") << IrcCommand::nick("later") << false;
  // The word stands in the text and not in the command, so it gives no right to go ahead.
  QTest::newRow("text about a pong waits") << IrcCommand::privmsg("#c", "PONG") << false;
}

void TestSendQueue::urgentMessagesGoAheadOfTheBacklog() {
  QFETCH(OutgoingMessage, message);
  QFETCH(bool, urgent);
  QueueRig r;
  for (int i = 1; i <= 9; ++i) r.Queue.sendMessage(IrcCommand::privmsg("#c", QStringLiteral("x %1").arg(i)));
  QCOMPARE(r.Wire(), Numbered("PRIVMSG #c :x", 1, 5));
  r.Queue.sendMessage(message);
  // wireLine() comes without a line end, so CR LF is added to match what the queue sent.
  const QString line = QString::fromUtf8(message.wireLine() + "\r\n");
  QCOMPARE(r.Wire().size(), urgent ? 6 : 5);
  for (qint64 t = 2000; r.Queue.Waiting() > 0; t += 2000) r.At(t);
  QCOMPARE(r.Wire().indexOf(line), urgent ? 5 : 9);
}

void TestSendQueue::replyMessageBehindLongBacklogIsDropped() {
  QueueRig r;
  for (int i = 1; i <= 15; ++i) r.Queue.sendMessage(IrcCommand::privmsg("#c", QStringLiteral("typed %1").arg(i)));
  // The kind travels inside the message here instead of as an argument of Send; the limits and the
  // thirteen steps are the same as for plain text.
  r.Queue.sendMessage(IrcCommand::privmsg("#c", "answer one", SendKind::Reply));
  r.Queue.sendMessage(IrcCommand::privmsg("#c", "answer two", SendKind::Reply));
  r.Queue.sendMessage(IrcCommand::privmsg("#c", "typed 16"));
  QCOMPARE(r.Queue.DroppedReplies(), 1);
  for (qint64 t = 2000; t <= 26000; t += 2000) r.At(t);
  QStringList expected = Numbered("PRIVMSG #c :typed", 1, 16);
  expected << "PRIVMSG #c :answer one\r\n";
  QCOMPARE(r.Wire(), expected);
}

void TestSendQueue::longMessageIsRefused_data() {
  QTest::addColumn<OutgoingMessage>("message");
  QTest::addColumn<QString>("word");
  QTest::newRow("kick with a long reason") << IrcCommand::kick("#c", "them", QString(600, 'k')) << "KICK";
  QTest::newRow("pong with a long token") << IrcCommand::pong(QString(700, 'p')) << "PONG";
  QTest::newRow("privmsg whose target leaves no room") << IrcCommand::privmsg(QString(500, 'x'), "hi") << "PRIVMSG";
  QTest::newRow("ctcp other than an action")
      << IrcCommand::privmsg("#c", "\x01VERSION " + QString(600, 'v') + "\x01") << "PRIVMSG";
}

void TestSendQueue::longMessageIsRefused() {
  QFETCH(OutgoingMessage, message);
  QFETCH(QString, word);
  QueueRig r;
  r.Queue.sendMessage(message);
  // A list of messages goes out in its order, right behind the refused one, so both must arrive
  // untouched.
  r.Queue.sendMessages({IrcCommand::user("u", "h", "s", "r"), IrcCommand::nick("after")});
  QCOMPARE(r.Wire(), (QStringList{"USER u h s :r\r\n", "NICK after\r\n"}));
  QCOMPARE(r.Notes.size(), 1);
  QVERIFY2(r.Notes[0].startsWith("A " + word + " line of "), qPrintable(r.Notes[0]));
}

void TestSendQueue::linesForCountsWhatGoesOut_data() {
  QTest::addColumn<OutgoingMessage>("message");
  QTest::addColumn<int>("lines");
  const int room = int(SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - QString("PRIVMSG #chat :").size());
  QStringList words;
  for (int i = 0; i < 120; ++i) words << QStringLiteral("word%1").arg(i);
  const QString many = words.join(' ');

  QTest::newRow("short line") << IrcCommand::nick("goat") << 1;
  QTest::newRow("privmsg that fits exactly") << IrcCommand::privmsg("#chat", QString(room, 'a')) << 1;
  QTest::newRow("one byte over") << IrcCommand::privmsg("#chat", QString(room + 1, 'a')) << 2;
  QTest::newRow("many words") << IrcCommand::privmsg("#chat", many) << 3;
  QTest::newRow("an action keeps its framing") << IrcCommand::action("#chat", many) << 3;
  QTest::newRow("a raw privmsg is split too") << IrcCommand::raw("PRIVMSG #chat :" + many) << 3;
  // 1000 letters of two bytes are 2000 bytes, and a letter may not be cut in half, so a line with
  // an odd room leaves one byte unused.
  QTest::newRow("a long word of two-byte letters") << IrcCommand::privmsg("#chat", QString(1000, QChar(0xE9))) << 6;
  // Without blanks each line is filled to the end, so the count is 100000 divided by room, rounded
  // up.
  QTest::newRow("100 kB without a blank")
      << IrcCommand::privmsg("#chat", QString(100000, 'a')) << (100000 + room - 1) / room;
  QTest::newRow("a long kick is refused") << IrcCommand::kick("#c", "them", QString(600, 'k')) << 0;
  QTest::newRow("a long CTCP request is refused")
      << IrcCommand::privmsg("#c", "\x01VERSION " + QString(600, 'v') + "\x01") << 0;
}

// The count the console judges a typed line by is what the queue sends.
void TestSendQueue::linesForCountsWhatGoesOut() {
  QFETCH(OutgoingMessage, message);
  QFETCH(int, lines);
  // The count is had without a queue and before anything is sent; 0 means that the message would
  // be refused.
  QCOMPARE(SendQueue::LinesFor(message), lines);
  QueueRig r;
  r.Queue.sendMessage(message);
  // Runs until nothing waits instead of for a fixed time, as the longest row needs far more steps
  // than the others.
  for (qint64 t = 2000; r.Queue.Waiting() > 0; t += 2000) r.At(t);
  QCOMPARE(int(r.Inner.Sends.size()), lines);
}

void TestSendQueue::closingForgetsWaitingLines() {
  QueueRig r;
  for (const QString& l : Numbered("PRIVMSG #c :x", 1, 8)) r.Queue.Send(l);
  // Has no line end, so it is held as the start of a line. If it outlived Close, it would be glued
  // to the first line of the next connection.
  r.Queue.Send("PRIVMSG #c :unfinished");
  r.Queue.Close();
  QCOMPARE(r.Inner.CloseCalls, 1);
  QCOMPARE(r.Queue.Waiting(), 0);
  // Ten seconds would be enough to send all three waiting lines, so a count still at 5 shows that
  // they are gone.
  r.At(10000);
  QCOMPARE(r.Inner.Sends.size(), 5);

  // The peer closing forgets them too, and a new connection has its whole
  // burst again.
  r.Queue.ConnectTo("127.0.0.1", 6667, false);
  r.Inner.RaiseConnected();
  for (const QString& l : Numbered("PRIVMSG #c :y", 1, 8)) r.Queue.Send(l);
  r.Inner.RaiseClosed();
  r.At(30000);
  r.Queue.ConnectTo("127.0.0.1", 6667, false);
  r.Queue.Send("NICK z\r\n");
  QCOMPARE(r.Wire().mid(5), Numbered("PRIVMSG #c :y", 1, 5) << "NICK z\r\n");
}

void TestSendQueue::forwardsStateAndEvents() {
  QueueRig r;
  // The spies listen on the queue and not on the inner connection, so they count only what the
  // queue passes on, and they must exist before the first event.
  QSignalSpy connected(&r.Queue, &Connection::Connected);
  QSignalSpy data(&r.Queue, &Connection::DataArrived);
  QSignalSpy closed(&r.Queue, &Connection::Closed);
  QSignalSpy error(&r.Queue, &Connection::Error);
  QCOMPARE(r.Queue.State(), Connection::StateClosed);
  r.Queue.ConnectTo("irc.example.net", 6697, true);
  QCOMPARE(r.Inner.Connects.size(), 1);
  // The TLS choice has to pass through the queue unchanged; losing it would open a plain
  // connection without a word.
  QVERIFY(r.Inner.Connects[0].Tls);
  r.Inner.RaiseConnected();
  QCOMPARE(r.Queue.State(), Connection::StateConnected);
  r.Inner.RaiseData("PING :x\r\n");
  r.Inner.RaiseError("broken");
  r.Inner.RaiseClosed();
  QCOMPARE(connected.count(), 1);
  QCOMPARE(data.count(), 1);
  QCOMPARE(data[0][0].toByteArray(), QByteArray("PING :x\r\n"));
  QCOMPARE(error.count(), 1);
  QCOMPARE(error[0][0].toString(), "broken");
  QCOMPARE(closed.count(), 1);
}

QTEST_GUILESS_MAIN(TestSendQueue)
#include "tst_sendqueue.moc"
