/*
 * Drives one App with two networks over fake connections and checks that commands, incoming lines,
 * chains, settings and dropped links act on the network they belong to. TwoNetworks puts the
 * second network into the settings store and supplies the connection maker; the first network uses
 * the connection that World brings. A test usually calls BothInChat first, then feeds server lines
 * through W.Receive or ReceiveTwo or types commands into the console. It then looks at what each
 * fake connection was asked to send, at the store and at the pane texts. The connect, add and
 * remove calls give a result that tests false when they succeed, which is why success is written
 * with a negation.
 */
#include "support/Fakes.h"

#include "app/LogImportJob.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <list>

// Several networks in one program: each on its own connection, with its own
// channels, chains and bot; what happens on one leaves the others alone.
class TestNetworks : public QObject {
  Q_OBJECT

 private slots:
  void rememberedNetworksGetTheirOwnConnection();
  void addedNetworkIsRememberedAndRemoved();
  void dropOfOneLeavesTheOtherAlone();
  void botAnswersOnTheNetworkTheLineCameFrom();
  void quitWaitsForEveryNetwork();
  // Fills the table of command lines that serverCommands goes through, each row with a fresh pair
  // of networks.
  void serverCommands_data();
  void serverCommands();
  void typingGoesToTheNetworkNamed();
  void disconnectTakesTheCurrentOrTheNamed();
  void importTeachesTheCurrentNetworksChannel();
  void recoveryCopiesAreOfferedToTheirNetwork();
  void settingsReadAgainOpenAddedNetworks();
  void chainOfAnotherNetworkAnswersAndIsRemembered();
  void setAiAndPreviewTakeAnotherNetworksChain();
  void eachNetworkWritesItsOwnServerPane();
};

namespace {

// Keeps one entry for each send, so a test can count sends as well as compare their text.
QStringList Texts(const QList<QByteArray>& sends) {
  QStringList out;
  for (const QByteArray& s : sends) out.append(QString::fromUtf8(s));
  return out;
}

// The program's first network as World has it, and a second one named Two
// from the settings, on a connection of its own.
struct TwoNetworks {
  TwoNetworks() {
    // The store has to be filled before setConnectionMaker: that call already opens the remembered
    // networks, and Made holds Two as soon as this constructor ends. The name is listed as
    // written, while its keys use it in lower case.
    W.Store.Values["networks/names"] = QStringList{"Two"};
    W.Store.Values["network/two/server/host"] = "irc.two.test";
    W.Store.Values["network/two/server/port"] = "7000";
    W.Store.Values["network/two/server/nick"] = "Kid";
    W.Z.setConnectionMaker([this](const QString& name) -> Connection& {
      Made.append(name);
      return More.emplace_back();
    });
  }
  // The network must exist, as the pointer found is dereferenced unchecked. It is looked up anew
  // on each call rather than kept.
  NetworkParts& Two() { return *W.Z.findNetwork("two"); }
  // Two is the first network made through the maker, so its connection stays at the front whatever
  // is added later.
  FakeConnection& TwoTcp() { return More.front(); }
  // Hands all lines over as one block of data, then has the session work through them and waits
  // for the chain file jobs they started. When it returns, a test can check the effects at once.
  void ReceiveTwo(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    TwoTcp().RaiseData(data);
    Two().network.session().drainLines();
    Two().chainFiles.waitForJobs();
  }
  // Both connected and registered, each in #chat.
  void BothInChat() {
    // From here on the first network goes by irc.test, the host connected to, and no longer by
    // irc.libera.chat. Tests that use this helper look it up by that name.
    QVERIFY(!W.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
    W.Tcp.RaiseConnected();
    // The welcome registers the nick, the JOIN of that same nick opens the channel, and the 353
    // reply lists who is there. Two gets the same three steps below under its own nick, Kid.
    W.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN #chat", ":srv 353 Zibbet = #chat :ann"});
    QVERIFY(!W.Z.connectNetwork("Two"));
    TwoTcp().RaiseConnected();
    ReceiveTwo({":two 001 Kid :Welcome", ":Kid!k@h JOIN #chat", ":two 353 Kid = #chat :bob"});
    // Forgets the traffic of connecting on both links, so that a test sees only what it causes
    // itself.
    W.ClearRecords();
    TwoTcp().Sends.clear();
  }

  World W;
  // A list, because the maker hands out references to its elements: adding to a list moves none of
  // them, while a growing vector could.
  std::list<FakeConnection> More;
  // Names in the order the connections were made, so a position here is also the position of that
  // connection in More.
  QStringList Made;
};

}  // namespace

void TestNetworks::rememberedNetworksGetTheirOwnConnection() {
  TwoNetworks n;
  QCOMPARE(n.Made, QStringList{"Two"});
  QCOMPARE(n.W.Z.networkNames(), (QStringList{"irc.libera.chat", "Two"}));
  // Found although the case differs from the stored name. Only this network's connection may be
  // opened by it.
  QVERIFY(!n.W.Z.connectNetwork("two"));
  QCOMPARE(n.TwoTcp().Connects.size(), 1);
  QCOMPARE(n.TwoTcp().Connects.first().Host, QString("irc.two.test"));
  // The port is kept as the text 7000 in the store and has to arrive as a number.
  QCOMPARE(n.TwoTcp().Connects.first().Port, quint16(7000));
  QVERIFY(n.W.Tcp.Connects.isEmpty());
  n.TwoTcp().RaiseConnected();
  QVERIFY2(Texts(n.TwoTcp().Sends).join("").contains("NICK Kid\r\n"), qPrintable(Texts(n.TwoTcp().Sends).join("")));
  QVERIFY(n.W.Tcp.Sends.isEmpty());
  // The connected one is not connected twice.
  QVERIFY(n.W.Z.connectNetwork("Two"));
  QCOMPARE(n.TwoTcp().Connects.size(), 1);
  // A name that no network has gives an error as well, and makes no network on the way.
  QVERIFY(n.W.Z.connectNetwork("Nowhere"));
}

void TestNetworks::addedNetworkIsRememberedAndRemoved() {
  TwoNetworks n;
  // Just the host is set; everything else stays at its default.
  ServerPrefs three;
  three.host = "irc.three.test";
  QVERIFY(!n.W.Z.addNetwork("Three", three));
  QCOMPARE(n.Made, (QStringList{"Two", "Three"}));
  // The stored list leaves out the first network, which networkNames puts in front.
  QCOMPARE(n.W.Store.Values["networks/names"].toStringList(), (QStringList{"Two", "Three"}));
  QCOMPARE(n.W.Store.Values["network/three/server/host"].toString(), QString("irc.three.test"));
  // Refused because names that differ only in case count as the same. The next two lines try the
  // first network's name and a name with a space in it.
  QVERIFY(n.W.Z.addNetwork("three", three));
  QVERIFY(n.W.Z.addNetwork("irc.libera.chat", three));
  QVERIFY(n.W.Z.addNetwork("two words", three));
  QVERIFY(n.W.Z.removeNetwork("irc.libera.chat"));
  // Removing ignores case too, and must take away the stored keys along with the name, or the old
  // host would still be there for a later network called Three.
  QVERIFY(!n.W.Z.removeNetwork("THREE"));
  QCOMPARE(n.W.Z.networkNames(), (QStringList{"irc.libera.chat", "Two"}));
  QCOMPARE(n.W.Store.Values["networks/names"].toStringList(), QStringList{"Two"});
  QVERIFY(!n.W.Store.Values.contains("network/three/server/host"));
  QVERIFY(!n.W.Z.findNetwork("Three"));
}

void TestNetworks::dropOfOneLeavesTheOtherAlone() {
  TwoNetworks n;
  n.BothInChat();
  // Gives Two's chain something to keep, as its file is looked for after the drop.
  n.ReceiveTwo({":bob!b@h PRIVMSG #chat :hello goats"});
  // The link closes without a quit having been asked for, so the network has to hold its place and
  // set its retry timer.
  n.TwoTcp().RaiseClosed();
  NetworkParts& two = n.Two();
  QVERIFY(two.network.linkHeld());
  QVERIFY(two.network.retryTimer().isActive());
  // The channel stays in the table and is only marked stale, so its slot can still be found.
  QVERIFY(two.network.channels().slot(two.network.channels().find("#chat"))->stale);
  QVERIFY(!n.W.Z.linkHeld());
  QVERIFY(!n.W.Z.retryTimer().isActive());
  QCOMPARE(n.W.Session.linkState(), LinkState::Connected);
  QVERIFY(!n.W.Table.slot(n.W.Table.find("#chat"))->stale);
  QVERIFY(n.W.Tcp.Sends.isEmpty());
  QCOMPARE(n.W.Tcp.CloseCalls, 0);
  // Its chain is kept under its own name, and the other's is not written.
  const QDir chains(n.W.Z.folders().chainsFolder());
  // Polled because the file is written in the background. The wait after it lets that job finish
  // before the folder is looked at again.
  QTRY_VERIFY(!QDir(chains.filePath("two")).entryList(QDir::Files).isEmpty());
  two.chainFiles.waitForJobs();
  QVERIFY(!chains.exists("irc.test"));
  // The first still talks.
  n.W.Receive({":ann!a@h PRIVMSG #chat :still here"});
  QCOMPARE(n.W.Table.slot(n.W.Table.find("#chat"))->log.allLines().last(), QString("<ann> still here"));
}

void TestNetworks::botAnswersOnTheNetworkTheLineCameFrom() {
  TwoNetworks n;
  n.BothInChat();
  // No other test here uses #talk, so its chain on Two holds just the line sent below, and the
  // answer can be compared word for word.
  n.W.Receive({":Zibbet!z@h JOIN #talk"});
  n.ReceiveTwo({":Kid!k@h JOIN #talk"});
  n.W.ClearRecords();
  n.TwoTcp().Sends.clear();
  // Set on Two alone; the channel of the same name on the first network is left as it was.
  ChannelTable& table = n.Two().network.channels();
  table.slot(table.find("#talk"))->participating = true;
  // Every draw is 0: the roll wins and the walk starts at the first word.
  n.ReceiveTwo({":bob!b@h PRIVMSG #talk :goats rule"});
  // The line is learned before the answer is made, so the only words to walk are "goats rule".
  // They come back with a capital and a full stop.
  QCOMPARE(Texts(n.TwoTcp().Sends), QStringList{"PRIVMSG #talk :Goats rule.\r\n"});
  QVERIFY(n.W.Tcp.Sends.isEmpty());
  // The same line on the first network, where nobody participates, learns
  // and says nothing.
  n.W.Receive({":ann!a@h PRIVMSG #talk :goats rule"});
  QVERIFY(n.W.Tcp.Sends.isEmpty());
}

void TestNetworks::quitWaitsForEveryNetwork() {
  TwoNetworks n;
  n.BothInChat();
  // Must be listening before the quit is asked for, so that an end signalled too early would be
  // counted.
  QSignalSpy ended(&n.W.Z, &App::programEnded);
  // False here: the quit has begun, but two links are still open. Each of them gets a single QUIT.
  QVERIFY(!n.W.Z.requestQuit());
  QCOMPARE(n.W.SendTexts().size(), 1);
  QVERIFY(n.W.SendTexts().first().startsWith("QUIT"));
  QCOMPARE(Texts(n.TwoTcp().Sends).size(), 1);
  QVERIFY(Texts(n.TwoTcp().Sends).first().startsWith("QUIT"));
  // One closed link is not enough. The program ends with the second close and signals it once.
  n.TwoTcp().RaiseClosed();
  QCOMPARE(ended.size(), 0);
  n.W.Tcp.RaiseClosed();
  QCOMPARE(ended.size(), 1);
}

void TestNetworks::serverCommands_data() {
  // One or more commands separated by line feeds, all typed in turn before anything is checked.
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("said");
  QTest::addColumn<QStringList>("networks");
  const QStringList two{"irc.libera.chat", "Two"};
  const QString usage =
      "Usage: /server add NAME HOST[/PORT] [-tls] [-nick NICK] [-fingerprint SHA256], /server list, /server remove "
      "NAME";
  // Eight bytes written four times make the 32 bytes, or 64 hex digits, of a SHA-256 value.
  const QString pin = "ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89";
  const QString added = "Added the network Three; /connect Three connects it.";
  const QStringList three{"irc.libera.chat", "Two", "Three"};
  QTest::newRow("add with port, TLS and nick") << "/server add Three irc.three.test/7001 -tls -nick Kid3"
                                               << QStringList{"Added the network Three; /connect Three connects it."}
                                               << QStringList{"irc.libera.chat", "Two", "Three"};
  QTest::newRow("add, host alone") << "/server add Three irc.three.test"
                                   << QStringList{"Added the network Three; /connect Three connects it."}
                                   << QStringList{"irc.libera.chat", "Two", "Three"};
  // The name differs from the stored Two in case alone. The reply repeats it as typed, as the
  // replies about TWO and Nine do.
  QTest::newRow("add a name kept already")
      << "/server add two irc.else.test" << QStringList{"There is a network named two already."} << two;
  QTest::newRow("add without a host") << "/server add Three" << QStringList{usage} << two;
  // 99999 is beyond 65535, the highest port there is, and the refusal must leave no half-made
  // network behind.
  QTest::newRow("add with a bad port") << "/server add Three h/99999"
                                       << QStringList{"The port must be a number from 1 to 65535."} << two;
  QTest::newRow("add with a bad nick") << "/server add Three h -nick #x" << QStringList{"That is no nickname."} << two;
  QTest::newRow("add with an unknown switch") << "/server add Three h -ssl" << QStringList{usage} << two;
  QTest::newRow("remove") << "/server remove TWO" << QStringList{"Forgot the network TWO."}
                          << QStringList{"irc.libera.chat"};
  QTest::newRow("remove the first") << "/server remove irc.libera.chat"
                                    << QStringList{"The first network stays; it can be disconnected."} << two;
  QTest::newRow("remove one unknown") << "/server remove Nine" << QStringList{"There is no network named Nine."} << two;
  // The star marks the network that typing goes to; the other lines are indented to match.
  QTest::newRow("list") << "/server list"
                        << QStringList{"* irc.libera.chat: irc.libera.chat/6667 as Zibbet, not connected",
                                       "  Two: irc.two.test/7000 as Kid, not connected"}
                        << two;
  QTest::newRow("add with a pin") << "/server add Three irc.three.test/7002 -tls -fingerprint " + pin
                                  << QStringList{added} << three;
  // The same 64 digits in upper case and without colons. They have to be stored in the same form
  // as in the row before, and a pin is taken without -tls as well.
  QTest::newRow("add with a pin without colons, in plain text")
      << "/server add Three irc.three.test -fingerprint " + QString(pin).remove(':').toUpper() << QStringList{added}
      << three;
  QTest::newRow("add with a pin that is none")
      << "/server add Three h -fingerprint abcd"
      << QStringList{"The fingerprint is no SHA-256 fingerprint (64 hex digits, colons optional)."} << two;
  QTest::newRow("add with a pin missing") << "/server add Three h -fingerprint" << QStringList{usage} << two;
  // Three is added with a pin but no TLS and Four with both, so the list shows each combination.
  // Neither was given a port, so both get 6667, and Four, without a nick of its own, takes Zibbet.
  QTest::newRow("list says a pin is set, not which")
      << QStringList{"/server add Three irc.three.test -nick K3 -fingerprint " + pin,
                     "/server add Four irc.four.test -tls -fingerprint " + pin, "/server list"}
             .join('\n')
      << QStringList{added,
                     "Added the network Four; /connect Four connects it.",
                     "* irc.libera.chat: irc.libera.chat/6667 as Zibbet, not connected",
                     "  Two: irc.two.test/7000 as Kid, not connected",
                     "  Three: irc.three.test/6667 (pinned) as K3, not connected",
                     "  Four: irc.four.test/6667 (TLS, pinned) as Zibbet, not connected"}
      << QStringList{"irc.libera.chat", "Two", "Three", "Four"};
  QTest::newRow("no such subcommand") << "/server drop Two" << QStringList{usage} << two;
  QTest::newRow("connect one unknown") << "/connect Nine" << QStringList{"There is no network named Nine."} << two;
  QTest::newRow("network unknown") << "/network Nine" << QStringList{"There is no network named Nine."} << two;
}

// They run before any link is up, as /help does.
void TestNetworks::serverCommands() {
  QFETCH(QString, line);
  QFETCH(QStringList, said);
  QFETCH(QStringList, networks);
  TwoNetworks n;
  // Clears what starting up wrote, since the pane text is compared as a whole below.
  n.W.ClearRecords();
  // The context is asked for again with each line, because a command may change what the next one
  // applies to.
  for (const QString& one : line.split('\n')) n.W.Z.console().enter(one, n.W.Z.commandContext());
  QCOMPARE(n.W.Ui.ServerText.split("\r\n", Qt::SkipEmptyParts), said);
  QCOMPARE(n.W.Z.networkNames(), networks);
  QVERIFY(n.W.SendTexts().isEmpty());
  // Only the row with port 7001 sets host, port, TLS and nick together, so the number in the line
  // is enough to pick it out.
  if (line.contains("7001")) {
    const ServerPrefs p = n.W.Z.findNetwork("Three")->settings->server();
    QCOMPARE(p.host, QString("irc.three.test"));
    QCOMPARE(p.port, 7001);
    QVERIFY(p.tls);
    QCOMPARE(p.nick, QString("Kid3"));
    QCOMPARE(n.W.Store.Values["network/three/server/port"].toInt(), 7001);
  }
  // A pin is kept as the connect dialog keeps it, and connects with it.
  if (line.contains("-fingerprint") && networks.contains("Three")) {
    // Reached only in rows where the pin was accepted; a refused pin adds no network to look up.
    NetworkParts& three = *n.W.Z.findNetwork("Three");
    const QString kept =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
    // Both ways of typing the pin end up in upper case with colons.
    QCOMPARE(three.settings->server().tlsFingerprint, kept);
    QVERIFY(!n.W.Z.connectNetwork("Three"));
    // Made holds Two at 0 and Three at 1, so stepping once from the start of More gives Three's
    // connection. Its pin is compared as 32 raw bytes, not as text.
    const FakeConnection& link = *std::next(n.More.begin(), n.Made.indexOf("Three"));
    QCOMPARE(link.Pin, QByteArray::fromHex(QString(kept).remove(':').toLatin1()));
  }
}

void TestNetworks::typingGoesToTheNetworkNamed() {
  TwoNetworks n;
  n.BothInChat();
  n.W.Z.console().enter("/network two", n.W.Z.commandContext());
  QCOMPARE(n.W.Ui.ServerText, QString("Typing goes to Two.\r\n"));
  // Compares addresses: it has to be the very same network object, not one that looks alike.
  QCOMPARE(&n.W.Z.currentNetwork(), &n.Two());
  n.W.Z.console().enter("/join #more", n.W.Z.commandContext());
  // Goes to #chat although /join #more came before it. The fake server never answers that JOIN, so
  // #more does not become the channel typed into.
  n.W.Z.console().enter("hello there", n.W.Z.commandContext());
  const QString onTwo = "JOIN #more\r\nPRIVMSG #chat :hello there\r\n";
  QCOMPARE(Texts(n.TwoTcp().Sends).join(""), onTwo);
  QVERIFY(n.W.Tcp.Sends.isEmpty());
  ChannelTable& table = n.Two().network.channels();
  QCOMPARE(table.slot(table.find("#chat"))->log.allLines().last(), QString("<Kid> hello there"));
  n.W.Z.console().enter("/network irc.test", n.W.Z.commandContext());
  n.W.Z.console().enter("back home", n.W.Z.commandContext());
  QCOMPARE(n.W.SendTexts(), QStringList{"PRIVMSG #chat :back home\r\n"});
  // Unchanged since the switch back, so the last line went out on one link only.
  QCOMPARE(Texts(n.TwoTcp().Sends).join(""), onTwo);
}

void TestNetworks::disconnectTakesTheCurrentOrTheNamed() {
  TwoNetworks n;
  n.BothInChat();
  n.W.Z.console().enter("/disconnect Two", n.W.Z.commandContext());
  QCOMPARE(Texts(n.TwoTcp().Sends).size(), 1);
  QVERIFY(Texts(n.TwoTcp().Sends).first().startsWith("QUIT"));
  QVERIFY(n.W.SendTexts().isEmpty());
  // Without a name it takes the current network, which is still the first, as no /network was
  // typed.
  n.W.Z.console().enter("/disconnect", n.W.Z.commandContext());
  QCOMPARE(n.W.SendTexts().size(), 1);
  QVERIFY(n.W.SendTexts().first().startsWith("QUIT"));
}

void TestNetworks::importTeachesTheCurrentNetworksChannel() {
  TwoNetworks n;
  n.BothInChat();
  QTemporaryDir dir;
  QFile log(dir.filePath("chat.txt"));
  QVERIFY(log.open(QIODevice::WriteOnly));
  log.write("goats graze upon the hill\n");
  log.close();
  n.W.Z.console().enter("/network Two", n.W.Z.commandContext());
  // Set up before the command starts the job, so that its end cannot be missed. The wait allows
  // five seconds.
  QSignalSpy finished(&n.W.Z.logImport(), &LogImportJob::finished);
  n.W.Z.console().enter("/import " + log.fileName(), n.W.Z.commandContext());
  QVERIFY(finished.wait(5000));
  QCOMPARE(finished.first().first().toBool(), true);
  // Both networks have a channel called #chat, so words in one chain and none in the other show
  // that the import went by network and not just by channel name.
  ChannelTable& two = n.Two().network.channels();
  QVERIFY(two.slot(two.find("#chat"))->chain.wordCount() > 0);
  QCOMPARE(n.W.Table.slot(n.W.Table.find("#chat"))->chain.wordCount(), 0u);
  // Said in the pane of the network whose chain learned.
  QVERIFY(!n.W.Ui.ServerText.contains("Imported"));
}

void TestNetworks::recoveryCopiesAreOfferedToTheirNetwork() {
  TwoNetworks n;
  const QDir recovery(n.W.Z.folders().recoveryFolder());
  QVERIFY(recovery.mkpath("two"));
  // Copies of the first network lie directly in the recovery folder and those of another in a
  // subfolder with its name in lower case. The first network's search must not reach down into
  // that subfolder.
  const QString ofFirst = recovery.filePath("first.zbt");
  const QString ofTwo = recovery.filePath("two/second.zbt");
  for (const QString& path : {ofFirst, ofTwo}) {
    QFile f(path);
    // Opening for writing is enough to create the file. The copies are empty, so being offered
    // depends on their being there, not on what they hold.
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QCOMPARE(n.Two().chainFiles.recoveryPath(), recovery.filePath("two"));
  QSignalSpy first(&n.W.Z.chainFiles(), &ChainFiles::recoveryCopiesFound);
  QSignalSpy two(&n.Two().chainFiles, &ChainFiles::recoveryCopiesFound);
  n.W.Z.offerRecoveryCopies();
  QCOMPARE(first.size(), 1);
  QCOMPARE(first.first().first().toStringList(), QStringList{QFileInfo(ofFirst).absoluteFilePath()});
  QCOMPARE(two.size(), 1);
  QCOMPARE(two.first().first().toStringList(), QStringList{QFileInfo(ofTwo).absoluteFilePath()});
  // A network made later is offered its copies as it comes.
  QVERIFY(recovery.mkpath("three"));
  // Creates an empty copy, closed again when the temporary object goes at the end of the
  // statement. It has to be there before addNetwork, which looks for copies while it makes the
  // network.
  QFile(recovery.filePath("three/third.zbt")).open(QIODevice::WriteOnly);
  ServerPrefs three;
  three.host = "irc.three.test";
  QVERIFY(!n.W.Z.addNetwork("Three", three));
  QVERIFY(n.W.Z.findNetwork("Three")->chainFiles.recoveryCopies().size() == 1);
}

void TestNetworks::settingsReadAgainOpenAddedNetworks() {
  TwoNetworks n;
  QCOMPARE(n.Made, QStringList{"Two"});
  // Written into the file by hand while the program runs.
  n.W.Store.Values["networks/names"] = QStringList{"Two", "Three"};
  n.W.Store.Values["network/three/server/host"] = "irc.three.test";
  n.W.Store.Values["network/three/server/nick"] = "Trey";
  // Returns the names of the networks it opened, so Two, which was there before, is not in the
  // list.
  QCOMPARE(n.W.Z.reloadSettings(), QStringList{"Three"});
  QCOMPARE(n.Made, (QStringList{"Two", "Three"}));
  NetworkParts* three = n.W.Z.findNetwork("three");
  QVERIFY(three);
  QCOMPARE(three->settings->server().nick, QString("Trey"));
  QVERIFY(!n.W.Z.connectNetwork("Three"));
  // The newest connection is at the back of More, and this one has to have taken the host from the
  // changed store.
  QCOMPARE(n.More.back().Connects.first().Host, QString("irc.three.test"));
  // Read again, nothing is made twice.
  QVERIFY(n.W.Z.reloadSettings().isEmpty());
  QCOMPARE(n.Made.size(), 2);
}

void TestNetworks::chainOfAnotherNetworkAnswersAndIsRemembered() {
  TwoNetworks n;
  n.BothInChat();
  n.ReceiveTwo({":bob!b@h PRIVMSG #chat :goats rule"});
  // This reference serves only up to the PART below; after the rejoin the channel is looked up
  // again.
  Channel& here = *n.W.Table.slot(n.W.Table.find("#chat"));
  here.listening = false;
  here.participating = true;
  // The walk the scripted draws were written for.
  here.options.style = ChannelOptions::Style::Classic;
  // The selection counts from one less than the slot number that find gives.
  n.W.Table.select(n.W.Table.find("#chat") - 1);
  ChannelTable& twoTable = n.Two().network.channels();
  n.W.Z.chooseAi(*n.W.Z.findNetwork("irc.test"), n.Two(), twoTable.find("#chat"));
  // Held as a name and not as a pointer; answeringSlot turns it into the network and slot at the
  // time of asking.
  QCOMPARE(here.aiNetwork, QString("Two"));
  QCOMPARE(n.W.Z.answeringSlot(*n.W.Z.findNetwork("irc.test"), here),
           (std::pair<NetworkParts*, int>{&n.Two(), twoTable.find("#chat")}));
  // Every draw is 0: the roll wins. Two's chain (kept from the tests
  // before, too) answers, from the first network's link.
  n.W.Receive({":ann!a@h PRIVMSG #chat :hi"});
  // One answer, sent by the network where the question was asked. Only the words come from Two,
  // whose own link must stay silent.
  QCOMPARE(n.W.SendTexts().size(), 1);
  QVERIFY2(n.W.SendTexts().first().startsWith("PRIVMSG #chat :") && n.W.SendTexts().first().contains("goats rule"),
           qPrintable(n.W.SendTexts().first()));
  QVERIFY(n.TwoTcp().Sends.isEmpty());
  // /say walks the same chain.
  n.W.ClearRecords();
  n.W.Z.console().enter("/say goats", n.W.Z.commandContext());
  QCOMPARE(n.W.SendTexts().size(), 1);
  // The first letter is left out because the answer may start with a capital: "oats rule" is found
  // in both "goats rule" and "Goats rule".
  QVERIFY2(n.W.SendTexts().first().contains("oats rule"), qPrintable(n.W.SendTexts().first()));
  // Remembered by the names: the channel, on its network, next time too.
  QCOMPARE(n.W.Z.settings().channelOption("#chat", "ai"), QString("#chat"));
  QCOMPARE(n.W.Z.settings().channelOption("#chat", "ainetwork"), QString("Two"));
  n.W.Receive({":Zibbet!z@h PART #chat", ":Zibbet!z@h JOIN #chat"});
  // Looked up again after the rejoin, to show that the choice came back from the settings.
  Channel& again = *n.W.Table.slot(n.W.Table.find("#chat"));
  QCOMPARE(again.aiNetwork, QString("Two"));
  QCOMPARE(again.aiSource, QString("#chat"));
}

// /set ai names a channel of another network as the window's AI list does,
// and it is remembered as the window's choice is; /preview walks it.
void TestNetworks::setAiAndPreviewTakeAnotherNetworksChain() {
  TwoNetworks n;
  n.BothInChat();
  n.ReceiveTwo({":bob!b@h PRIVMSG #chat :goats rule"});
  const int chat = n.W.Table.find("#chat");
  n.W.Table.slot(chat)->options.style = ChannelOptions::Style::Classic;
  n.W.Table.select(chat - 1);
  // Clears the records before each command, so the text returned is the answer to that one command
  // and can be compared in full.
  const auto enter = [&n](const QString& line) {
    n.W.ClearRecords();
    n.W.Z.console().enter(line, n.W.Z.commandContext());
    return n.W.Ui.ServerText;
  };
  // The line about goats was heard on Two only, so the first network's chain does not know the
  // word yet. The same command finds it after the chain is switched.
  QCOMPARE(enter("/preview goats"), QString("Sorry, word not in AI database.\r\n"));
  QCOMPARE(enter("/set ai two/#CHAT"), QString("#chat ai two/#CHAT\r\n"));
  QCOMPARE(n.W.Z.answeringSlot(*n.W.Z.findNetwork("irc.test"), *n.W.Table.slot(chat)),
           (std::pair<NetworkParts*, int>{&n.Two(), n.Two().network.channels().find("#chat")}));
  // Stored as typed, in capitals, although it resolved to Two's #chat just above; the lookup
  // ignores case, the store does not change it.
  QCOMPARE(n.W.Z.settings().channelOption("#chat", "ai"), QString("#CHAT"));
  QCOMPARE(n.W.Z.settings().channelOption("#chat", "ainetwork"), QString("two"));
  QVERIFY2(enter("/preview goats").contains("oats rule"), qPrintable(n.W.Ui.ServerText));
  // Rejoined, the channel answers with it still.
  n.W.Receive({":Zibbet!z@h PART #chat", ":Zibbet!z@h JOIN #chat"});
  QCOMPARE(n.W.Table.slot(n.W.Table.find("#chat"))->aiNetwork, QString("two"));
  // The first network by its own name is the channel's own network again.
  QCOMPARE(enter("/set ai irc.test/#chat"), QString("#chat ai #chat\r\n"));
  // An empty network name means the channel's own network, so choosing that network by name clears
  // the entry instead of storing irc.test.
  QVERIFY(n.W.Table.slot(n.W.Table.find("#chat"))->aiNetwork.isEmpty());
  QCOMPARE(n.W.Z.settings().channelOption("#chat", "ai"), QString("#chat"));
  QCOMPARE(n.W.Z.settings().channelOption("#chat", "ainetwork"), QString());
  // Another network's chain by name, whatever answers here.
  QVERIFY2(enter("/preview Two/#chat goats").contains("oats rule"), qPrintable(n.W.Ui.ServerText));
  QVERIFY(n.W.SendTexts().isEmpty());
}

void TestNetworks::eachNetworkWritesItsOwnServerPane() {
  TwoNetworks n;
  QSignalSpy two(&n.Two().pane, &ServerPane::appended);
  n.W.ClearRecords();
  n.W.Z.console().enter("/network Two", n.W.Z.commandContext());
  n.W.Z.console().enter("/server list", n.W.Z.commandContext());
  // Looks for a piece of the list rather than for an empty pane, since the reply to /network
  // itself is written to the first network's pane.
  QVERIFY(!n.W.Ui.ServerText.contains("Two: irc.two.test"));
  // The list has an entry for each of the two networks, and they have to arrive in Two's own pane.
  QVERIFY(two.size() >= 2);
  QVERIFY(!n.W.Z.connectNetwork("Two"));
  // Connecting may write to the first pane, but nothing there may mention Two's host.
  QVERIFY(n.W.Ui.ServerText.isEmpty() || !n.W.Ui.ServerText.contains("irc.two.test"));
}

QTEST_GUILESS_MAIN(TestNetworks)
#include "tst_networks.moc"
