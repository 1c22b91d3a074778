/*
 * Drives the headless front end in a faked world and checks what it prints, what it sends and when
 * it reports that it has finished. Server events are raised on fake connections, signals are plain
 * calls to signalled, and typed lines come either through enter or through a real pipe, which is
 * read only while the event loop runs. Printed lines gather in Out under a fixed clock, so they
 * can be compared whole. Many tests first call Register, which logs on and then clears the
 * records, so that only later traffic counts. The text cleaning and the line reader are also
 * tested without a front end.
 */
#include "headless/HeadlessFrontEnd.h"
#include "headless/InputLines.h"
#include "headless/LineOutput.h"
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <list>

class TestHeadless : public QObject {
  Q_OBJECT

 private slots:
  void harmless_data();
  void harmless();
  void serverPaneLines_data();
  void serverPaneLines();
  void channelLogLinesNameTheirChannel();
  void inputLines_data();
  void inputLines();
  void inputEndStopsReadingAndQuitsNothing();
  void overlongInputLineIsDroppedWhole_data();
  void overlongInputLineIsDroppedWhole();
  void inputLineIsOneCommand_data();
  void inputLineIsOneCommand();
  void startsFromTheRememberedServer();
  void everyNetworksChannelsAreShown();
  void joinsRememberedChannelsWithTheirOptions();
  void startsEveryRememberedNetwork();
  void plainLinesGoToTheCurrentChannel();
  void quitSignalsSendTheQuitLine_data();
  void quitSignalsSendTheQuitLine();
  void secondQuitSignalEndsAtOnce();
  void quitSignalWhileNotConnectedEndsAtOnce();
  void quitWhileATryWaitsEndsAtOnce_data();
  void quitWhileATryWaitsEndsAtOnce();
  void hangupReloadsTheSettings();
  void hangupConnectsNetworksAddedByHand();
  void quitCommandEndsTheProgram_data();
  void quitCommandEndsTheProgram();
  void lostOrFailedConnectionIsTriedAgain();
};

namespace {

const QTime Noon(12, 0, 1);

// A pipe whose read end the input reader watches.
struct Pipe {
  // A value of -1 marks an end that is not open.
  int Fds[2] = {-1, -1};
  Pipe() { QVERIFY(pipe2(Fds, O_CLOEXEC) == 0); }
  ~Pipe() {
    CloseWrite();
    if (Fds[0] >= 0) close(Fds[0]);
  }
  // The reader runs in this same thread, so a write larger than the room left in the pipe would
  // block for good. What a test writes before the event loop runs must fit.
  void Write(const QByteArray& b) { QCOMPARE(write(Fds[1], b.constData(), size_t(b.size())), ssize_t(b.size())); }
  // Gives the reader its end of input. The descriptor is forgotten once closed, so the destructor
  // does not close the same number again when a test has already done so.
  void CloseWrite() {
    if (Fds[1] >= 0) close(Fds[1]);
    Fds[1] = -1;
  }
  int ReadEnd() const { return Fds[0]; }
};

// A world with the headless front end on it; every line it writes is kept.
struct Headless {
  World W;
  Pipe In;
  QStringList Out;
  // Stands below W, In and Out because it uses all three: it is built on the program, reads the
  // pipe and appends to Out, so it must be destroyed before them. The fixed clock is what puts
  // [12:00:01] before each expected line.
  HeadlessFrontEnd Front{W.Z, [this](const QByteArray& line) { Out.append(QString::fromUtf8(line)); }, In.ReadEnd(),
                         [] { return Noon; }};
  QSignalSpy Finished{&Front, &HeadlessFrontEnd::finished};

  // Connected and registered as Zibbet, the records cleared.
  void Register() {
    // The order is that of a real log-on: start opens the connection, the link comes up, and the
    // server's 001 completes the registration. The records are cleared last, so neither log-on
    // traffic nor its messages reach the test.
    Front.start();
    W.Tcp.RaiseConnected();
    W.Receive({":srv 001 Zibbet :Welcome"});
    W.ClearRecords();
    Out.clear();
  }
  // The prefix carries our own nick, so the program takes this as our joining and makes the
  // channel the current one.
  void OwnJoin(const QString& channel) { W.Receive({":Zibbet!z@h JOIN " + channel}); }
  // Gives -1 as long as the front end has not finished, so that a missing end cannot pass for
  // status 0.
  int Status() const { return Finished.isEmpty() ? -1 : Finished.constLast().at(0).toInt(); }
};

}  // namespace

void TestHeadless::harmless_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("want");

  QTest::newRow("plain text stays") << "hello, world: ünïcödé"
                                    << "hello, world: ünïcödé";
  // Caret form shows a control character as the one 0x40 above it: escape is 0x1b, so it becomes ^
  // and 0x5b, which is [. The second [ in the result is the one from the text.
  QTest::newRow("terminal escape shown in caret form") << "a\x1b[2Jb"
                                                       << "a^[[2Jb";
  QTest::newRow("bell and backspace") << QString("x\a\by") << "x^G^Hy";
  // The length is given because the text holds a NUL, at which a search for the end would stop.
  QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << "a^@b";
  QTest::newRow("CTCP mark") << "\x01VERSION\x01"
                             << "^AVERSION^A";
  // DEL and the C1 range share one mark. U+009B matters because some terminals take it alone for
  // escape and [ together.
  QTest::newRow("DEL and C1 controls") << QString::fromUtf16(u"a\u007fb\u009bc") << "a^?b^?c";
  QTest::newRow("tab becomes a blank") << "a\tb"
                                       << "a b";
  // The literal is split after \x02 because the b that follows is a hex digit and would be read as
  // part of the escape.
  QTest::newRow("bold, italic, underline, reverse, reset dropped") << "\x02"
                                                                      "b\x1di\x1fu\x16r\x0fn"
                                                                   << "biurn";
  // The codes 04 and 12 go with their mark, and the bare mark at the end, which only switches
  // colour off, goes too.
  QTest::newRow("colour with foreground and background") << "\x03"
                                                            "04,12red on blue\x03"
                                                         << "red on blue";
  // Of 123 the first two digits are the colour and the 3 is text.
  QTest::newRow("colour takes two digits at most") << "\x03"
                                                      "123"
                                                   << "3";
  // A comma belongs to the colour only when a digit follows it; here an x does, so just the 4 is
  // taken.
  QTest::newRow("colour comma without background stays") << "\x03"
                                                            "4,x"
                                                         << ",x";
  // Six hex digits, a comma and six more are taken. The h after them is no hex digit and begins
  // the text.
  QTest::newRow("hex colour") << "\x04"
                                 "FF00aa,000000hex"
                              << "hex";
  // Left in, these could make one message look like several lines.
  QTest::newRow("line separators become blanks") << QString::fromUtf16(u"a\u2028b\u2029c") << "a b c";
}

void TestHeadless::harmless() {
  QFETCH(QString, text);
  QFETCH(QString, want);
  QCOMPARE(harmlessText(text), want);
}

void TestHeadless::serverPaneLines_data() {
  QTest::addColumn<QStringList>("pieces");
  QTest::addColumn<QStringList>("want");

  QTest::newRow("one line") << QStringList{"Connected to server.\r\n"}
                            << QStringList{"[12:00:01] Connected to server.\n"};
  QTest::newRow("several lines in one text")
      << QStringList{"Connected to server.\r\nLogging on as Zibbet.\r\n"}
      << QStringList{"[12:00:01] Connected to server.\n", "[12:00:01] Logging on as Zibbet.\n"};
  // The second piece holds nothing but a line end, so it must not print a line with only the time
  // on it.
  QTest::newRow("empty lines left out") << QStringList{"\r\nMessage of the Day:\r\n\r\n", "\r\n"}
                                        << QStringList{"[12:00:01] Message of the Day:\n"};
  // The time is put on once, when the line is finished, and not for each piece.
  QTest::newRow("a line in pieces waits for its end")
      << QStringList{"Connecting", " to x", "...\r\n"} << QStringList{"[12:00:01] Connecting to x...\n"};
  QTest::newRow("lone LF and lone CR end lines")
      << QStringList{"a\nb\rc\r\n"} << QStringList{"[12:00:01] a\n", "[12:00:01] b\n", "[12:00:01] c\n"};
  // The escape and the bell would set a terminal's title; in caret form they are only text.
  QTest::newRow("control characters made harmless")
      << QStringList{"[bob] \x1b]0;owned\a\r\n"} << QStringList{"[12:00:01] [bob] ^[]0;owned^G\n"};
}

void TestHeadless::serverPaneLines() {
  QFETCH(QStringList, pieces);
  QFETCH(QStringList, want);
  // The front end is not started: it follows the server pane from its construction on.
  Headless h;
  for (const QString& piece : pieces) h.W.Z.serverPane().addText(piece);
  // One write per finished line, each as soon as its end came.
  QCOMPARE(h.Out, want);
}

void TestHeadless::channelLogLinesNameTheirChannel() {
  Headless h;
  h.Register();
  h.OwnJoin("#goats");
  h.OwnJoin("#sheep");
  h.W.Receive({":bob!b@h PRIVMSG #goats :hello there",
               ":amy!a@h PRIVMSG #sheep :\x01"
               "ACTION baas\x01",
               ":bob!b@h PRIVMSG Zibbet :psst \x1b[31m"});
  // A private message has no channel, so it is labelled with its sender's nick, and an ACTION
  // takes the star form without angle brackets.
  QCOMPARE(h.Out, (QStringList{"[12:00:01] #goats <bob> hello there\n", "[12:00:01] #sheep * amy baas\n",
                               "[12:00:01] bob <bob> psst ^[[31m\n"}));
  // What we say ourselves is logged in the channel too.
  h.Out.clear();
  // #sheep was joined last, so it is the current channel and gets the plain line.
  h.Front.enter("hi all");
  QCOMPARE(h.Out, QStringList{"[12:00:01] #sheep <Zibbet> hi all\n"});
  // A query typed into, and a WHOIS answered, on standard input too.
  h.Out.clear();
  // The query also makes bob the current target, which is why the next plain line goes to him.
  h.Front.enter("/query bob back to you");
  h.Front.enter("and more");
  h.Front.enter("/whois bob");
  h.W.Receive({":srv 311 Zibbet bob b h * :Bob", ":srv 318 Zibbet bob :End of WHOIS list"});
  // The WHOIS lines carry no channel label. The address b@h is put together from the user and host
  // fields of the 311 reply.
  QCOMPARE(h.Out, (QStringList{"[12:00:01] bob <Zibbet> back to you\n", "[12:00:01] bob <Zibbet> and more\n",
                               "[12:00:01] [bob] (b@h): Bob\n", "[12:00:01] [bob] End of WHOIS\n"}));
}

void TestHeadless::inputLines_data() {
  QTest::addColumn<QList<QByteArray>>("writes");
  QTest::addColumn<QStringList>("want");

  QTest::newRow("lines as they come") << QList<QByteArray>{"a\nb\n"} << QStringList{"a", "b"};
  QTest::newRow("CR LF ends a line too") << QList<QByteArray>{"/join #a\r\nhi\r\n"} << QStringList{"/join #a", "hi"};
  QTest::newRow("a line in pieces") << QList<QByteArray>{"hel", "lo\nwor", "ld\n"} << QStringList{"hello", "world"};
  // Unlike the server pane's output, input keeps its empty lines; dropping them is not the
  // reader's business.
  QTest::newRow("empty lines handed on") << QList<QByteArray>{"\n\nx\n"} << QStringList{"", "", "x"};
  // The letter ü is the two bytes C3 BC, and the first write ends between them. Decoding each
  // piece by itself would spoil it, so the bytes have to be joined first.
  QTest::newRow("UTF-8 split between reads") << QList<QByteArray>{"gr\xc3", "\xbc\xc3\x9f\n"} << QStringList{"grüß"};
  QTest::newRow("last line without its end, at the end") << QList<QByteArray>{"a\nlast"} << QStringList{"a", "last"};
}

void TestHeadless::inputLines() {
  QFETCH(QList<QByteArray>, writes);
  QFETCH(QStringList, want);
  Pipe p;
  InputLines in(p.ReadEnd());
  QStringList got;
  connect(&in, &InputLines::lineRead, this, [&got](const QString& l) { got.append(l); });
  for (const QByteArray& w : writes) {
    // Counted before the write, so that the wait below sees a line that this write completed. A
    // write without LF completes none and is not waited for.
    const qsizetype before = got.size();
    p.Write(w);
    // Every write is taken in by the event loop, not by a blocking read.
    if (w.contains('\n')) QTRY_VERIFY(got.size() > before);
  }
  // Closing comes before the wait because a last line without LF is handed on only at the end of
  // the input.
  p.CloseWrite();
  QTRY_VERIFY(in.atEnd());
  QCOMPARE(got, want);
}

void TestHeadless::inputEndStopsReadingAndQuitsNothing() {
  Headless h;
  h.Register();
  QSignalSpy ended(&h.Front.input(), &InputLines::ended);
  h.In.CloseWrite();
  // The end is noticed by the event loop, so it has to be waited for.
  QTRY_COMPARE(ended.size(), 1);
  // The end of the input (a service's /dev/null) is no quit.
  QCOMPARE(h.W.SendTexts(), QStringList{});
  QVERIFY(h.Finished.isEmpty());
  // A reader left watching the end would be woken for ever.
  QTest::qWait(50);
  QCOMPARE(ended.size(), 1);
}

void TestHeadless::overlongInputLineIsDroppedWhole_data() {
  QTest::addColumn<QList<QByteArray>>("writes");
  QTest::addColumn<QStringList>("want");
  QTest::addColumn<int>("dropped");

  const qsizetype max = InputLines::MaxLine;
  const QByteArray full(max, 'y');
  // The CR does not end the over-long line. Everything up to the LF goes with it, so QUIT never
  // begins a line of its own.
  QTest::newRow("over the limit, a command after a CR")
      << QList<QByteArray>{QByteArray(max + 10, 'x') + "\rQUIT :cut here\nafter\n"} << QStringList{"after"} << 1;
  // The x's alone fill the limit exactly, so a reader that cut the line there would hand on /quit
  // as the next one.
  QTest::newRow("its rest starting like a command")
      << QList<QByteArray>{QByteArray(max, 'x') + "/quit cut here\nafter\n"} << QStringList{"after"} << 1;
  // The CR of a CR LF does not count towards the limit, though it makes the bytes before the LF
  // one more than the limit.
  QTest::newRow("exactly the limit stays, with CR LF")
      << QList<QByteArray>{full + "\r\nnext\n"} << QStringList{QString(full), "next"} << 0;
  QTest::newRow("one byte over the limit") << QList<QByteArray>{full + "y\nnext\n"} << QStringList{"next"} << 1;
  // The limit of 16384 is passed in the second write, at 18000 bytes, but the LF comes only in the
  // third. The reader has to remember that it is dropping, and counts the line once.
  QTest::newRow("grown over several writes, its end in a later one")
      << QList<QByteArray>{QByteArray(9000, 'x'), QByteArray(9000, 'x'), "x\r/quit\n", "ok\n"} << QStringList{"ok"}
      << 1;
  // Dropping ends at each LF, so the second line is judged afresh and gets a notice of its own.
  QTest::newRow("two over-long lines, two words")
      << QList<QByteArray>{full + "yy\n" + full + "yy\nend\n"} << QStringList{"end"} << 2;
  // With no LF to come, the end of the input settles the line: it is counted as dropped and not
  // handed on as a last line.
  QTest::newRow("over the limit at the end of the input")
      << QList<QByteArray>{"a\n" + full + "y"} << QStringList{"a"} << 1;
  QTest::newRow("the limit at the end of the input stays")
      << QList<QByteArray>{full} << QStringList{QString(full)} << 0;
}

void TestHeadless::overlongInputLineIsDroppedWhole() {
  QFETCH(QList<QByteArray>, writes);
  QFETCH(QStringList, want);
  QFETCH(int, dropped);
  Pipe p;
  InputLines in(p.ReadEnd());
  QStringList got;
  connect(&in, &InputLines::lineRead, this, [&got](const QString& l) { got.append(l); });
  QSignalSpy notices(&in, &InputLines::notice);
  // Each row fits in a pipe; the reader takes it in 4 KiB reads all the same.
  for (const QByteArray& w : writes) p.Write(w);
  // All the writes are in the pipe before the event loop first runs; the reader still gets every
  // byte before it sees the end.
  p.CloseWrite();
  QTRY_VERIFY(in.atEnd());
  QCOMPARE(got, want);
  QCOMPARE(in.droppedLines(), dropped);
  // One notice for each dropped line, however many reads the line took.
  QCOMPARE(notices.size(), dropped);
  for (const QList<QVariant>& n : notices)
    QCOMPARE(n.at(0).toString(), QStringLiteral("An input line longer than 16384 bytes was dropped."));
}

// Whatever an input line holds, it is one line of the command line: neither
// its length nor a CR inside it starts another.
void TestHeadless::inputLineIsOneCommand_data() {
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<bool>("dropped");

  // The answer to the marker line that the test types after each input.
  const QString done = "PRIVMSG #c :done\r\n";
  QTest::newRow("over-long, its rest a quit") << QByteArray(InputLines::MaxLine, 'x') + "/quit cut here\n"
                                              << QStringList{done} << true;
  QTest::newRow("over-long, a raw QUIT after a CR")
      << QByteArray(InputLines::MaxLine + 5, 'x') + "\r/quote QUIT :cut here\n"
      << QStringList{done} << true;
  // The CR is taken out and the text around it joined, so hi and /quit now become one plain line
  // to the channel.
  QTest::newRow("a CR before a slash command")
      << QByteArray("hi\r/quit now\n") << QStringList{"PRIVMSG #c :hi/quit now\r\n", done} << false;
  // The same holds within a command: the whole rest of the line, QUIT included, is the text for
  // bob.
  QTest::newRow("a CR inside a slash command")
      << QByteArray("/msg bob a\rQUIT :x\n") << QStringList{"PRIVMSG bob :aQUIT :x\r\n", done} << false;
}

void TestHeadless::inputLineIsOneCommand() {
  QFETCH(QByteArray, input);
  QFETCH(QStringList, sends);
  QFETCH(bool, dropped);
  Headless h;
  h.Register();
  h.OwnJoin("#c");
  h.W.ClearRecords();
  // Lines are handled in order, so once done has been sent, whatever the input before it caused is
  // in the records too.
  h.In.Write(input + "done\n");
  QTRY_VERIFY(h.W.SendTexts().contains("PRIVMSG #c :done\r\n"));
  // Compares the whole list, so that a QUIT sent beside the expected lines would show.
  QCOMPARE(h.W.SendTexts(), sends);
  QVERIFY(h.Finished.isEmpty());
  QCOMPARE(h.Out.contains("[12:00:01] An input line longer than 16384 bytes was dropped.\n"), dropped);
}

void TestHeadless::startsFromTheRememberedServer() {
  Headless h;
  ServerPrefs p;
  p.host = "127.0.0.1";
  p.port = 6670;
  p.tls = true;
  p.nick = "Bot";
  // Set before the start, since the start is what reads the remembered server.
  h.W.Z.settings().setServer(p);
  h.Front.start();
  QCOMPARE(h.W.Tcp.Connects.size(), 1);
  QCOMPARE(h.W.Tcp.Connects[0].Host, "127.0.0.1");
  QCOMPARE(h.W.Tcp.Connects[0].Port, 6670);
  QVERIFY(h.W.Tcp.Connects[0].Tls);
  QCOMPARE(h.W.Session.login().nick, "Bot");
  QVERIFY(h.Out.contains("[12:00:01] Connecting to 127.0.0.1:6670...\n"));
}

void TestHeadless::startsEveryRememberedNetwork() {
  Headless h;
  std::list<FakeConnection> more;
  // Each further network asks this for its connection. A list is used because its elements stay
  // where they are as it grows, so the references handed out earlier remain good.
  h.W.Z.setConnectionMaker([&more](const QString&) -> Connection& { return more.emplace_back(); });
  ServerPrefs two;
  two.host = "irc.two.test";
  two.port = 7000;
  // addNetwork returns a value that tests false when it succeeds.
  QVERIFY(!h.W.Z.addNetwork("Two", two));
  QVERIFY(!h.W.Z.addNetwork("Three", ServerPrefs()));
  h.Front.start();
  // The first network uses the world's own connection; only the two added ones come from the
  // maker, in the order they were added.
  QCOMPARE(h.W.Tcp.Connects.size(), 1);
  QCOMPARE(more.size(), size_t(2));
  QCOMPARE(more.front().Connects.size(), 1);
  QCOMPARE(more.front().Connects[0].Host, "irc.two.test");
  QCOMPARE(more.front().Connects[0].Port, 7000);
  QCOMPARE(more.back().Connects.size(), 1);
  QVERIFY(h.Out.contains("[12:00:01] Connecting to irc.two.test:7000...\n"));
}

void TestHeadless::everyNetworksChannelsAreShown() {
  Headless h;
  std::list<FakeConnection> more;
  h.W.Z.setConnectionMaker([&more](const QString&) -> Connection& { return more.emplace_back(); });
  ServerPrefs two;
  two.host = "irc.two.test";
  two.nick = "Kid";
  QVERIFY(!h.W.Z.addNetwork("Two", two));
  // Starting the front end connects the second network too, but Register completes the log-on of
  // the first one only.
  h.Register();
  FakeConnection& twoTcp = more.front();
  // The second network is registered by hand on its own connection, under its own nick.
  twoTcp.RaiseConnected();
  twoTcp.RaiseData(":srv 001 Kid :Welcome\r\n:Kid!k@h JOIN #sheep\r\n:bob!b@h PRIVMSG #sheep :baa\r\n");
  // The lines raised above wait in that network's session until they are drained.
  DrainAll(h.W.Z.findNetwork("Two")->network.session());
  h.OwnJoin("#goats");
  h.W.Receive({":amy!a@h PRIVMSG #goats :maa"});
  // A channel of a further network has the network's name before it, while one of the first
  // network stands alone. Channels of the same name can thus be told apart.
  QVERIFY2(h.Out.contains("[12:00:01] Two/#sheep <bob> baa\n"), qPrintable(h.Out.join("")));
  QVERIFY2(h.Out.contains("[12:00:01] #goats <amy> maa\n"), qPrintable(h.Out.join("")));
}

void TestHeadless::joinsRememberedChannelsWithTheirOptions() {
  Headless h;
  Settings& s = h.W.Z.settings();
  s.addChannel("#a");
  s.addChannel("#b");
  s.setChannelOption("#a", "participate", "on");
  s.setChannelOption("#a", "percent", "40");
  s.setChannelOption("#a", "listen", "off");
  h.Front.start();
  h.W.Tcp.RaiseConnected();
  // Cleared between the link coming up and the 001, so what is sent on connecting does not count
  // and the JOIN is shown to be the answer to the welcome.
  h.W.ClearRecords();
  h.W.Receive({":srv 001 Zibbet :Welcome"});
  QCOMPARE(h.W.SendTexts(), QStringList{"JOIN #a,#b\r\n"});

  h.OwnJoin("#a");
  // The server may spell a channel in another case than the one remembered.
  h.OwnJoin("#B");
  // Slots are filled in the order of joining, from 1.
  const Channel* a = h.W.Table.slot(1);
  QVERIFY(a->participating);
  QVERIFY(!a->listening);
  QCOMPARE(a->percent, 40);
  // A channel without options keeps what a join gives it.
  const Channel* b = h.W.Table.slot(2);
  // These are the values of a plain join: listening, not participating, and 100 percent.
  QVERIFY(!b->participating);
  QVERIFY(b->listening);
  QCOMPARE(b->percent, 100);
}

void TestHeadless::plainLinesGoToTheCurrentChannel() {
  Headless h;
  h.Register();
  h.OwnJoin("#a");
  h.OwnJoin("#b");
  h.W.ClearRecords();
  // Our last own JOIN opened #b.
  h.In.Write("to b\n/channel #A\nto a\n/channel #nowhere\nstill a\n/msg bob hi\n");
  // Six lines give four sends, since the two /channel lines only choose a target. #A finds #a in
  // spite of its case, and #nowhere leaves the choice as it was.
  QTRY_COMPARE(h.W.SendTexts().size(), 4);
  QCOMPARE(h.W.SendTexts(), (QStringList{"PRIVMSG #b :to b\r\n", "PRIVMSG #a :to a\r\n", "PRIVMSG #a :still a\r\n",
                                         "PRIVMSG bob :hi\r\n"}));
  QVERIFY(h.W.Ui.ServerText.contains("Not in #nowhere; the current channel stays."));
  // The /msg to bob did not change the target, unlike a /query.
  QCOMPARE(h.W.Table.currentSlot(), 1);
  h.Front.enter("/channel");
  QVERIFY(h.W.Ui.ServerText.endsWith("The current channel is #a.\r\n"));
  // Leaving the current channel leaves none to aim at.
  h.W.Receive({":Zibbet!z@h PART #a"});
  h.W.ClearRecords();
  h.Front.enter("/channel");
  h.Front.enter("lost words");
  QCOMPARE(h.W.SendTexts(), QStringList{});
  // Once for the bare /channel and once for the words that had nowhere to go.
  QCOMPARE(h.W.Ui.ServerText.count(Console::notInChannelText()), 2);
}

void TestHeadless::quitSignalsSendTheQuitLine_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
}

void TestHeadless::quitSignalsSendTheQuitLine() {
  QFETCH(int, signal);
  Headless h;
  h.Register();
  h.OwnJoin("#a");
  h.W.ClearRecords();
  h.Front.signalled(signal);
  QCOMPARE(h.W.SendTexts(), QStringList{"QUIT :Beware the goats!\r\n"});
  // The front end waits for the server to close the link, so that the QUIT line has time to go
  // out.
  QVERIFY(h.Finished.isEmpty());
  h.W.Tcp.RaiseClosed();
  QCOMPARE(h.Finished.size(), 1);
  QCOMPARE(h.Status(), 0);
}

void TestHeadless::secondQuitSignalEndsAtOnce() {
  Headless h;
  h.Register();
  h.Front.signalled(SIGTERM);
  QVERIFY(h.Finished.isEmpty());
  // The second signal need not be the same as the first: either kind ends a quit that is still
  // waiting for the server, and finished is reported once.
  h.Front.signalled(SIGINT);
  QCOMPARE(h.Finished.size(), 1);
  QCOMPARE(h.Status(), 0);
  QVERIFY(h.W.Z.ended());
}

void TestHeadless::quitSignalWhileNotConnectedEndsAtOnce() {
  Headless h;
  // Started, but the link never came up, so there is no server to say goodbye to and nothing to
  // wait for.
  h.Front.start();
  h.Front.signalled(SIGTERM);
  QCOMPARE(h.Finished.size(), 1);
  QCOMPARE(h.Status(), 0);
  QVERIFY(!h.W.SendTexts().contains("QUIT :Beware the goats!\r\n"));
}

void TestHeadless::quitWhileATryWaitsEndsAtOnce_data() {
  QTest::addColumn<bool>("dropped");  // registered first, then the link went
  QTest::addColumn<QString>("how");   // "SIGTERM", or a line typed
  QTest::newRow("first try refused, SIGTERM") << false << "SIGTERM";
  QTest::newRow("first try refused, /quit") << false << "/quit";
  QTest::newRow("link dropped, SIGTERM") << true << "SIGTERM";
  QTest::newRow("link dropped, /quit") << true << "/quit";
  // The command is known in any case, and its words are not sent, as there is no link.
  QTest::newRow("link dropped, /quit with words") << true << "/Quit bye now";
}

void TestHeadless::quitWhileATryWaitsEndsAtOnce() {
  QFETCH(bool, dropped);
  QFETCH(QString, how);
  Headless h;
  if (dropped) {
    h.Register();
    h.W.Tcp.RaiseClosed();
  } else {
    h.Front.start();
    h.W.Tcp.RaiseError("Connection refused");
  }
  // Lets queued work run before the retry timer is looked at.
  QCoreApplication::processEvents();
  QVERIFY(h.W.Z.retryTimer().isActive());
  h.W.ClearRecords();
  if (how == "SIGTERM")
    h.Front.signalled(SIGTERM);
  else
    h.Front.enter(how);
  QCOMPARE(h.Finished.size(), 1);
  QCOMPARE(h.Status(), 0);
  QVERIFY(h.W.Z.ended());
  // The waiting try must be called off, or the program would connect again after its end.
  QVERIFY(!h.W.Z.retryTimer().isActive());
  QVERIFY(h.W.SendTexts().isEmpty());
}

void TestHeadless::hangupReloadsTheSettings() {
  Headless h;
  h.Register();
  // Taken after the log-on, so only the reading that the signal causes is counted.
  const int syncs = h.W.Store.Syncs;
  h.Front.signalled(SIGHUP);
  QCOMPARE(h.W.Store.Syncs, syncs + 1);
  QVERIFY(h.Out.contains("[12:00:01] Settings read again.\n"));
  // A hangup is no quit signal: nothing is sent and the program runs on.
  QCOMPARE(h.W.SendTexts(), QStringList{});
  QVERIFY(h.Finished.isEmpty());
}

void TestHeadless::hangupConnectsNetworksAddedByHand() {
  Headless h;
  std::list<FakeConnection> more;
  h.W.Z.setConnectionMaker([&more](const QString&) -> Connection& { return more.emplace_back(); });
  h.Register();
  QVERIFY(more.empty());
  // Written into the settings file while the program runs.
  h.W.Store.Values["networks/names"] = QStringList{"Two"};
  h.W.Store.Values["network/two/server/host"] = "irc.two.test";
  h.W.Store.Values["network/two/server/port"] = "7000";
  // Reading the settings again must find the new network, get a connection from the maker and
  // connect it, all within this call.
  h.Front.signalled(SIGHUP);
  QCOMPARE(more.size(), size_t(1));
  QCOMPARE(more.front().Connects.size(), 1);
  QCOMPARE(more.front().Connects[0].Host, "irc.two.test");
  QVERIFY(h.Out.contains("[12:00:01] Connecting to irc.two.test:7000...\n"));
  // The server pane of a further network is shown as the first's is.
  h.W.Z.findNetwork("Two")->pane.add("said on Two");
  // Server pane lines carry no network name, unlike those of a further network's channels.
  QVERIFY(h.Out.contains("[12:00:01] said on Two\n"));
  // Read again, it is not connected twice.
  h.Front.signalled(SIGHUP);
  QCOMPARE(more.front().Connects.size(), 1);
}

void TestHeadless::quitCommandEndsTheProgram_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("sent");
  QTest::newRow("plain /quit") << "/quit"
                               << "QUIT :Beware the goats!\r\n";
  QTest::newRow("with words of our own") << "/QUIT gone fishing"
                                         << "QUIT :gone fishing\r\n";
}

void TestHeadless::quitCommandEndsTheProgram() {
  QFETCH(QString, line);
  QFETCH(QString, sent);
  Headless h;
  h.Register();
  h.Front.enter(line);
  QCOMPARE(h.W.SendTexts(), QStringList{sent});
  // Runs while the program waits for the server to close the link, so that the wait has an end.
  QVERIFY(h.W.Z.quitTimer().isActive());
  // Closing after a quit gives status 0 and no new try, in contrast to a link lost without one.
  h.W.Tcp.RaiseClosed();
  QCOMPARE(h.Finished.size(), 1);
  QCOMPARE(h.Status(), 0);
}

// Nobody is there to connect again: the program object retries a lost link
// and a failed first connection, and the program runs on meanwhile.
void TestHeadless::lostOrFailedConnectionIsTriedAgain() {
  {
    Headless h;
    h.Register();
    h.W.Tcp.RaiseClosed();
    QCoreApplication::processEvents();
    QCOMPARE(h.Finished.size(), 0);
    QVERIFY(h.W.Z.retryTimer().isActive());
  }
  {
    Headless h;
    h.Front.start();
    h.W.Tcp.RaiseError("Connection refused");
    QCoreApplication::processEvents();
    QCOMPARE(h.Finished.size(), 0);
    QVERIFY(h.W.Z.retryTimer().isActive());
    QVERIFY2(h.Out.join("").contains("Reconnecting to "), qPrintable(h.Out.join("")));
  }
  {
    // Disconnected for good (the operator's /disconnect or a required login
    // that failed): the program ends with a failure status.
    Headless h;
    h.Register();
    // Being told to disconnect rules out a retry, so the close that follows ends the program. The
    // status is 1 and not 0, because nobody asked it to quit.
    h.W.Z.disconnectFromServer();
    h.W.Tcp.RaiseClosed();
    QCoreApplication::processEvents();
    QCOMPARE(h.Finished.size(), 1);
    QCOMPARE(h.Status(), 1);
  }
}

// Makes an application object without a display, which gives the pipe reader and the timers the
// event loop they need.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
