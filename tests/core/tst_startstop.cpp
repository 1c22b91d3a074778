/*
 * Drives the connection handlers in the order a user and a server would trigger them, with a fake
 * socket and a fake window in World recording the effects. A test connects, acts, and then plays
 * the server's close, because the cleanup happens in TCP_Close and not in the click that asked for
 * it. The same close event ends the program after a closing request, but otherwise just clears the
 * channels. The fake socket raises no events itself, so each handler has to be called by hand.
 */
#include "channels/Panel.h"
#include "core/AppState.h"
#include "irc/Framing.h"
#include "irc/Session.h"
#include "support/Fakes.h"

#include <QTest>

// Start-up, the Disconnect button, the closing request and the close event.
class TestStartStop : public QObject {
  Q_OBJECT

 private slots:
  void startUp_data();
  void startUp();
  void closeWhileConnectedIsRefused();
  void closeWhileNotConnectedIsAllowed_data();
  void closeWhileNotConnectedIsAllowed();
  void disconnectWhileConnected();
  void disconnectWhileConnecting();
  void disconnectWhileIdle();
  void reconnectStartsAfresh();
  void partialLineSurvivesAClose();
  void serverDroppingUsIsAPlainDisconnect();
};

namespace {

// Sent texts are compared whole, so the line end is part of the expected value.
const QString Quit = "QUIT :Beware the goats!\r\n";

// Connected to irc.test as Zibbet, in #a and #b with a member each, #b shown.
void InTwoChannels(World& w) {
  std::optional<QString> refused =
      frmConnect_cmdConnect_Click(w.C, {"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false});
  QVERIFY(!refused);
  // The socket must count as connected before TCP_Connect runs, and the server's lines can follow
  // after that. "#b" joins last and so is the one shown. The final message teaches its chain
  // "hello", which the disconnect tests rely on.
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  w.Receive({":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b", ":srv 353 Zibbet = #a :ann", ":srv 353 Zibbet = #b :bob",
             ":bob!b@h PRIVMSG #b :hello"});
  // Drops what connecting produced, so that later checks on sent texts and server text see just
  // the effects of the test's own steps.
  w.ClearRecords();
}

// The server closes the connection.
void ServerCloses(World& w) {
  // The state changes before the handler runs, so TCP_Close finds a socket that is already closed.
  w.Tcp.CurrentState = Connection::StateClosed;
  TCP_Close(w.C);
}

}  // namespace

void TestStartStop::startUp_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("appPath");
  QTest::newRow("slash appended") << "/opt/zibbet"
                                  << "/opt/zibbet/";
  QTest::newRow("folder ending in a slash") << "/usr/lib/zibbet/"
                                            << "/usr/lib/zibbet/";
  QTest::newRow("root folder") << "/"
                               << "/";
}

void TestStartStop::startUp() {
  QFETCH(QString, folder);
  AppState s;
  // CrLf and CurChan get wrong values first, which proves that StartUp sets them itself and
  // doesn't rely on the defaults.
  s.CrLf.clear();
  s.CurChan = 7;
  StartUp(s, folder);
  QTEST(s.AppPath, "appPath");
  QCOMPARE(s.CrLf, QString("\r\n"));
  QCOMPARE(s.CurChan, 1);
  QCOMPARE(s.FileFilter, QString("Zibbet chains (*.zbt)|*.zbt|All files|*.*"));
  QCOMPARE(s.ChanCount, 0);
  QVERIFY(!s.Quitting);
}

void TestStartStop::closeWhileConnectedIsRefused() {
  World w;
  InTwoChannels(w);
  // False means the window must stay open. The request sends the quit line and sets Quitting, and
  // the program ends when the server's close arrives.
  QVERIFY(!Form_QueryUnload(w.C));
  QVERIFY(w.S.Quitting);
  QCOMPARE(w.SendTexts(), QStringList{Quit});
  // The server takes its time: every further request asks again.
  QVERIFY(!Form_QueryUnload(w.C));
  QCOMPARE(w.SendTexts(), (QStringList{Quit, Quit}));
  QVERIFY(!w.Ui.Ended);

  ServerCloses(w);
  QVERIFY(w.Ui.Ended);
  QCOMPARE(w.Tcp.CloseCalls, 1);
  // On this path the program ends without the text that a plain disconnect writes.
  QVERIFY(!w.Ui.ServerText.contains("Disconnected from server."));
}

void TestStartStop::closeWhileNotConnectedIsAllowed_data() {
  QTest::addColumn<int>("state");
  QTest::newRow("idle") << Connection::StateClosed;
  QTest::newRow("connecting") << Connection::StateConnecting;
}

void TestStartStop::closeWhileNotConnectedIsAllowed() {
  QFETCH(int, state);
  World w;
  w.Tcp.CurrentState = state;
  // Without an established connection there is nobody to say goodbye to, so closing is allowed at
  // once, with no quit line and with Quitting left unset. This holds for a pending connection too.
  QVERIFY(Form_QueryUnload(w.C));
  QVERIFY(w.Tcp.Sends.isEmpty());
  QVERIFY(!w.S.Quitting);
}

void TestStartStop::disconnectWhileConnected() {
  World w;
  InTwoChannels(w);
  w.Ui.Caption = "irc.test (Zibbet)";
  cmdDiscon_Click(w.C);
  QCOMPARE(w.SendTexts(), QStringList{Quit});
  QCOMPARE(w.S.ChanCount, 2);  // nothing more until the server closes

  ServerCloses(w);
  // #b learned "hello", so its chain is kept before the table goes.
  QVERIFY2(w.Ui.ServerText.startsWith("Disconnected from server.\r\nThe unsaved chain of #b was kept in "),
           qPrintable(w.Ui.ServerText));
  QVERIFY(w.Ui.Channels.isEmpty());
  QVERIFY(w.Ui.Ai.isEmpty());
  QVERIFY(w.Ui.People.isEmpty());
  QVERIFY(w.Ui.LogText.isEmpty());
  QCOMPARE(w.S.ChanCount, 0);
  QVERIFY(w.S.Chans.empty());
  QCOMPARE(FindChan(w.S, "#a"), 0);
  // CurChan keeps its old number although the table is now empty, so code that uses it must cope
  // with a number that has no slot. The panel clicks below check this.
  QCOMPARE(w.S.CurChan, 2);
  QCOMPARE(w.Ui.Caption, QString("irc.test (Zibbet)"));
  QVERIFY(w.Ui.TimerOn);
  QCOMPARE(w.S.Nick, QString("Zibbet"));
  QCOMPARE(w.S.ServerHost, QString("irc.test"));
  QVERIFY(!w.Ui.Ended);
  QCOMPARE(w.Tcp.State(), int(Connection::StateClosed));
  // The panel has nothing to show and its clicks do nothing.
  chkListen_Click(w.C, 1);
  cmdChange_Click(w.C, "5");
  QVERIFY(w.S.Chans.empty());
}

void TestStartStop::disconnectWhileConnecting() {
  World w;
  QVERIFY(!frmConnect_cmdConnect_Click(w.C, {"irc.test", "6667", "Zibbet", "", "ploven", "localhost", false}));
  w.ClearRecords();
  cmdDiscon_Click(w.C);
  // While still connecting there is no server to answer a quit line, so the click closes the
  // socket itself and writes no disconnect text.
  QCOMPARE(w.Tcp.CloseCalls, 1);
  QCOMPARE(w.Tcp.State(), int(Connection::StateClosed));
  QVERIFY(w.Tcp.Sends.isEmpty());
  QVERIFY(w.Ui.ServerText.isEmpty());
  QVERIFY(w.Ui.TimerOn);
}

void TestStartStop::disconnectWhileIdle() {
  World w;
  cmdDiscon_Click(w.C);
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(w.Tcp.CloseCalls, 0);
  QVERIFY(w.Ui.ServerText.isEmpty());
}

void TestStartStop::reconnectStartsAfresh() {
  World w;
  InTwoChannels(w);
  // Gives slot 1 a learned word too. The new channel reuses that number, and its chain must still
  // start at 0 words.
  w.S.Slot(1)->Chain.append("hello");
  cmdDiscon_Click(w.C);
  ServerCloses(w);

  QVERIFY(!frmConnect_cmdConnect_Click(w.C, {"irc.two", "6667", "Zibbet", "Z", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  TCP_Connect(w.C);
  w.Receive({":Zibbet!z@h JOIN #new"});
  QCOMPARE(w.S.ChanCount, 1);
  // CurChan was left at 2 by the disconnect, so the first join has to set it back to 1.
  QCOMPARE(w.S.CurChan, 1);
  QCOMPARE(w.S.Slot(1)->Name, QString("#new"));
  QCOMPARE(w.S.Slot(1)->Chain.wordCount(), 0);
  QVERIFY(w.S.Slot(1)->People.isEmpty());
  QCOMPARE(w.Ui.Channels, QStringList{"#new"});
  QCOMPARE(w.Ui.Ai, QStringList{"#new"});
  // The list selection counts from 0 while slots count from 1, so entry 0 stands for slot 1.
  QCOMPARE(w.Ui.AiSelection, 0);
}

void TestStartStop::partialLineSurvivesAClose() {
  World w;
  InTwoChannels(w);
  // The text has no line end yet, so it stays in the framer when the timer runs, and TCP_Close
  // doesn't discard it.
  TCP_DataArrival(w.C, "PING :ab");
  Timer_Timer(w.C);
  ServerCloses(w);
  QCOMPARE(w.S.Framer.buffered(), QByteArray("PING :ab"));

  w.Tcp.CurrentState = Connection::StateConnected;
  // Completes the kept part: "PING :ab" and "c" join to "PING :abc", which is answered with "PONG
  // abc". Had the close emptied the buffer, there would be no PING to answer.
  TCP_DataArrival(w.C, "c\r\n");
  Timer_Timer(w.C);
  QCOMPARE(w.SendTexts(), QStringList{"PONG abc\r\n"});
}

void TestStartStop::serverDroppingUsIsAPlainDisconnect() {
  World w;
  InTwoChannels(w);
  // No click or closing request comes first, so the close clears the table and keeps the chain as
  // after a Disconnect, and the program goes on.
  ServerCloses(w);
  // #b learned "hello", so its chain is kept before the table goes.
  QVERIFY2(w.Ui.ServerText.startsWith("Disconnected from server.\r\nThe unsaved chain of #b was kept in "),
           qPrintable(w.Ui.ServerText));
  QCOMPARE(w.S.ChanCount, 0);
  QVERIFY(!w.Ui.Ended);
}

QTEST_GUILESS_MAIN(TestStartStop)
#include "tst_startstop.moc"
