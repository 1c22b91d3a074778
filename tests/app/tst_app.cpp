/*
 * Drives a whole App through start-up, connecting, disconnecting and closing, with a fake
 * connection, file chooser and panes in place of the real ones. A test raises connection events by
 * hand through the fake and then reads what was sent, what the panes show and what the channel
 * table holds. Most tests start from a shared state with two joined channels. Leaving a live
 * connection takes two steps, a QUIT line and then the server's close, and what that close does
 * depends on whether a quit, a disconnect or neither was asked for.
 */
#include "irc/Framing.h"
#include "support/Fakes.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Start-up, the Disconnect button, the closing request and the close event.
class TestApp : public QObject {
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
  void serverDroppingUsIsHeldUntilDisconnect();
};

namespace {

const QString Quit = "QUIT :Beware the goats!\r\n";

// Connected to irc.test as Zibbet, in #a and #b with a member each, #b shown.
void InTwoChannels(World& w) {
  // A value here is the reason for a refusal, so an empty optional means the attempt has started.
  std::optional<QString> refused =
      w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false});
  // A failed check leaves only this helper; the calling test carries on.
  QVERIFY(!refused);
  w.Tcp.RaiseConnected();
  // The bot's own JOINs open #a in slot 1 and #b in slot 2, and the 353 lines add a member to
  // each. The message teaches #b "hello", which with the marker "." makes the 2 words that later
  // tests look for in the saved-chain line.
  w.Receive({":Zibbet!z@h JOIN #a", ":Zibbet!z@h JOIN #b", ":srv 353 Zibbet = #a :ann", ":srv 353 Zibbet = #b :bob",
             ":bob!b@h PRIVMSG #b :hello"});
  // Drops what connecting and joining recorded, so that tests can compare the sent lines exactly.
  w.ClearRecords();
}

// The server closes the connection.
void ServerCloses(World& w) {
  // Closing can start chain-file jobs, and their results are reported in the server pane. They
  // have to finish before a test reads that text.
  w.Tcp.RaiseClosed();
  w.Z.chainFiles().waitForJobs();
}

}  // namespace

void TestApp::startUp_data() {
  QTest::addColumn<bool>("ownFolder");  // told where, as several bots side by side are
  QTest::newRow("the user's folders") << false;
  QTest::newRow("a folder of its own") << true;
}

void TestApp::startUp() {
  QFETCH(bool, ownFolder);
  UseTemporaryDataFolder();
  QTemporaryDir own;
  FakeConnection tcp;
  ScriptedRandom rng;
  FakeFileChooser files;
  // The slash at the end of "/bot/" is there on purpose: the folders compared below must come out
  // without it.
  App z(tcp, rng, files, ownFolder ? DataFolders::under(own.path() + "/bot/") : DataFolders::standard());
  PaneRecorder ui(z);
  const DataFolders& folders = z.chainFiles().folders();
  if (ownFolder) {
    QCOMPARE(folders.config, own.path() + "/bot");
    QCOMPARE(folders.data, own.path() + "/bot");
  } else {
    QCOMPARE(folders.config, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    QCOMPARE(folders.data, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  }
  QCOMPARE(folders.settingsFile(), folders.config + "/zibbet.ini");
  QCOMPARE(folders.chainsFolder(), folders.data + "/chains");
  // Every pane line ends in CR LF from the start.
  z.serverPane().add(QString());
  QCOMPARE(ui.ServerText, QString("\r\n"));
  // Slots count from 1, and the current slot is 1 even while the table is empty.
  QCOMPARE(z.channels().currentSlot(), 1);
  QCOMPARE(ChainFiles::fileFilter(), QString("Zibbet chains (*.zbt)|*.zbt|All files|*.*"));
  QCOMPARE(z.channels().count(), 0);
  QVERIFY(!z.quitting());
}

void TestApp::closeWhileConnectedIsRefused() {
  World w;
  InTwoChannels(w);
  // False means "not yet": the window has to stay until the server has closed the connection, and
  // quitting() remembers that the close is to end the program.
  QVERIFY(!w.Z.requestQuit());
  QVERIFY(w.Z.quitting());
  QCOMPARE(w.SendTexts(), QStringList{Quit});
  // The server takes its time: every further request asks again.
  QVERIFY(!w.Z.requestQuit());
  QCOMPARE(w.SendTexts(), (QStringList{Quit, Quit}));
  QVERIFY(!w.Ui.Ended);

  ServerCloses(w);
  // The server's close is what ends the program. As this was a quit, the pane gets no line about a
  // disconnect.
  QVERIFY(w.Ui.Ended);
  QCOMPARE(w.Tcp.CloseCalls, 1);
  QVERIFY(!w.Ui.ServerText.contains("Disconnected from server."));
}

void TestApp::closeWhileNotConnectedIsAllowed_data() {
  QTest::addColumn<int>("state");
  QTest::newRow("idle") << Connection::StateClosed;
  QTest::newRow("connecting") << Connection::StateConnecting;
}

void TestApp::closeWhileNotConnectedIsAllowed() {
  QFETCH(int, state);
  World w;
  // Sets the state directly on the fake, without a connection attempt, since the answer should
  // depend on the state alone.
  w.Tcp.CurrentState = state;
  QVERIFY(w.Z.requestQuit());
  QVERIFY(w.Tcp.Sends.isEmpty());
  // Nothing has to be waited for, so the close is allowed at once and no quit is left pending.
  QVERIFY(!w.Z.quitting());
}

void TestApp::disconnectWhileConnected() {
  World w;
  InTwoChannels(w);
  // Set by hand so that the reset of the caption checked below is a visible change.
  w.Ui.Caption = "irc.test (Zibbet)";
  w.Z.disconnectFromServer();
  QCOMPARE(w.SendTexts(), QStringList{Quit});
  QCOMPARE(w.Table.count(), 2);  // nothing more until the server closes

  ServerCloses(w);
  // #b learned "hello", so its chain is kept before the table goes.
  QVERIFY2(w.Ui.ServerText.startsWith("Disconnected from server.\r\nThe chain of #b (2 words) was saved to "),
           qPrintable(w.Ui.ServerText));
  QVERIFY(w.Ui.Channels.isEmpty());
  QVERIFY(w.Ui.Ai.isEmpty());
  QVERIFY(w.Ui.People.isEmpty());
  QVERIFY(w.Ui.LogText.isEmpty());
  // The close empties the table, but the current slot stays at 2, where #b was. Code that uses the
  // current slot must therefore cope with a slot that holds no channel.
  QCOMPARE(w.Table.count(), 0);
  QCOMPARE(w.Table.heldCount(), 0);
  QCOMPARE(w.Table.find("#a"), 0);
  QCOMPARE(w.Table.currentSlot(), 2);
  // Gone from the server on purpose: the caption names none.
  QCOMPARE(w.Ui.Caption, QString("Zibbet's Chain"));
  QVERIFY(w.Ui.TimerOn);
  // Nick and login outlive the disconnect.
  QCOMPARE(w.Session.nick(), QString("Zibbet"));
  QCOMPARE(w.Session.login().host, QString("irc.test"));
  QVERIFY(!w.Ui.Ended);
  QCOMPARE(w.Tcp.State(), int(Connection::StateClosed));
  // The panel has nothing to show and its clicks do nothing.
  w.Table.setListening(true);
  // Neither click may create a channel for the empty current slot, which the held count would
  // show.
  w.Table.applyPercent("5");
  QCOMPARE(w.Table.heldCount(), 0);
}

void TestApp::disconnectWhileConnecting() {
  World w;
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "", "ploven", "localhost", false}));
  w.ClearRecords();
  w.Z.disconnectFromServer();
  // There is no session to quit yet, so the connection is closed from this side, without a QUIT
  // line and without waiting for the server.
  QCOMPARE(w.Tcp.CloseCalls, 1);
  QCOMPARE(w.Tcp.State(), int(Connection::StateClosed));
  QVERIFY(w.Tcp.Sends.isEmpty());
  QVERIFY(w.Ui.ServerText.isEmpty());
  QVERIFY(w.Ui.TimerOn);
}

void TestApp::disconnectWhileIdle() {
  World w;
  w.Z.disconnectFromServer();
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(w.Tcp.CloseCalls, 0);
  QVERIFY(w.Ui.ServerText.isEmpty());
}

void TestApp::reconnectStartsAfresh() {
  World w;
  InTwoChannels(w);
  // Gives slot 1 a word, besides its member ann, so that anything left over would show when #new
  // takes the same slot.
  w.Table.slot(1)->chain.append("hello");
  w.Z.disconnectFromServer();
  ServerCloses(w);

  QVERIFY(!w.Z.connectToServer({"irc.two", "6667", "Zibbet", "Z", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Receive({":Zibbet!z@h JOIN #new"});
  QCOMPARE(w.Table.count(), 1);
  // Back from 2 to 1: the slot left over from the old connection gives way to the newly joined
  // channel.
  QCOMPARE(w.Table.currentSlot(), 1);
  QCOMPARE(w.Table.slot(1)->name, QString("#new"));
  QCOMPARE(w.Table.slot(1)->chain.wordCount(), 0);
  QVERIFY(w.Table.slot(1)->people().isEmpty());
  QCOMPARE(w.Ui.Channels, QStringList{"#new"});
  QCOMPARE(w.Ui.Ai, QStringList{"#new"});
  // The list selection counts from 0, so 0 is the entry of slot 1.
  QCOMPARE(w.Ui.AiSelection, 0);
}

void TestApp::partialLineSurvivesAClose() {
  World w;
  InTwoChannels(w);
  // There is no line end yet, so draining finds no complete line and the bytes wait in the framer.
  w.Tcp.RaiseData("PING :ab");
  w.Session.drainLines();
  ServerCloses(w);
  QCOMPARE(w.Session.framer().buffered(), QByteArray("PING :ab"));

  // Goes back to connected without connectToServer, so only the close stands between the two
  // halves. "PING :ab" and "c" then join into one line, answered with "PONG abc".
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Tcp.RaiseData("c\r\n");
  w.Session.drainLines();
  QCOMPARE(w.SendTexts(), QStringList{"PONG abc\r\n"});
}

// A close nobody asked for is treated as a drop: the channels stay and a retry timer runs, where a
// requested disconnect would empty the table.
void TestApp::serverDroppingUsIsHeldUntilDisconnect() {
  World w;
  InTwoChannels(w);
  ServerCloses(w);
  // The drop keeps the table for the rejoin, and the chain that learned
  // "hello" in its file.
  QCOMPARE(w.Table.count(), 2);
  QVERIFY(w.Z.retryTimer().isActive());
  QVERIFY2(w.Ui.ServerText.contains("The chain of #b (2 words) was saved to "), qPrintable(w.Ui.ServerText));
  QVERIFY2(!w.Ui.ServerText.contains("was kept in"), qPrintable(w.Ui.ServerText));
  // Cleared so that startsWith below sees only what the disconnect writes.
  w.Ui.ServerText.clear();
  // Disconnect while waiting ends it as a plain disconnect.
  w.Z.disconnectFromServer();
  QVERIFY2(w.Ui.ServerText.startsWith("Reconnecting stopped.\r\nDisconnected from server."),
           qPrintable(w.Ui.ServerText));
  // The connection is already closed, so the table is emptied within the call, without another
  // close from the server.
  QCOMPARE(w.Table.count(), 0);
  QVERIFY(!w.Z.retryTimer().isActive());
  QVERIFY(!w.Ui.Ended);
}

QTEST_GUILESS_MAIN(TestApp)
#include "tst_app.moc"
