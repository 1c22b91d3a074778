// One server link on its own, with no settings, bot or chain files beside
// it: what its lines do to its table, and what it says happened.
#include "network/Network.h"
#include "support/Fakes.h"

#include <QTest>

namespace {

// A link registered as Zibbet on a fake connection, every signal it gives
// written down as one line of text, in order.
struct Link {
  FakeConnection Tcp;
  ServerPane Pane;
  Network Net{Tcp, QStringLiteral("test"), Pane};
  QStringList Events;
  QStringList PaneLines;

  Link() {
    QObject::connect(&Net, &Network::registered, [this] { Events << "registered"; });
    QObject::connect(&Net, &Network::ownJoin, [this](const QString& c) { Events << "ownJoin " + c; });
    QObject::connect(&Net, &Network::channelOpened,
                     [this](int slot) { Events << "channelOpened " + Net.channels().slot(slot)->name; });
    QObject::connect(&Net, &Network::ownPart, [this](const QString& c) { Events << "ownPart " + c; });
    QObject::connect(&Net, &Network::kicked, [this](const QString& c, const QString& by, const QString& why) {
      Events << "kicked " + c + " by " + by + ": " + why;
    });
    QObject::connect(&Net, &Network::keyLearned, [this](const QString& c, const QString& key) {
      Events << "keyLearned " + c + " " + (key.isEmpty() ? QStringLiteral("(none)") : key);
    });
    QObject::connect(
        &Net, &Network::channelMessage,
        [this](const QString& nick, const QString& c, const QString& text, const QString& user, const QString& host,
               bool) { Events << "message " + nick + "!" + user + "@" + host + " " + c + " " + text; });
    QObject::connect(&Pane, &ServerPane::appended,
                     [this](const QString& text, const QDateTime&) { PaneLines << text.trimmed(); });
    ServerLogin login;
    login.host = "irc.test";
    login.port = 6667;
    login.nick = "Zibbet";
    Net.connectTo(login);
    Tcp.RaiseConnected();
  }

  void Receive(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    Tcp.RaiseData(data);
    Net.session().drainLines();
  }
};

}  // namespace

class TestNetwork : public QObject {
  Q_OBJECT

 private slots:
  void saysWhatHappened_data();
  void saysWhatHappened();
  void joinsOnRegisterWithoutRepeats();
  void dropHoldsTheSlotsAndTriesAgain();
};

void TestNetwork::saysWhatHappened_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("events");
  QTest::newRow("welcome") << QStringList{":srv 001 Zibbet :Welcome"} << QStringList{"registered"};
  QTest::newRow("our join opens a slot") << QStringList{":Zibbet!z@h JOIN :#goats"}
                                         << QStringList{"ownJoin #goats", "channelOpened #goats"};
  QTest::newRow("our second join of it opens nothing")
      << QStringList{":Zibbet!z@h JOIN :#goats", ":Zibbet!z@h JOIN :#GOATS"}
      << QStringList{"ownJoin #goats", "channelOpened #goats", "ownJoin #GOATS"};
  QTest::newRow("someone else's join is the table's alone")
      << QStringList{":Zibbet!z@h JOIN :#goats", ":bob!b@h JOIN :#goats"}
      << QStringList{"ownJoin #goats", "channelOpened #goats"};
  QTest::newRow("our part") << QStringList{":Zibbet!z@h JOIN :#goats", ":Zibbet!z@h PART #goats :bye"}
                            << QStringList{"ownJoin #goats", "channelOpened #goats", "ownPart #goats"};
  QTest::newRow("kicked") << QStringList{":Zibbet!z@h JOIN :#goats", ":op!o@h KICK #goats Zibbet :out"}
                          << QStringList{"ownJoin #goats", "channelOpened #goats", "kicked #goats by op: out"};
  QTest::newRow("a key set and taken away")
      << QStringList{":Zibbet!z@h JOIN :#goats", ":op!o@h MODE #goats +k hay", ":op!o@h MODE #goats -k *"}
      << QStringList{"ownJoin #goats", "channelOpened #goats", "keyLearned #goats hay", "keyLearned #goats (none)"};
  QTest::newRow("a key of a channel we are not in") << QStringList{":op!o@h MODE #other +k hay"} << QStringList{};
  QTest::newRow("a channel message") << QStringList{":Zibbet!z@h JOIN :#goats",
                                                    ":bob!b@h.example PRIVMSG #goats :hello"}
                                     << QStringList{"ownJoin #goats", "channelOpened #goats",
                                                    "message bob!b@h.example #goats hello"};
  QTest::newRow("a private message is no channel message")
      << QStringList{":bob!b@h PRIVMSG Zibbet :hello"} << QStringList{};
}

void TestNetwork::saysWhatHappened() {
  QFETCH(QStringList, received);
  Link l;
  l.Receive(received);
  QTEST(l.Events, "events");
}

void TestNetwork::joinsOnRegisterWithoutRepeats() {
  Link l;
  // The keys of a JOIN typed with them come back as learned with the echo.
  l.Net.joinChannel("#a,#b k1,k2");
  l.Receive({":Zibbet!z@h JOIN :#a"});
  QCOMPARE(l.Events, (QStringList{"ownJoin #a", "keyLearned #a k1", "channelOpened #a"}));
  l.Tcp.Sends.clear();
  // Remembered twice under two spellings (the same channel under rfc1459):
  // joined once, keyed ones first.
  l.Net.joinOnRegister({{"#[x]", ""}, {"#b", "k2"}, {"#{X}", ""}});
  QCOMPARE(l.Tcp.Sends, (QList<QByteArray>{"JOIN #b,#[x] k2\r\n"}));
}

void TestNetwork::dropHoldsTheSlotsAndTriesAgain() {
  Link l;
  l.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN :#a"});
  int dropped = 0, released = 0;
  connect(&l.Net, &Network::dropped, [&] { ++dropped; });
  connect(&l.Net, &Network::released, [&] { ++released; });
  l.Tcp.RaiseClosed();
  QCOMPARE(dropped, 1);
  QVERIFY(l.Net.linkHeld());
  QVERIFY(l.Net.retryTimer().isActive());
  QCOMPARE(l.Net.channels().joinedChannels(), QStringList{"#a"});
  // Disconnect while the try waits: the held slots go.
  l.Net.disconnectFromServer();
  QCOMPARE(released, 1);
  QVERIFY(!l.Net.linkHeld());
  QVERIFY(!l.Net.retryTimer().isActive());
  QCOMPARE(l.Net.channels().count(), 0);
  QVERIFY(l.PaneLines.contains("Reconnecting stopped."));
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
