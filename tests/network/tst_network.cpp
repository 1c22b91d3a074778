// One server link on its own, with no settings, bot or chain files beside
// it: what its lines do to its table, and what it says happened.
#include "network/Network.h"
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A link registered as Zibbet on a fake connection, every signal it gives
// written down as one line of text, in order.
struct Link {
  // The connection and the pane come before Net, which is built from both, so they are destroyed
  // after it.
  FakeConnection Tcp;
  ServerPane Pane;
  Network Net{Tcp, QStringLiteral("test"), Pane};
  QStringList Events;
  QStringList PaneLines;
  // The pane's pieces as they came, line ends and all.
  QString PaneText;

  // The signals are connected before connectTo, so nothing is missed. The constructor stops once
  // the connection is up: a test that needs the server's welcome sends the 001 line itself.
  Link() {
    QObject::connect(&Net, &Network::registered, [this] { Events << "registered"; });
    QObject::connect(&Net, &Network::ownJoin, [this](const QString& c) { Events << "ownJoin " + c; });
    // The signal gives a slot number, which is turned into a name while the signal is being
    // handled. The slot must therefore already be filled when channelOpened is given.
    QObject::connect(&Net, &Network::channelOpened,
                     [this](int slot) { Events << "channelOpened " + Net.channels().slot(slot)->name; });
    QObject::connect(&Net, &Network::ownPart, [this](const QString& c) { Events << "ownPart " + c; });
    QObject::connect(&Net, &Network::kicked, [this](const QString& c, const QString& by, const QString& why) {
      Events << "kicked " + c + " by " + by + ": " + why;
    });
    QObject::connect(&Net, &Network::keyLearned, [this](const QString& c, const QString& key) {
      Events << "keyLearned " + c + " " + (key.isEmpty() ? QStringLiteral("(none)") : key);
    });
    // The last argument is left out of the text, so these tests say nothing about it.
    QObject::connect(
        &Net, &Network::channelMessage,
        [this](const QString& nick, const QString& c, const QString& text, const QString& user, const QString& host,
               bool) { Events << "message " + nick + "!" + user + "@" + host + " " + c + " " + text; });
    // PaneLines suits a search for one line. PaneText keeps every piece exactly, so a missing or
    // doubled line end shows up in a comparison.
    QObject::connect(&Pane, &ServerPane::appended, [this](const QString& text, const QDateTime&) {
      PaneLines << text.trimmed();
      PaneText += text;
    });
    ServerLogin login;
    login.host = "irc.test";
    login.port = 6667;
    login.nick = "Zibbet";
    Net.connectTo(login);
    Tcp.RaiseConnected();
  }

  // Each entry gets a CR LF, and one entry may itself hold several lines with CR LF between them,
  // which some rows below rely on. The drain handles the lines before the call returns.
  void Receive(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    Tcp.RaiseData(data);
    Net.session().drainLines();
  }
};

}  // namespace

// Each test makes its own Link, plays the server by feeding it raw lines, and compares the events,
// the pane, the channel table or the bytes sent. Tests that begin in a channel go through InGoats
// first, which clears what the setup produced.
class TestNetwork : public QObject {
  Q_OBJECT

 private slots:
  void saysWhatHappened_data();
  void saysWhatHappened();
  void joinsOnRegisterWithoutRepeats();
  void dropHoldsTheSlotsAndTriesAgain();
  void repliesAreShown_data();
  void repliesAreShown();
  void modesAndCreationFillTheChannel();
  void privateMessagesOpenAQuery();
  void queryFollowsItsNick();
  void awayIsShownOnceInTheQuery();
  void aNameThatIsNoWordGetsNoPlace_data();
  void aNameThatIsNoWordGetsNoPlace();
};

void TestNetwork::saysWhatHappened_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("events");
  QTest::newRow("welcome") << QStringList{":srv 001 Zibbet :Welcome"} << QStringList{"registered"};
  QTest::newRow("our join opens a slot") << QStringList{":Zibbet!z@h JOIN :#goats"}
                                         << QStringList{"ownJoin #goats", "channelOpened #goats"};
  // #GOATS is the same channel, so no second slot opens. ownJoin is still given, in the spelling
  // the server used.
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
  // The server may send "*" in place of the key it removes. The removal is told as an empty key,
  // not as a key named "*".
  QTest::newRow("a key set and taken away")
      << QStringList{":Zibbet!z@h JOIN :#goats", ":op!o@h MODE #goats +k hay", ":op!o@h MODE #goats -k *"}
      << QStringList{"ownJoin #goats", "channelOpened #goats", "keyLearned #goats hay", "keyLearned #goats (none)"};
  // No slot, no signal: a key for a channel we are not in must not be learned.
  QTest::newRow("a key of a channel we are not in") << QStringList{":op!o@h MODE #other +k hay"} << QStringList{};
  QTest::newRow("a channel message") << QStringList{":Zibbet!z@h JOIN :#goats",
                                                    ":bob!b@h.example PRIVMSG #goats :hello"}
                                     << QStringList{"ownJoin #goats", "channelOpened #goats",
                                                    "message bob!b@h.example #goats hello"};
  // Its query's: the bot judges it as a channel's, by the query's settings.
  QTest::newRow("a private message is its query's message")
      << QStringList{":bob!b@h PRIVMSG Zibbet :hello"} << QStringList{"message bob!b@h bob hello"};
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
  // Clears what connecting and joining sent, so the comparison below sees the one JOIN and nothing
  // else.
  l.Tcp.Sends.clear();
  // Remembered twice under two spellings (the same channel under rfc1459):
  // joined once, keyed ones first.
  l.Net.joinOnRegister({{"#[x]", ""}, {"#b", "k2"}, {"#{X}", ""}});
  // A JOIN matches keys to channels by position. With "#[x]" first, k2 would be taken as its key,
  // so #b has to lead. Of the two spellings the first one remembered is used.
  QCOMPARE(l.Tcp.Sends, (QList<QByteArray>{"JOIN #b,#[x] k2\r\n"}));
}

void TestNetwork::dropHoldsTheSlotsAndTriesAgain() {
  Link l;
  l.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN :#a"});
  int dropped = 0, released = 0;
  connect(&l.Net, &Network::dropped, [&] { ++dropped; });
  connect(&l.Net, &Network::released, [&] { ++released; });
  // A lost connection is not a leave: the link is held, the slots stay and the retry timer runs,
  // so #a still counts as joined.
  l.Tcp.RaiseClosed();
  QCOMPARE(dropped, 1);
  QVERIFY(l.Net.linkHeld());
  QVERIFY(l.Net.retryTimer().isActive());
  QCOMPARE(l.Net.channels().joinedChannels(), QStringList{"#a"});
  // Disconnect while the try waits: the held slots go.
  l.Net.disconnectFromServer();
  // The operator's disconnect ends the hold for good: released is given once, the timer stops and
  // the table is emptied.
  QCOMPARE(released, 1);
  QVERIFY(!l.Net.linkHeld());
  QVERIFY(!l.Net.retryTimer().isActive());
  QCOMPARE(l.Net.channels().count(), 0);
  QVERIFY(l.PaneLines.contains("Reconnecting stopped."));
}

namespace {

// The control character that stands at both ends of a CTCP message. It is a string so that it can
// be joined to the text around it.
const QString Ctcp(QChar(1));

// Registered and in #goats with bob and amy, the join's own replies taken
// in; nothing said yet.
void InGoats(Link& l) {
  // The names, modes and creation time sent here are the answers to the join. They have to be used
  // up first, because later replies of the same kind then count as asked for and are shown.
  l.Receive({":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN :#goats", ":srv 353 Zibbet = #goats :Zibbet @bob amy",
             ":srv 366 Zibbet #goats :End of /NAMES list.", ":srv 324 Zibbet #goats +",
             ":srv 329 Zibbet #goats 1600000000"});
  // The pane text and the events start empty from here, but PaneLines is not cleared. Tests that
  // call InGoats compare PaneText.
  l.PaneText.clear();
  l.Events.clear();
}

// Slots count from 1, and #goats is the first channel joined. This holds for a link that has gone
// through InGoats.
Channel& Goats(Link& l) { return *l.Net.channels().slot(1); }

}  // namespace

void TestNetwork::repliesAreShown_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QString>("pane");
  QTest::addColumn<QStringList>("log");  // of #goats
  const QStringList none;
  QTest::newRow("a reply without a handler shows its text")
      << QStringList{":srv 251 Zibbet :There are 3 users and 0 services on 1 servers",
                     ":srv 252 Zibbet 1 :operator(s) online"}
      << "There are 3 users and 0 services on 1 servers\r\n1 operator(s) online\r\n"
      << none;
  QTest::newRow("numbers the text says again are said once")
      << QStringList{":srv 265 Zibbet 2 13 :Current local users: 2, Max: 13", ":srv 266 Zibbet 2 3 :Max: 31"}
      << "Current local users: 2, Max: 13\r\n2 3 Max: 31\r\n"
      << none;
  QTest::newRow("a reply naming our channel goes to its log")
      << QStringList{":srv 367 Zibbet #goats *!*@bad.example op 1700000000",
                     ":srv 368 Zibbet #goats :End of Channel Ban List"}
      << QString() << QStringList{"* #goats *!*@bad.example op 1700000000", "* #goats End of Channel Ban List"};
  QTest::newRow("a reply naming another channel goes to the pane")
      << QStringList{":srv 368 Zibbet #far :End of Channel Ban List"} << "#far End of Channel Ban List\r\n"
      << none;
  // The error goes where its channel is: to the log of #goats, which we are in, and to the pane
  // for #far. A colon sets the name apart, unlike in ordinary replies.
  QTest::newRow("an error about our channel goes to its log")
      << QStringList{":srv 482 Zibbet #goats :You are not channel operator",
                     ":srv 482 Zibbet #far :You are not channel operator"}
      << "#far: You are not channel operator\r\n"
      << QStringList{"* #goats: You are not channel operator"};
  QTest::newRow("SASL replies are the session's to tell")
      << QStringList{":srv 900 Zibbet Zibbet!z@h zib :You are now logged in as zib"} << QString() << none;
  // The lines are gathered under the nick and written when 318 ends the list. The idle time is
  // split up: 3723 seconds are 3600 + 120 + 3, so 1 h 2 min 3 s.
  QTest::newRow("whois is one block at its end")
      << QStringList{":srv 311 Zibbet bob b host.example * :Bob Goatherd",
                     ":srv 319 Zibbet bob :@#goats #sheep ",
                     ":srv 312 Zibbet bob irc.test :Test server",
                     ":srv 317 Zibbet bob 3723 :seconds idle",
                     ":srv 301 Zibbet bob :milking",
                     ":srv 330 Zibbet bob bobacct :is logged in as",
                     ":srv 671 Zibbet bob :is using a secure connection",
                     ":srv 318 Zibbet bob :End of WHOIS list"}
      << "[bob] (b@host.example): Bob Goatherd\r\n[bob] channels: @#goats #sheep\r\n"
         "[bob] server irc.test (Test server)\r\n[bob] idle 1 h 2 min 3 s\r\n[bob] is away: milking\r\n"
         "[bob] is logged in as bobacct\r\n[bob] is using a secure connection\r\n[bob] End of WHOIS\r\n"
      << none;
  // Amy's list ends first, so her block is written first, though bob's began earlier. "AMY" must
  // find the block opened for "amy": nicks are matched without regard to case.
  QTest::newRow("whois of two nicks at once keeps each its own block")
      << QStringList{":srv 311 Zibbet bob b h * :Bob", ":srv 311 Zibbet amy a h * :Amy",
                     ":srv 318 Zibbet AMY :End of WHOIS list", ":srv 318 Zibbet bob :End of WHOIS list"}
      << "[amy] (a@h): Amy\r\n[AMY] End of WHOIS\r\n[bob] (b@h): Bob\r\n[bob] End of WHOIS\r\n"
      << none;
  QTest::newRow("whois of a nick no one has")
      << QStringList{":srv 401 Zibbet eve :No such nick or channel name", ":srv 318 Zibbet eve :End of WHOIS list"}
      << "eve: No such nick or channel name\r\n[eve] End of WHOIS\r\n"
      << none;
  // The server line has the same number as in a WHOIS but brings a date here, which lands in the
  // same parentheses. 369 closes the block instead of 318.
  QTest::newRow("whowas") << QStringList{":srv 314 Zibbet old o gone.example * :Old Timer",
                                         ":srv 312 Zibbet old irc.test :Sun Jan 3 2027",
                                         ":srv 369 Zibbet old :End of WHOWAS"}
                          << "[old] was (o@gone.example): Old Timer\r\n[old] server irc.test (Sun Jan 3 2027)\r\n"
                             "[old] End of WHOWAS\r\n"
                          << none;
  QTest::newRow("away without a query goes to the pane")
      << QStringList{":srv 301 Zibbet bob :milking"} << "* bob is away: milking\r\n"
      << none;
  // A channel with an empty topic is shown without the colon.
  QTest::newRow("list") << QStringList{":srv 321 Zibbet Channel :Users  Name", ":srv 322 Zibbet #goats 3 :all goats",
                                       ":srv 322 Zibbet #quiet 1 :", ":srv 323 Zibbet :End of LIST"}
                        << "Channels (users, topic):\r\n  #goats (3): all goats\r\n  #quiet (1)\r\n"
                           "End of the channel list\r\n"
                        << none;
  // For a channel we are in the letters come out sorted, ntkl as klnt, with their parameters in
  // the same order. The key's place is kept as "(hidden)" so that 10 still reads as the limit.
  QTest::newRow("modes of our channel, the key hidden")
      << QStringList{":srv 324 Zibbet #goats +ntkl sekrit 10"} << QString()
      << QStringList{"* Modes of #goats: +klnt (hidden) 10"};
  // We hold no slot for this channel, so the letters stay in the server's order. The key is hidden
  // all the same.
  QTest::newRow("modes of another channel")
      << QStringList{":srv 324 Zibbet #far +snk sekrit"} << "* Modes of #far: +snk (hidden)\r\n"
      << none;
  QTest::newRow("a channel without modes")
      << QStringList{":srv 324 Zibbet #goats +", ":srv 324 Zibbet #far +"} << "* Modes of #far: none\r\n"
      << QStringList{"* Modes of #goats: none"};
  QTest::newRow("names asked for are shown")
      << QStringList{":srv 353 Zibbet = #goats :Zibbet @bob amy", ":srv 366 Zibbet #goats :End of /NAMES list."}
      << QString() << QStringList{"* Names on #goats: Zibbet @bob amy", "* #goats End of /NAMES list."};
  QTest::newRow("names of a channel we are not in")
      << QStringList{":srv 353 Zibbet = #far :x y", ":srv 366 Zibbet #far :End of /NAMES list."}
      << "* Names on #far: x y\r\n#far End of /NAMES list.\r\n"
      << none;
  // The replies for #sheep follow our join and are taken in silently. The waiting is kept per
  // channel: the reply for #goats, whose join was answered long before, is shown.
  QTest::newRow("the modes that answer our join are kept without a line")
      << QStringList{":Zibbet!z@h JOIN :#sheep", ":srv 324 Zibbet #sheep +nt", ":srv 329 Zibbet #sheep 1700000000",
                     ":srv 324 Zibbet #goats +n"}
      << QString() << QStringList{"* Modes of #goats: +n"};
  QTest::newRow("the names that answer our join are the roster alone")
      << QStringList{":Zibbet!z@h JOIN :#sheep", ":srv 353 Zibbet = #sheep :Zibbet ewe",
                     ":srv 366 Zibbet #sheep :End of /NAMES list.", ":srv 353 Zibbet = #sheep :Zibbet ewe ram"}
      << QString() << none;
}

void TestNetwork::repliesAreShown() {
  QFETCH(QStringList, received);
  Link l;
  // The setup must come before the row's lines, since it clears the pane and uses up the replies
  // to the join.
  InGoats(l);
  l.Receive(received);
  QTEST(l.PaneText, "pane");
  QTEST(Goats(l).log.allLines(), "log");
}

void TestNetwork::modesAndCreationFillTheChannel() {
  Link l;
  InGoats(l);
  // Made after InGoats, so the changes of the setup itself are not counted.
  QSignalSpy told(&l.Net.channels(), &ChannelTable::channelInfoChanged);
  l.Receive({":srv 324 Zibbet #goats +ntk sekrit", ":srv 329 Zibbet #goats 1700000000"});
  QCOMPARE(l.Net.channels().modeText(1), QString("+knt (hidden)"));
  // Our JOIN asked for them.
  QVERIFY(l.Tcp.Sends.contains("MODE #goats\r\n"));
  QCOMPARE(Goats(l).createdAt, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
  // One signal for the modes and one for the creation time.
  QCOMPARE(told.size(), 2);
  // Later changes follow; marks and lists are no modes of the channel's.
  l.Receive({":op!o@h MODE #goats -k+l-t+o+b sekrit 5 amy *!*@x"});
  QCOMPARE(l.Net.channels().modeText(1), QString("+ln 5"));
  QCOMPARE(told.size(), 3);
  // The same again changes nothing.
  l.Receive({":srv 324 Zibbet #goats +nl 5"});
  QCOMPARE(told.size(), 3);
}

void TestNetwork::privateMessagesOpenAQuery() {
  Link l;
  InGoats(l);
  QSignalSpy opened(&l.Net.channels(), &ChannelTable::queryOpened);
  // Bob's first message opens the query, and his action, notice, CTCP reply and CTCP request then
  // all go there, even the one addressed to "zibbet" in small letters. Amy sends just a CTCP
  // request and a notice, neither of which opens a query, so hers go to the pane.
  l.Receive({":bob!b@h PRIVMSG Zibbet :psst", ":bob!b@h PRIVMSG Zibbet :" + Ctcp + "ACTION waves" + Ctcp,
             ":bob!b@h NOTICE Zibbet :a notice", ":bob!b@h NOTICE Zibbet :" + Ctcp + "VERSION Goat 1" + Ctcp,
             ":bob!b@h PRIVMSG zibbet :" + Ctcp + "TIME" + Ctcp, ":amy!a@h PRIVMSG Zibbet :" + Ctcp + "VERSION" + Ctcp,
             ":amy!a@h NOTICE Zibbet :to the pane"});
  ChannelTable& t = l.Net.channels();
  // The search ignores case. Slot 1 is #goats, so the query takes slot 2, and a result of 0 means
  // there is none.
  const int q = t.findQuery("BOB");
  QCOMPARE(q, 2);
  QCOMPARE(opened.size(), 1);
  QCOMPARE(t.kindOf(q), SlotKind::Query);
  QCOMPARE(t.kindOf(1), SlotKind::Channel);
  QCOMPARE(t.entryOf(q), QString("bob"));
  QVERIFY(!t.isChannelSlot(q));
  // A message that comes in does not take the operator away from #goats.
  QCOMPARE(t.currentSlot(), 1);
  // Neither learning nor answering until the operator says so.
  QVERIFY(!t.slot(q)->listening);
  QVERIFY(!t.slot(q)->participating);
  QCOMPARE(t.slot(q)->people(), QStringList{"bob"});
  QCOMPARE(t.slot(q)->log.allLines(), (QStringList{"<bob> psst", "* bob waves", "-bob- a notice",
                                                   "-bob- CTCP VERSION reply: Goat 1", "<bob> CTCP TIME"}));
  // A client query opens no query of its own.
  QCOMPARE(t.findQuery("amy"), 0);
  QCOMPARE(l.PaneText, QString("[amy] CTCP VERSION\r\n-amy- to the pane\r\n"));
  QVERIFY(l.Events.contains("message bob!b@h bob psst"));
  // Never joined again after a drop.
  QCOMPARE(t.joinedChannels(), QStringList{"#goats"});
}

void TestNetwork::queryFollowsItsNick() {
  Link l;
  InGoats(l);
  QSignalSpy renamed(&l.Net.channels(), &ChannelTable::entryRenamed);
  // The messages before and after the new nick must land in one query. The quit is logged there as
  // well and does not close it.
  l.Receive({":bob!b@h PRIVMSG Zibbet :hi", ":bob!b@h NICK :bobby", ":bobby!b@h PRIVMSG Zibbet :still me",
             ":bobby!b@h QUIT :gone"});
  ChannelTable& t = l.Net.channels();
  QCOMPARE(t.findQuery("bob"), 0);
  const int q = t.findQuery("bobby");
  QCOMPARE(q, 2);
  QCOMPARE(t.entryOf(q), QString("bobby"));
  QCOMPARE(renamed.size(), 1);
  // The signal gives the place in the list, counted from 0, so the query in slot 2 is entry 1.
  QCOMPARE(renamed.first(), (QVariantList{1, QString("bobby")}));
  QCOMPARE(t.slot(q)->log.allLines(),
           (QStringList{"<bob> hi", "* bob is now known as bobby", "<bobby> still me", "* bobby has quit (gone)"}));
  // Closed, it takes no more lines; a new message opens it again, log and
  // all, in the same entry.
  t.closeQuery(q);
  QCOMPARE(t.findQuery("bobby"), 0);
  l.Receive({":bobby!b@h PRIVMSG Zibbet :back"});
  QCOMPARE(t.findQuery("bobby"), q);
  QCOMPARE(t.listEntries(), (QStringList{"#goats", "bobby"}));
  QCOMPARE(t.slot(q)->log.allLines().last(), QString("<bobby> back"));
  QCOMPARE(t.slot(q)->log.lineCount(), 5);
}

void TestNetwork::awayIsShownOnceInTheQuery() {
  Link l;
  InGoats(l);
  // The same away text repeated is dropped, as a server may send it after each message of ours. A
  // different text is shown, so the log ends with two away lines out of three replies.
  l.Receive({":bob!b@h PRIVMSG Zibbet :hi", ":srv 301 Zibbet bob :milking", ":srv 301 Zibbet bob :milking",
             ":srv 301 Zibbet bob :back soon"});
  const int q = l.Net.channels().findQuery("bob");
  QCOMPARE(l.Net.channels().slot(q)->log.allLines(),
           (QStringList{"<bob> hi", "* bob is away: milking", "* bob is away: back soon"}));
  // In a WHOIS it is part of the block, said again.
  l.Receive({":srv 311 Zibbet bob b h * :Bob", ":srv 301 Zibbet bob :back soon", ":srv 318 Zibbet bob :End"});
  QCOMPARE(l.PaneText, QString("[bob] (b@h): Bob\r\n[bob] is away: back soon\r\n[bob] End of WHOIS\r\n"));
  QCOMPARE(l.Net.channels().slot(q)->log.lineCount(), 3);
  // Gone: our next message finds no one, which the query says.
  l.Receive({":srv 401 Zibbet bob :No such nick or channel name"});
  QCOMPARE(l.Net.channels().slot(q)->log.allLines().last(), QString("* bob: No such nick or channel name"));
}

// A name a hostile server makes up must not become a target of ours: what
// we send to it would reach others, or carry parameters of its own.
void TestNetwork::aNameThatIsNoWordGetsNoPlace_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("a nick with a comma") << ":a,#goats!x@h PRIVMSG Zibbet :hi";
  QTest::newRow("a nick with a control character") << QString(":ev") + QChar(1) + "il!x@h PRIVMSG Zibbet :hi";
  QTest::newRow("a nick that is a channel") << ":#goats!x@h PRIVMSG Zibbet :hi";
  QTest::newRow("a joined channel with a blank") << ":Zibbet!z@h JOIN :#a QUIT";
  QTest::newRow("a joined channel list") << ":Zibbet!z@h JOIN :#a,#b";
  // One entry with two lines: bob opens a good query first, then takes a nick that can't be one.
  // The check at opening is not enough, so the change of nick has to be tested too.
  QTest::newRow("a query's nick changed to a list") << ":bob!b@h PRIVMSG Zibbet :hi\r\n:bob!b@h NICK :a,#goats";
  QTest::newRow("a query's nick changed to a channel") << ":bob!b@h PRIVMSG Zibbet :hi\r\n:bob!b@h NICK :#goats";
}

void TestNetwork::aNameThatIsNoWordGetsNoPlace() {
  QFETCH(QString, line);
  Link l;
  InGoats(l);
  l.Receive({line});
  // Just #goats may count. In the rows where bob's query opened first, this means the bad nick has
  // closed it.
  QCOMPARE(l.Net.channels().count(), 1);
  // Goes through the held slots rather than the counted ones, because a closed query can keep its
  // slot, and a bad name left there could come back into use. An empty name is a free slot.
  for (int n = 1; n <= l.Net.channels().heldCount(); ++n) {
    const QString name = l.Net.channels().slot(n)->name;
    QVERIFY2(name.isEmpty() || isPlainWord(name), qPrintable(name));
  }
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
