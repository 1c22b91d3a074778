// What each capability the program requests does to a link's channels,
// rosters and members, on the fake connection.
#include "irc/IrcMessage.h"
#include "network/Network.h"
#include "support/Fakes.h"

#include <QTest>

namespace {

// Serves as the server's offer and as its ACK, and is what CapsLink uses by default. A row that
// needs something switched off passes a shorter list, as the one without extended-join does.
const QString Everything =
    "multi-prefix away-notify account-notify extended-join server-time message-tags chghost cap-notify batch "
    "userhost-in-names setname invite-notify";

// A link that was granted every capability it asked for, registered as
// Zibbet and in #goats and #kids, with alice and bob in both and carol in
// #goats. The table's clock stands still at LocalTime.
struct CapsLink {
  // The clocks and the recorders are set up before connectTo, so no line can arrive unseen or get
  // the real time. The whole handshake then goes in as one block. The two channels differ on
  // purpose: #goats lists nick!user@host, which is where the members' hosts come from, while #kids
  // lists bare nicks. Carol is in #goats alone, so her PART there removes her last shared channel,
  // whereas alice and bob stay known through #kids.
  explicit CapsLink(const QString& caps = Everything) {
    Net.channels().setClock([] { return LocalTime; });
    Pane.setClock([] { return LocalTime; });
    // Each change is kept as "nick=account". An empty account is a logout and is written "(none)",
    // so that it can't be confused with a change that was not told at all.
    QObject::connect(&Net, &Network::accountChanged, [this](const QString& nick, const QString& account) {
      Accounts << nick + "=" + (account.isEmpty() ? QStringLiteral("(none)") : account);
    });
    QObject::connect(&Pane, &ServerPane::appended,
                     [this](const QString& text, const QDateTime& at) { PaneLines << PaneEntry(text, at); });
    ServerLogin login;
    login.host = "irc.test";
    login.port = 6667;
    login.nick = "Zibbet";
    Net.connectTo(login);
    Tcp.RaiseConnected();
    Receive({":srv CAP * LS :" + caps, ":srv CAP Zibbet ACK :" + caps, ":srv 001 Zibbet :Welcome",
             ":Zibbet!z@h JOIN #goats",
             ":srv 353 Zibbet = #goats :@Zibbet!z@h alice!a@a.host bob!b@b.host carol!c@c.host",
             ":Zibbet!z@h JOIN #kids", ":srv 353 Zibbet = #kids :Zibbet alice bob"});
    // What the handshake itself caused is dropped, so a test compares only what its own lines
    // bring about.
    Accounts.clear();
    PaneLines.clear();
  }

  // Unlike Log, this writes the time out in every case, because the pane's expected text names it.
  // Trimming takes off the line end that the pane's pieces carry.
  static QString PaneEntry(const QString& text, const QDateTime& at) {
    return at.toString(Qt::ISODateWithMs) + " " + text.trimmed();
  }

  // Sends the lines as one block, each ended by CR LF, then drains the session, so a test can
  // compare results right after the call.
  void Receive(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    Tcp.RaiseData(data);
    DrainAll(Net.session());
  }

  // The channel must still have a slot in the table: the pointer is followed as it comes, without
  // a test for null.
  const Channel& Chan(const QString& name) { return *Net.channels().slot(Net.channels().find(name)); }
  // The log lines of a channel since it was joined, each after its time
  // when it is not the clock's.
  QStringList Log(const QString& name) {
    QStringList lines;
    const LineLog& log = Chan(name).log;
    // A line stamped exactly LocalTime gets no prefix, which keeps the expected lists short. The
    // server times in these tests lie in 2027, so none of them can be mistaken for the clock's
    // noon of 1 May 2026.
    for (qsizetype i = 0; i < log.lineCount(); ++i)
      lines << (log.time(i) == LocalTime ? QString() : log.time(i).toString(Qt::ISODateWithMs) + " ") + log.line(i);
    return lines;
  }
  // The roster of a channel, an away member's entry marked "(away)".
  QStringList People(const QString& name) {
    QStringList entries;
    // Roster entries carry their marks, as in "@+alice", while the away state is looked up by
    // nick, so the marks come off first.
    for (const QString& entry : Chan(name).people())
      entries << entry + (Net.channels().isAway(Roster::bareNick(entry)) ? " (away)" : "");
    return entries;
  }
  // What the link knows of a member: "nick user@host account name".
  QString Member(const QString& nick) {
    const Members::Member* m = Net.members().find(nick);
    if (!m) return QStringLiteral("(unknown)");
    return m->nick + " " + m->user + "@" + m->host + " " + (m->account.isEmpty() ? "-" : m->account) + " " +
           m->realName;
  }

  // Static, so that the clock lambdas can return it without capturing anything. It is in UTC,
  // which keeps the results the same in any time zone of the machine.
  static inline const QDateTime LocalTime = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
  // Tcp and Pane stand before Net because Net is built from both. Members are destroyed in reverse
  // order, so Net goes first and they outlive it.
  FakeConnection Tcp;
  ServerPane Pane;
  Network Net{Tcp, QStringLiteral("test"), Pane};
  QStringList Accounts;
  QStringList PaneLines;
};

}  // namespace

// Each test, and each row of a table, builds its own CapsLink, feeds it raw server lines and
// compares the rosters, logs, members or account changes that result. Nothing is carried from one
// test to the next, so their order doesn't matter. Qt Test runs a slot once for every row that the
// slot of the same name ending in _data has added.
class TestCapEffects : public QObject {
  Q_OBJECT

 private slots:
  void linesInAChannel_data();
  void linesInAChannel();
  void membersAndAccounts_data();
  void membersAndAccounts();
  void serverTimeStampsTheLine();
  void netsplitQuitsWithoutABatch();
  void netsplitFoldIsToldWhenTheLinkDrops();
  void awayIsForgottenWithTheMember();
};

// The roster and the log of #goats after some lines.
void TestCapEffects::linesInAChannel_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("people");
  QTest::addColumn<QStringList>("log");

  // The roster as CapsLink leaves it, expected unchanged by rows whose lines must not touch it.
  const QStringList all{"@Zibbet", "alice", "bob", "carol"};
  // Carol is missing from this second names reply and still stays listed: the reply adds marks to
  // those it names and removes no one.
  QTest::newRow("names with masks: the nicks listed, the marks kept")
      << QStringList{":srv 353 Zibbet = #goats :@+alice!a@a.host %bob!b@b.host"}
      << QStringList{"@Zibbet", "@+alice", "%bob", "carol"} << QStringList{};
  // This needs both marks to be stored. If only the highest were kept, -o would leave alice with
  // nothing instead of "+".
  QTest::newRow("all marks: one taken leaves the others")
      << QStringList{":srv 353 Zibbet = #goats :@+alice", ":op!o@h MODE #goats -o alice"}
      << QStringList{"@Zibbet", "+alice", "bob", "carol"} << QStringList{"* op sets mode -o alice"};
  // AWAY with a text sets the mark and AWAY without one clears it, so bob ends unmarked while
  // alice keeps hers. Neither writes a line in the log.
  QTest::newRow("away and back") << QStringList{":alice!a@a.host AWAY :gone fishing", ":bob!b@b.host AWAY :lunch",
                                                ":bob!b@b.host AWAY"}
                                 << QStringList{"@Zibbet", "alice (away)", "bob", "carol"} << QStringList{};
  // The flags follow the nick in a WHO reply: G means gone and H here. The "@" in alice's "H@"
  // does not give her a mark in the roster.
  QTest::newRow("away from a WHO reply") << QStringList{":srv 352 Zibbet #goats c c.host srv carol G :0 Carol C",
                                                        ":srv 352 Zibbet #goats a a.host srv "
                                                        "alice H@ :0 Alice"}
                                         << QStringList{"@Zibbet", "alice", "bob", "carol (away)"} << QStringList{};
  QTest::newRow("we are away") << QStringList{":srv 306 Zibbet :You have been marked as being away"}
                               << QStringList{"@Zibbet (away)", "alice", "bob", "carol"} << QStringList{};
  QTest::newRow("the away mark goes with a new nick")
      << QStringList{":alice!a@a.host AWAY :gone", ":alice!a@a.host NICK alicia"}
      << QStringList{"@Zibbet", "alicia (away)", "bob", "carol"} << QStringList{"* alice is now known as alicia"};
  QTest::newRow("a new host is no quit and join")
      << QStringList{":carol!c@c.host CHGHOST cc cloaked.host"} << all << QStringList{};
  QTest::newRow("a new real name shows nothing")
      << QStringList{":carol!c@c.host SETNAME :Carol Two"} << all << QStringList{};
  QTest::newRow("someone else invited") << QStringList{":alice!a@a.host INVITE dave #goats"} << all
                                        << QStringList{"* alice has invited dave to #goats"};
  QTest::newRow("extended join: one line as ever")
      << QStringList{":dave!d@d.host JOIN #goats dave-acct :Dave D"} << all + QStringList{"dave"}
      << QStringList{"* dave has joined #goats"};
  // Quits tagged with the batch's name are collected until "BATCH -sp1" closes it, then told in
  // one line with the nicks in the order they came. The two server names come from the line that
  // opened the batch.
  QTest::newRow("a netsplit batch is one line")
      << QStringList{":srv BATCH +sp1 netsplit hub.test leaf.test",
                     "@batch=sp1 :alice!a@a.host QUIT :hub.test leaf.test",
                     "@batch=sp1 :carol!c@c.host QUIT :hub.test leaf.test", ":srv BATCH -sp1"}
      << QStringList{"@Zibbet", "bob"} << QStringList{"* Netsplit hub.test <-> leaf.test: alice, carol have quit"};
  QTest::newRow("a netjoin batch is one line")
      << QStringList{":srv BATCH +nj netjoin hub.test leaf.test", "@batch=nj :dave!d@d.host JOIN #goats * :Dave",
                     "@batch=nj :erin!e@e.host JOIN #goats * :Erin", ":srv BATCH -nj"}
      << all + QStringList{"dave", "erin"} << QStringList{"* Netjoin hub.test <-> leaf.test: dave, erin have joined"};
  // Bob's message has no batch tag and is logged at once. The split's line is written when the
  // batch closes, so it comes second although alice's quit was received first.
  QTest::newRow("a line outside the batch is told as it comes")
      << QStringList{":srv BATCH +sp1 netsplit hub.test leaf.test",
                     "@batch=sp1 :alice!a@a.host QUIT :hub.test leaf.test", ":bob!b@b.host PRIVMSG #goats :still here",
                     ":srv BATCH -sp1"}
      << QStringList{"@Zibbet", "bob", "carol"}
      << QStringList{"<bob> still here", "* Netsplit hub.test <-> leaf.test: alice has quit"};
  // A chathistory batch is not folded. Its lines act one by one, and the quit inside it takes
  // carol off the roster as usual.
  QTest::newRow("lines of another batch are shown as they come")
      << QStringList{":srv BATCH +h chathistory #goats", "@batch=h :bob!b@b.host PRIVMSG #goats :earlier",
                     "@batch=h :carol!c@c.host QUIT :Quit: bye", ":srv BATCH -h"}
      << QStringList{"@Zibbet", "alice", "bob"} << QStringList{"<bob> earlier", "* carol has quit (Quit: bye)"};
  // What counts is the tag on the line, not whether some batch is open: carol's quit has none, so
  // it is told immediately with her own reason.
  QTest::newRow("a batch never closed folds nothing else")
      << QStringList{":srv BATCH +sp1 netsplit hub.test leaf.test", ":carol!c@c.host QUIT :Quit: bye"}
      << QStringList{"@Zibbet", "alice", "bob"} << QStringList{"* carol has quit (Quit: bye)"};
}

void TestCapEffects::linesInAChannel() {
  QFETCH(QStringList, received);
  CapsLink link;
  link.Receive(received);
  QTEST(link.People("#goats"), "people");
  QTEST(link.Log("#goats"), "log");
}

// What the link knows of each member, and the account changes it tells.
void TestCapEffects::membersAndAccounts_data() {
  QTest::addColumn<QString>("caps");
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("members");  // alice, carol, dave
  QTest::addColumn<QStringList>("accounts");

  // Alice's host is from the #goats list. The bare "alice" in the later #kids list must not wipe
  // it.
  QTest::newRow("hosts from names with masks")
      << Everything << QStringList{} << QStringList{"alice a@a.host - ", "carol c@c.host - ", "(unknown)"}
      << QStringList{};
  QTest::newRow("extended join: account and real name")
      << Everything << QStringList{":dave!d@d.host JOIN #goats dave-acct :Dave D"}
      << QStringList{"alice a@a.host - ", "carol c@c.host - ", "dave d@d.host dave-acct Dave D"}
      << QStringList{"dave=dave-acct"};
  // "*" stands for no account. Dave had none before either, so no account change is told.
  QTest::newRow("extended join without an account")
      << Everything << QStringList{":dave!d@d.host JOIN #goats * :Dave D"}
      << QStringList{"alice a@a.host - ", "carol c@c.host - ", "dave d@d.host - Dave D"} << QStringList{};
  // Without extended-join both extra words are ignored, the account and the real name, so dave is
  // known by user and host alone.
  QTest::newRow("a JOIN's words past the channel are no account without extended-join")
      << "multi-prefix userhost-in-names" << QStringList{":dave!d@d.host JOIN #goats dave-acct :Dave D"}
      << QStringList{"alice a@a.host - ", "carol c@c.host - ", "dave d@d.host - "} << QStringList{};
  QTest::newRow("logged in and out") << Everything
                                     << QStringList{":alice!a@a.host ACCOUNT alice-acct",
                                                    ":carol!c@c.host ACCOUNT carol-acct", ":carol!c@c.host ACCOUNT *"}
                                     << QStringList{"alice a@a.host alice-acct ", "carol c@c.host - ", "(unknown)"}
                                     << QStringList{"alice=alice-acct", "carol=carol-acct", "carol=(none)"};
  QTest::newRow("the login of someone in none of our channels is not kept")
      << Everything << QStringList{":zed!z@z.host ACCOUNT zed-acct"}
      << QStringList{"alice a@a.host - ", "carol c@c.host - ", "(unknown)"} << QStringList{};
  // A nick change is told as two account changes, first the old nick losing the account and then
  // the new nick having it, so whoever looks accounts up by nick is right for both.
  QTest::newRow("the account goes with a new nick")
      << Everything << QStringList{":alice!a@a.host ACCOUNT alice-acct", ":alice!a@a.host NICK dave"}
      << QStringList{"(unknown)", "carol c@c.host - ", "dave a@a.host alice-acct "}
      << QStringList{"alice=alice-acct", "alice=(none)", "dave=alice-acct"};
  // Carol shared just #goats with us, so her PART forgets her and tells her account as gone. Alice
  // parts #goats too but remains in #kids, and is kept.
  QTest::newRow("a member who leaves our last channel is forgotten")
      << Everything
      << QStringList{":carol!c@c.host ACCOUNT carol-acct", ":carol!c@c.host PART #goats", ":alice!a@a.host PART #goats"}
      << QStringList{"alice a@a.host - ", "(unknown)", "(unknown)"} << QStringList{"carol=carol-acct", "carol=(none)"};
  QTest::newRow("a new user and host") << Everything
                                       << QStringList{":carol!c@c.host CHGHOST cc cloaked.host",
                                                      ":carol!cc@cloaked.host SETNAME :C Two"}
                                       << QStringList{"alice a@a.host - ", "carol cc@cloaked.host - C Two", "(unknown)"}
                                       << QStringList{};
  // The reply's last parameter begins with a hop count, so "0 Carol C" must give the real name
  // "Carol C".
  QTest::newRow("a WHO reply") << Everything << QStringList{":srv 352 Zibbet #goats cu ch.host srv carol H :0 Carol C"}
                               << QStringList{"alice a@a.host - ", "carol cu@ch.host - Carol C", "(unknown)"}
                               << QStringList{};
}

void TestCapEffects::membersAndAccounts() {
  QFETCH(QString, caps);
  QFETCH(QStringList, received);
  CapsLink link(caps);
  link.Receive(received);
  // The order must match the "members" column. The outer parentheses keep the commas inside the
  // braces from splitting the macro's argument.
  QTEST((QStringList{link.Member("alice"), link.Member("carol"), link.Member("dave")}), "members");
  QTEST(link.Accounts, "accounts");
  // accountOf says what the last change said.
  for (const QString& change : link.Accounts) {
    const QString nick = change.section('=', 0, 0);
    // accountOf knows just the final state, so each change is checked against the last one for the
    // same nick. With "carol=carol-acct" and then "carol=(none)", both rounds expect an empty
    // account. The filter finds at least the change itself, so last() has an entry to return. The
    // nick goes into the pattern as it is, which suits plain letters.
    const QString last = link.Accounts.filter(QRegularExpression("^" + nick + "=")).last().section('=', 1);
    QCOMPARE(link.Net.accountOf(nick), last == "(none)" ? QString() : last);
  }
}

// With server-time a line is stamped as the server says it happened, in the
// channel's log and the server pane; without the tag, by our clock.
void TestCapEffects::serverTimeStampsTheLine() {
  CapsLink link;
  // Four cases: a stamp with milliseconds, no stamp, a stamp without a fraction on a line for the
  // pane, and a stamp that is no time. The last one falls back to the clock and the message is
  // still shown.
  link.Receive({"@time=2027-01-03T18:55:00.123Z :bob!b@b.host PRIVMSG #goats :hello",
                ":bob!b@b.host PRIVMSG #goats :now", "@time=2027-01-03T18:56:00Z :srv NOTICE Zibbet :notice",
                "@time=yesterday :bob!b@b.host PRIVMSG #goats :no time"});
  QCOMPARE(link.Log("#goats"), (QStringList{"2027-01-03T18:55:00.123Z <bob> hello", "<bob> now", "<bob> no time"}));
  QCOMPARE(link.PaneLines, QStringList{"2027-01-03T18:56:00.000Z -irc.test- notice"});
  // Two QDateTime values compare equal when they mean the same instant, so the UTC spec is checked
  // by itself.
  QCOMPARE(serverTime(parseLine("@time=2027-01-03T18:55:00.123Z :a PRIVMSG #b :c")).timeSpec(), Qt::UTC);
}

// A server without batches quits the users of a split with the two servers'
// names as the reason: their quits are told together in each channel once
// they stop coming.
void TestCapEffects::netsplitQuitsWithoutABatch() {
  CapsLink link;
  // Alice's and bob's reasons are two bare server names, so they are held for the fold. Carol's
  // "Quit: " in front marks a reason typed by a user, and hers is told at once. Dave is in none of
  // our channels and must not appear in any line.
  link.Receive({"@time=2027-01-03T18:55:00Z :alice!a@a.host QUIT :hub.test leaf.test",
                ":carol!c@c.host QUIT :Quit: hub.test leaf.test", ":bob!b@b.host QUIT :hub.test leaf.test",
                ":dave!d@d.host QUIT :hub.test leaf.test"});
  // Off the rosters at once; the line waits.
  QCOMPARE(link.People("#goats"), QStringList{"@Zibbet"});
  QCOMPARE(link.Log("#goats"), QStringList{"* carol has quit (Quit: hub.test leaf.test)"});
  QVERIFY(link.Net.splitTimer().isActive());
  QCOMPARE(link.Net.splitTimer().interval(), Network::SplitWaitMs);
  // The real wait has just been checked. Setting the interval of a running timer starts it again,
  // so the test now waits about a millisecond instead of SplitWaitMs.
  link.Net.splitTimer().setInterval(1);
  // A line that is no quit must not stop the waiting fold from being told.
  link.Receive({":srv 372 Zibbet :- more"});
  QTRY_VERIFY(!link.Net.splitTimer().isActive());
  // The fold bears the time of alice's quit, the first one held, although bob's had no time tag.
  // It comes after carol's line, which did not wait.
  QCOMPARE(link.Log("#goats"), (QStringList{"* carol has quit (Quit: hub.test leaf.test)",
                                            "2027-01-03T18:55:00.000Z * Netsplit hub.test <-> leaf.test: alice, bob "
                                            "have quit"}));
  QCOMPARE(link.Log("#kids"),
           QStringList{"2027-01-03T18:55:00.000Z * Netsplit hub.test <-> leaf.test: alice, bob have quit"});
}

void TestCapEffects::netsplitFoldIsToldWhenTheLinkDrops() {
  CapsLink link;
  // Masked server names count as a split too.
  link.Receive({":alice!a@a.host QUIT :*.net *.split"});
  QCOMPARE(link.Log("#kids"), QStringList{});
  // The drop tells the held quits without waiting for the timer and stops it, so it can't fire
  // later for a link that is gone. The log is still readable here, as the channel keeps its slot.
  link.Tcp.RaiseClosed();
  QCOMPARE(link.Log("#kids"), QStringList{"* Netsplit *.net <-> *.split: alice has quit"});
  QVERIFY(!link.Net.splitTimer().isActive());
}

// The table keeps away marks only for members some roster lists.
void TestCapEffects::awayIsForgottenWithTheMember() {
  CapsLink link;
  // Carol's mark must go with her PART, or she would come back from the JOIN still shown as away.
  // Zed is on no roster, so his is not stored. Our own PART of #kids leaves alice's mark alone
  // because #goats still lists her.
  link.Receive({":carol!c@c.host AWAY :gone", ":zed!z@z.host AWAY :gone", ":carol!c@c.host PART #goats",
                ":carol!c@c.host JOIN #goats", ":alice!a@a.host AWAY :gone", ":Zibbet!z@h PART #kids"});
  QVERIFY(!link.Net.channels().isAway("zed"));
  QCOMPARE(link.People("#goats"), (QStringList{"@Zibbet", "alice (away)", "bob", "carol"}));
  // Leaving #goats removes the last roster that lists alice, and her mark with it.
  link.Receive({":Zibbet!z@h PART #goats"});
  QVERIFY(!link.Net.channels().isAway("alice"));
}

// No window is needed, but the core application this sets up is: the split timer depends on its
// event loop.
QTEST_GUILESS_MAIN(TestCapEffects)
#include "tst_capeffects.moc"
