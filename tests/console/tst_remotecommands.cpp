// Owners tend the bot from IRC: who counts as one, which commands run from
// there and how they answer, and how much they may answer in a minute.
#include "channels/OwnerList.h"
#include "console/RemoteCommands.h"
#include "network/AccountLookup.h"
#include "network/Network.h"
#include "support/Fakes.h"

#include <QTest>

// ownerSpecs and trust call OwnerList directly. The other tests log a bot in through Connected()
// and judge it by signs such as the lines it sent, a channel's percent and the text in the server
// pane. A !set with a number unlike the 100 that #chat starts from shows whether a command ran.
class TestRemoteCommands : public QObject {
  Q_OBJECT

 private slots:
  void ownerSpecs_data();
  void ownerSpecs();
  void trust_data();
  void trust();
  void commandsFromIrc_data();
  void commandsFromIrc();
  void strangersGetNoAnswer_data();
  void strangersGetNoAnswer();
  void ownerAskedOfTheServer_data();
  void ownerAskedOfTheServer();
  void askedAccountIsKeptBriefly();
  void commandAimsWhereTheOwnerLastSpoke();
  void ownerCommandKeepsTheList();
  void answersCannotFlood();
};

namespace {

// Logs in as Zibbet, joins #chat and #other and lets bob teach #chat two sentences that both begin
// with goats. The link counts expected of !stats and !inspect rest on exactly these. ClearRecords
// comes last so that login traffic is not taken for an answer to a command.
void Connected(World& w, const QStringList& owners) {
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  w.Z.settings().setOwners(owners);
  w.Receive({":Zibbet!z@h JOIN :#chat", ":Zibbet!z@h JOIN :#other"});
  w.Receive({":bob!b@h PRIVMSG #chat :goats eat grass", ":bob!b@h PRIVMSG #chat :goats like hay"});
  w.ClearRecords();
}

// The NOTICEs that went out, without their line ends.
QStringList Notices(const World& w) {
  QStringList out;
  // Picks by prefix, so a WHO query or a PONG sent alongside is passed over. Tests that allow no
  // other traffic compare with SendTexts() as well.
  for (const QString& line : w.SendTexts())
    if (line.startsWith(QLatin1String("NOTICE "))) out << line.trimmed();
  return out;
}

}  // namespace

void TestRemoteCommands::ownerSpecs_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("entry");  // empty: refused
  QTest::newRow("a bare name is an account") << "alice"
                                             << "account:alice";
  // Whatever letter case the prefix is typed in, the entry carries it in lower case, so both
  // spellings become the same owner.
  QTest::newRow("an account spelt out") << "ACCOUNT:alice"
                                        << "account:alice";
  QTest::newRow("a full mask") << "alice!ali@home.example"
                               << "alice!ali@home.example";
  QTest::newRow("a mask that follows the host whatever the nick") << "*!*@home.example"
                                                                  << "*!*@home.example";
  // Anyone may take a free nick on IRC, so a mask with bare wildcards for both user and host would
  // prove nothing about who is speaking.
  QTest::newRow("a nick alone in mask form is refused") << "alice!*@*"
                                                        << "";
  QTest::newRow("no host is refused") << "alice!ali@"
                                      << "";
  QTest::newRow("no user part is refused") << "alice@home"
                                           << "";
  QTest::newRow("two words are refused") << "alice bob"
                                         << "";
  // Split because c and e are hex digits, which the \x01 escape would otherwise swallow.
  QTest::newRow("control characters are refused") << "ali\x01"
                                                     "ce"
                                                  << "";
}

void TestRemoteCommands::ownerSpecs() {
  QFETCH(QString, typed);
  QFETCH(QString, entry);
  QString why;
  QCOMPARE(OwnerList::normalize(typed, &why), entry);
  // A reason must be given exactly when the entry comes back empty; an accepted one leaves it
  // blank.
  QCOMPARE(why.isEmpty(), !entry.isEmpty());
}

void TestRemoteCommands::trust_data() {
  QTest::addColumn<QStringList>("owners");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("host");
  QTest::addColumn<QString>("account");
  QTest::addColumn<bool>("trusted");
  // The Rfc1459 case mapping treats [ and ] as the capitals of { and }, so Alice[1] and alice{1}
  // are one account.
  const QStringList account{"account:Alice[1]"};
  const QStringList mask{"*!ali@home.example"};
  QTest::newRow("the account, folded as the server folds") << account << "x"
                                                           << "u"
                                                           << "h"
                                                           << "alice{1}" << true;
  QTest::newRow("another account") << account << "alice"
                                   << "u"
                                   << "h"
                                   << "mallory" << false;
  QTest::newRow("the owner's nick without the account") << account << "Alice[1]"
                                                        << "u"
                                                        << "h"
                                                        << "" << false;
  // An account of * is how IRC marks someone who is not logged in. It must not match even an entry
  // spelt account:*, or everyone logged out would be an owner.
  QTest::newRow("logged out") << QStringList{"account:*"} << "x"
                              << "u"
                              << "h"
                              << "*" << false;
  // The nick part of the mask is *, so the new nick plays no part; user and host decide.
  QTest::newRow("the mask after a nick change") << mask << "ali_away"
                                                << "ali"
                                                << "home.example"
                                                << "" << true;
  QTest::newRow("the mask's nick from elsewhere") << mask << "ali"
                                                  << "ali"
                                                  << "evil.example"
                                                  << "" << false;
  // A message prefix may be a nick alone. Empty user and host must fail against a mask that names
  // both.
  QTest::newRow("a source without user and host") << mask << "ali"
                                                  << ""
                                                  << ""
                                                  << "" << false;
  QTest::newRow("no owners") << QStringList{} << "alice"
                             << "ali"
                             << "home.example"
                             << "alice" << false;
}

void TestRemoteCommands::trust() {
  QFETCH(QStringList, owners);
  QFETCH(QString, nick);
  QFETCH(QString, user);
  QFETCH(QString, host);
  QFETCH(QString, account);
  QFETCH(bool, trusted);
  OwnerList list;
  list.setEntries(owners);
  QCOMPARE(list.trusts(nick, user, host, account, CaseMapping::Rfc1459), trusted);
}

void TestRemoteCommands::commandsFromIrc_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("notices");  // each line's start
  QTest::addColumn<QString>("percent");      // #chat's percent afterwards
  // Addressed to the bot's own nick, so these are private messages and the answer is a NOTICE to
  // the sender.
  const QString from = ":alice!ali@home.example PRIVMSG Zibbet :";
  QTest::newRow("stats of a channel named")
      << from + "!stats #chat"
      << QStringList{"NOTICE alice :The chain of #chat: ", "NOTICE alice :No file yet", "NOTICE alice :Since the start",
                     "NOTICE alice :Most linked: goats (2)"}
      << "100";
  QTest::newRow("set a channel's percent") << from + "!set #chat percent 10" << QStringList{"NOTICE alice :"} << "10";
  // bob's two lines give goats one link to eat and one to like, hence 50.0 % each. Both lines
  // begin with goats, so the one thing it follows is the (end) mark.
  QTest::newRow("a word's links") << from + "!inspect #chat goats"
                                  << QStringList{"NOTICE alice :\"goats\" in the chain of #chat: 2 links to 2 words",
                                                 "NOTICE alice :Followed by: eat 50.0 %, like 50.0 %",
                                                 "NOTICE alice :Follows: (end) 100.0 %"}
                                  << "100";
  // x@y does not fit the owner mask. The account tag alone makes this sender an owner, through the
  // account:owner entry that commandsFromIrc sets.
  QTest::newRow("the account tag makes an account owner")
      << "@account=owner :someone!x@y PRIVMSG Zibbet :!set #chat percent 7" << QStringList{"NOTICE someone :"} << "7";
  QTest::newRow("a file to load is local only")
      << from + "!load /etc/passwd" << QStringList{"NOTICE alice :!load is local only"} << "100";
  QTest::newRow("raw lines are local only")
      << from + "!quote PRIVMSG #chat :pwned" << QStringList{"NOTICE alice :!quote is local only"} << "100";
  QTest::newRow("import is local only") << from + "!import /var/log/x"
                                        << QStringList{"NOTICE alice :!import is local only"} << "100";
  QTest::newRow("save to a file is local only")
      << from + "!save /tmp/x.zbt" << QStringList{"NOTICE alice :!save FILE is local only"} << "100";
  QTest::newRow("the owner list is local only")
      << from + "!owner add mallory" << QStringList{"NOTICE alice :!owner is local only"} << "100";
  QTest::newRow("a command not for IRC") << from + "!nick evil"
                                         << QStringList{"NOTICE alice :!nick does not run from IRC"} << "100";
  // In a channel the bot has to be called by name, here in lower case. No channel is given, so the
  // one it was said in is meant, and the answer goes there too.
  QTest::newRow("in a channel, named first, answered there")
      << ":alice!ali@home.example PRIVMSG #chat :!zibbet set percent 12" << QStringList{"NOTICE #chat :"} << "12";
  QTest::newRow("help") << from + "!help" << QStringList{"NOTICE alice :From IRC: !stats", "NOTICE alice :!ignore"}
                        << "100";
}

void TestRemoteCommands::commandsFromIrc() {
  QFETCH(QString, line);
  QFETCH(QStringList, notices);
  QFETCH(QString, percent);
  World w;
  Connected(w, {"*!ali@home.example", "account:owner"});
  w.Receive({line});
  const QStringList sent = Notices(w);
  // QCOMPARE leaves the test when the counts differ, so sent[i] below stays within the list.
  QCOMPARE(sent.size(), notices.size());
  for (int i = 0; i < notices.size(); ++i) QVERIFY2(sent[i].startsWith(notices[i]), qPrintable(sent[i]));
  // Nothing else went out: no raw line, no message.
  QCOMPARE(w.SendTexts().size(), notices.size());
  QCOMPARE(QString::number(w.Z.channels().slot(w.Z.channels().find("#chat"))->percent), percent);
  // The pane says who ran it.
  QVERIFY2(w.Ui.ServerText.contains(" ran !"), qPrintable(w.Ui.ServerText));
}

void TestRemoteCommands::strangersGetNoAnswer_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("the owner's nick from another host") << ":alice!ali@evil.example PRIVMSG Zibbet :!set #chat percent 9";
  QTest::newRow("another account") << "@account=mallory :alice!ali@evil.example PRIVMSG Zibbet :!stats";
  QTest::newRow("not logged in") << "@account=* :x!y@z PRIVMSG Zibbet :!stats";
  // This sender does fit the owner mask. The line goes unanswered because a command in a channel
  // has to name the bot first.
  QTest::newRow("in a channel without our nick") << ":alice!ali@home.example PRIVMSG #chat :!stats";
  QTest::newRow("in a channel naming another bot") << ":alice!ali@home.example PRIVMSG #chat :!otherbot stats";
}

void TestRemoteCommands::strangersGetNoAnswer() {
  QFETCH(QString, line);
  World w;
  Connected(w, {"*!ali@home.example", "account:owner"});
  // Read before the line arrives, so the check below holds whatever the starting value is.
  const int percent = w.Z.channels().slot(w.Z.channels().find("#chat"))->percent;
  w.Receive({line});
  // The server may be asked who sent it (this one tells no accounts by
  // itself), but nothing goes to the sender.
  for (const QString& sent : w.SendTexts()) QVERIFY2(sent.startsWith("WHOIS "), qPrintable(sent));
  QCOMPARE(w.Z.channels().slot(w.Z.channels().find("#chat"))->percent, percent);
  QVERIFY(!w.Ui.ServerText.contains(" ran !"));
}

namespace {

// Carries no account tag, and the tests that use it list account:owner alone, so the prefix cannot
// settle who alice is and the bot has to ask the server.
const QString OwnersCommand = QStringLiteral(":alice!ali@home.example PRIVMSG Zibbet :!set #chat percent 7");

int ChatPercent(World& w) { return w.Z.channels().slot(w.Z.channels().find("#chat"))->percent; }

}  // namespace

void TestRemoteCommands::ownerAskedOfTheServer_data() {
  QTest::addColumn<bool>("whox");
  QTest::addColumn<QString>("asked");
  QTest::addColumn<QStringList>("reply");
  QTest::addColumn<qint64>("replyAfterMs");
  QTest::addColumn<bool>("runs");
  const QString end = ":irc.test 315 Zibbet alice :End of /WHO list.";
  const QString user = ":irc.test 311 Zibbet alice ali home.example * :Alice";
  const QString whoisEnd = ":irc.test 318 Zibbet alice :End of /WHOIS list.";
  // %tuhna asks for token, user, host, nick and account, and the 354 gives them back in that
  // order. 421 is the token, which ties the reply to the question.
  QTest::newRow("WHOX tells the owner's account")
      << true << "WHO alice %tuhna,421" << QStringList{":irc.test 354 Zibbet 421 ali home.example alice owner", end}
      << qint64(0) << true;
  // Without WHOX the answer is gathered from several numerics: 311 brings user and host, 330 the
  // account, and 318 ends the reply.
  QTest::newRow("WHOIS and its 330 tell the owner's account")
      << false << "WHOIS alice"
      << QStringList{user, ":irc.test 312 Zibbet alice irc.test :Test",
                     ":irc.test 330 Zibbet alice owner :is logged in as", whoisEnd}
      << qint64(0) << true;
  QTest::newRow("WHOX tells another account")
      << true << "WHO alice %tuhna,421" << QStringList{":irc.test 354 Zibbet 421 ali home.example alice mallory", end}
      << qint64(0) << false;
  // A 0 in the account field of a 354 means not logged in.
  QTest::newRow("WHOX tells no account") << true << "WHO alice %tuhna,421"
                                         << QStringList{":irc.test 354 Zibbet 421 ali home.example alice 0", end}
                                         << qint64(0) << false;
  // The 318 arrives with no 330 before it, so no account was named and the waiting command must
  // not run.
  QTest::newRow("WHOIS without a 330") << false << "WHOIS alice" << QStringList{user, whoisEnd} << qint64(0) << false;
  // The account is the owner's, but user and host are not those the command came from, so this
  // answer must not vouch for it.
  QTest::newRow("the nick is someone else's by the time it is answered")
      << true << "WHO alice %tuhna,421"
      << QStringList{":irc.test 354 Zibbet 421 evil elsewhere.example alice owner", end} << qint64(0) << false;
  // One millisecond past the wait. The same reply makes the command run in the first row, so
  // lateness alone is what stops it here.
  QTest::newRow("no reply in time") << true << "WHO alice %tuhna,421"
                                    << QStringList{":irc.test 354 Zibbet 421 ali home.example alice owner", end}
                                    << qint64(AccountLookup::WaitMs + 1) << false;
}

void TestRemoteCommands::ownerAskedOfTheServer() {
  QFETCH(bool, whox);
  QFETCH(QString, asked);
  QFETCH(QStringList, reply);
  QFETCH(qint64, replyAfterMs);
  QFETCH(bool, runs);
  World w;
  qint64 now = 1000;
  // The lambda reads now by reference, so adding to now moves the bot's clock and the test need
  // not sleep.
  w.Z.network().setClock([&now] { return now; });
  Connected(w, {"account:owner"});
  // Seeing WHOX in the 005 line makes the bot ask with WHO; otherwise it falls back to WHOIS.
  if (whox) w.Receive({":irc.test 005 Zibbet WHOX :are supported by this server"});
  w.ClearRecords();
  w.Receive({OwnersCommand});
  // The command waits for the answer.
  QCOMPARE(w.SendTexts(), QStringList{asked + "\r\n"});
  QCOMPARE(ChatPercent(w), 100);
  // Drops the query from the records, so that the sends counted below are those made after the
  // reply.
  w.ClearRecords();
  now += replyAfterMs;
  w.Receive(reply);
  QCOMPARE(ChatPercent(w), runs ? 7 : 100);
  QCOMPARE(Notices(w).size(), runs ? 1 : 0);
  // Equal counts mean that nothing but the notices went out, not even a second query.
  QCOMPARE(w.SendTexts().size(), Notices(w).size());
  // The replies were ours: none of them is shown.
  for (const char* shown : {"End of", "[alice]", "421", "home.example"})
    QVERIFY2(!w.Ui.ServerText.contains(shown), qPrintable(w.Ui.ServerText));
  QCOMPARE(w.Ui.ServerText.contains("ran !set"), runs);
}

void TestRemoteCommands::askedAccountIsKeptBriefly() {
  World w;
  qint64 now = 1000;
  w.Z.network().setClock([&now] { return now; });
  Connected(w, {"account:owner"});
  w.Receive({":irc.test 005 Zibbet WHOX :are supported by this server"});
  // Serves for both questions below, since the token and the prefix asked about are the same each
  // time.
  const QStringList answer{":irc.test 354 Zibbet 421 ali home.example alice owner",
                           ":irc.test 315 Zibbet alice :End of /WHO list."};
  const QString whoLine = "WHO alice %tuhna,421\r\n";
  w.Receive({OwnersCommand});
  w.Receive(answer);
  QCOMPARE(ChatPercent(w), 7);
  // Soon after, the same sender is not asked about again.
  w.ClearRecords();
  now += 1000;
  w.Receive({":alice!ali@home.example PRIVMSG Zibbet :!set #chat percent 8"});
  QCOMPARE(ChatPercent(w), 8);
  QVERIFY(!w.SendTexts().contains(whoLine));
  // Once the nick changed hands, whoever holds it is asked about afresh.
  w.Receive({":alice!ali@home.example NICK :alicia", ":bob!ali@home.example NICK :alice"});
  w.ClearRecords();
  // bob now has the very prefix alice had, so nick, user and host cannot tell the two apart. It is
  // the NICK lines that must void the kept account.
  w.Receive({":alice!ali@home.example PRIVMSG Zibbet :!set #chat percent 9"});
  QCOMPARE(w.SendTexts().join(""), whoLine);
  // Still 8, because the command for 9 waits until the answer comes.
  QCOMPARE(ChatPercent(w), 8);
  w.Receive(answer);
  QCOMPARE(ChatPercent(w), 9);
  // And after a while, too.
  w.ClearRecords();
  now += AccountLookup::KeepMs + 1;
  w.Receive({":alice!ali@home.example PRIVMSG Zibbet :!set #chat percent 10"});
  QVERIFY2(w.SendTexts().contains(whoLine), qPrintable(w.SendTexts().join("")));
  // The command for 10 is waiting in its turn, so the 9 from before stands.
  QCOMPARE(ChatPercent(w), 9);
}

void TestRemoteCommands::commandAimsWhereTheOwnerLastSpoke() {
  World w;
  Connected(w, {"*!ali@home.example"});
  // An ordinary line and not a command, but it makes #other the channel where the owner spoke
  // last.
  w.Receive({":alice!ali@home.example PRIVMSG #other :hello there"});
  w.ClearRecords();
  // Names no channel, and a private message does not imply one, so the bot has to work out which
  // is meant.
  w.Receive({":alice!ali@home.example PRIVMSG Zibbet :!set percent 5"});
  QCOMPARE(w.Z.channels().slot(w.Z.channels().find("#other"))->percent, 5);
  QVERIFY(w.Z.channels().slot(w.Z.channels().find("#chat"))->percent != 5);
}

// Starts without owners. A bare alice is stored as account:alice, and remove takes the same short
// form. bob!*@* is refused, so a single mask is left in the settings.
void TestRemoteCommands::ownerCommandKeepsTheList() {
  World w;
  Connected(w, {});
  w.Z.console().runCommand("/owner add alice");
  w.Z.console().runCommand("/owner add *!ali@home.example");
  w.Z.console().runCommand("/owner add bob!*@*");
  w.Z.console().runCommand("/owner remove alice");
  w.Z.console().runCommand("/owner list");
  QCOMPARE(w.Z.settings().owners(), QStringList{"*!ali@home.example"});
  QVERIFY2(w.Ui.ServerText.contains("Not an owner: a mask must name a user or a host"), qPrintable(w.Ui.ServerText));
  // Compares the end alone, because the pane still holds the answers to the commands before.
  QVERIFY(w.Ui.ServerText.endsWith("Owners on irc.test:\r\n  *!ali@home.example (mask)\r\n"));
  // Kept for the next start, and trusted at once.
  w.ClearRecords();
  w.Receive({":ali!ali@home.example PRIVMSG Zibbet :!help"});
  QCOMPARE(Notices(w).size(), 2);
}

void TestRemoteCommands::answersCannotFlood() {
  World w;
  Connected(w, {"*!ali@home.example"});
  QStringList burst;
  // At four lines an answer, as the stats row above expects, fifty commands ask for 200 lines.
  for (int i = 0; i < 50; ++i) burst << ":ali!ali@home.example PRIVMSG Zibbet :!stats #chat";
  // Put behind the burst on purpose: the PONG has to get out even while answers are held back,
  // since a server closes a link that leaves its PING unanswered.
  burst << "PING :still-there";
  w.Receive(burst);
  DrainAll(w.Session);
  const QStringList sent = w.SendTexts();
  // An answer goes out whole or not at all, so the total is the largest multiple of 4 within the
  // limit. A limit of 10, for example, would give 10 - 10 % 4 = 8.
  QCOMPARE(Notices(w).size(), RemoteCommands::LinesPerMinute - RemoteCommands::LinesPerMinute % 4);
  QVERIFY(Notices(w).size() <= RemoteCommands::LinesPerMinute);
  QVERIFY2(sent.contains("PONG still-there\r\n"), qPrintable(sent.join("")));
  // The operator is told once for the whole burst, not once for each command turned away.
  QCOMPARE(w.Ui.ServerText.count("coming too fast"), 1);
}

QTEST_GUILESS_MAIN(TestRemoteCommands)
#include "tst_remotecommands.moc"
