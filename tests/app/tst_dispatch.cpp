/*
 * Feeds raw IRC lines into a faked client and checks what it sends back, what the server pane and
 * channel logs show, and how roster, topic, nick and slots change. Each test builds its own World,
 * brings it online with Connected(), passes lines to Receive() and then compares the recorded
 * results. Most tests come in pairs, where a data function lists rows of input and expectation and
 * the function of the same name runs once for each row. Connected() must come before the test's
 * own lines, because it makes #chat slot 1 and clears the records, so that later checks see only
 * what those lines caused.
 */
#include "support/Fakes.h"

#include <QSignalSpy>
#include <QTest>

// Lines as a server sends them to us (our nick is Zibbet); bob talks in #chat,
// which we have joined and which is shown.
class TestDispatch : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test finds the rows for lines() by the _data suffix and runs this first, so the two names
  // must change together. The same holds for the other pairs.
  void lines_data();
  void lines();
  void modeMarksTheRoster_data();
  void modeMarksTheRoster();
  void keyIsHiddenWhateverTheServerSays_data();
  void keyIsHiddenWhateverTheServerSays();
  void ownNickChangeIsFollowed();
  void otherNickChangeLeavesOurs();
  void welcomeNamesOurNick_data();
  void welcomeNamesOurNick();
  void clearedTopicIsEmpty();
  void kickOfUsEmptiesTheSlot();
  void kickOfAnotherKeepsTheSlot();
  void channelLineReachesTheShownPane();
  void replyIsLoggedAfterTheMessageItAnswers();
  void refusedNickTriesTheNext_data();
  void refusedNickTriesTheNext();
  void configuredNickIsTakenBack_data();
  void configuredNickIsTakenBack();
  void queryAnswersKeepToTheirBudget();
  void privateChatIsLearnedAndAnsweredOnlyWhenTicked();
};

namespace {

// Code 1 opens and closes a CTCP text inside a message. Kept as a QString so that the rows can
// join it to literals with +.
const QString Ctcp(QChar(1));

// A failed QVERIFY returns from this helper only and not from the test that called it, so the test
// runs on with the failure already recorded.
void Connected(World& w) {
  // The 451 row of lines_data() shows where these values end up: nick Zibbet, user name ploven,
  // real name Zibbet Chainy, as in "USER ploven localhost irc.test :Zibbet Chainy".
  QVERIFY(!w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  w.Tcp.RaiseConnected();
  // The prefix must carry our own nick, since that is what makes the JOIN ours and gives #chat its
  // slot. Many tests go straight to slot(1) and rely on this being the first channel joined.
  w.Receive({":Zibbet!z@h JOIN :#chat"});
  // The rows that bring a welcome are about the nick, not about joining the
  // remembered channels again.
  w.Z.settings().removeChannel("#chat");
  // Must come last, or the traffic of connecting and joining would count in the tests'
  // expectations.
  w.ClearRecords();
}

}  // namespace

// Each row streams its values in the order of the columns: lines in, lines sent, server pane text,
// log of #chat. All four are compared in full, so an empty value is a check too: nothing may turn
// up there.
void TestDispatch::lines_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QString>("server");
  QTest::addColumn<QStringList>("log");  // of #chat

  // Typed as a list, so that an expectation of "nothing" fits the QStringList columns; the server
  // column uses QString() for the same purpose.
  const QStringList none;
  const QString user = "USER ploven localhost irc.test :Zibbet Chainy\r\n";
  const QString nick = "NICK Zibbet\r\n";

  QTest::newRow("305 back") << QStringList{":srv 305 Zibbet :You are no longer away"} << none
                            << "You are no longer marked as being away.\r\n\r\n"
                            << none;
  QTest::newRow("306 away") << QStringList{":srv 306 Zibbet :You are away"} << none
                            << "You are now marked as being away.\r\n\r\n"
                            << none;
  // The heading comes from 375 and the closing line from 376, whose own texts are not shown. Each
  // 372 text is followed by an empty line.
  QTest::newRow("motd double-spaced")
      << QStringList{":srv 375 Zibbet :- srv MOTD", ":srv 372 Zibbet :- first", ":srv 372 Zibbet :- second",
                     ":srv 376 Zibbet :End"}
      << none << "\r\nMessage of the Day:\r\n\r\n- first\r\n\r\n- second\r\n\r\nEnd of Message of the Day\r\n\r\n"
      << none;
  // The order matters: USER goes before NICK each time. A second 451 is answered just like the
  // first, and neither shows in the server pane.
  QTest::newRow("two 451s register again, two sends each")
      << QStringList{":srv 451 * :You have not registered", ":srv 451 * :You have not registered"}
      << QStringList{user, nick, user, nick} << QString() << none;
  // The parameter before the text goes in front of it, here "Zibbet: ". The server's words come
  // first and our line about the next try follows.
  QTest::newRow("433 nick in use") << QStringList{":srv 433 * Zibbet :Nickname already in use"}
                                   << QStringList{"NICK Zibbet_\r\n"}
                                   << "Zibbet: Nickname already in use\r\nNickname Zibbet is taken; trying Zibbet_.\r\n"
                                   << none;
  QTest::newRow("474 banned") << QStringList{":srv 474 Zibbet #x :Cannot join channel (+b)"} << none
                              << "#x: Cannot join channel (+b)\r\n"
                              << none;
  QTest::newRow("599 lone text") << QStringList{":srv 599 Zibbet :odd"} << none << "odd\r\n" << none;
  // With no text to show, the number itself is told, so that the error does not pass unseen.
  QTest::newRow("error reply without text") << QStringList{":srv 401 Zibbet"} << none << "Server error 401\r\n" << none;
  // 399 and 600 lie just outside 400 to 599, and both show their bare text, as the welcome does.
  QTest::newRow("other replies show their text")
      << QStringList{":srv 001 Zibbet :Welcome", ":srv 600 Zibbet :x", ":srv 399 Zibbet :x"} << none
      << "Welcome\r\nx\r\nx\r\n"
      << none;

  // What members do in the channel, as the log tells it.
  const QString names = ":srv 353 Zibbet = #chat :Zibbet @bob +ann";
  // No names reply is needed first: a JOIN carries its channel, so the log to write to is known.
  QTest::newRow("join") << QStringList{":cid!c@h JOIN :#chat"} << none << QString()
                        << QStringList{"* cid has joined #chat"};
  QTest::newRow("part with and without reason")
      << QStringList{names, ":bob!b@h PART #chat :see you", ":ann!a@h PART #chat"} << none << QString()
      << QStringList{"* bob has left #chat (see you)", "* ann has left #chat"};
  // A QUIT names no channel. The roster filled by the 353 line decides whether #chat's log tells
  // it, which is why names must come first here.
  QTest::newRow("quit of a member") << QStringList{names, ":bob!b@h QUIT :Ping timeout"} << none << QString()
                                    << QStringList{"* bob has quit (Ping timeout)"};
  QTest::newRow("quit of someone not in the channel is not told")
      << QStringList{names, ":eve!e@h QUIT :bye"} << none << QString() << none;
  QTest::newRow("kick of another") << QStringList{names, ":bob!b@h KICK #chat ann :flooding"} << none << QString()
                                   << QStringList{"* bob has kicked ann from #chat (flooding)"};
  QTest::newRow("nick change of a member")
      << QStringList{names, ":ann!a@h NICK :annie"} << none << QString() << QStringList{"* ann is now known as annie"};
  // Our own change is worded with "You", where a member's is told by the old nick.
  QTest::newRow("our own nick change") << QStringList{names, ":Zibbet!z@h NICK :Zibby"} << none << QString()
                                       << QStringList{"* You are now known as Zibby"};
  QTest::newRow("topic change") << QStringList{":bob!b@h TOPIC #chat :goats only"} << none << QString()
                                << QStringList{"* bob has changed the topic to: goats only"};
  QTest::newRow("topic cleared") << QStringList{":bob!b@h TOPIC #chat :goats only", ":bob!b@h TOPIC #chat :"} << none
                                 << QString()
                                 << QStringList{"* bob has changed the topic to: goats only",
                                                "* bob has cleared the topic"};
  // An empty reason is treated like a missing one, so no empty pair of brackets follows the
  // channel.
  QTest::newRow("kick with an empty reason") << QStringList{names, ":bob!b@h KICK #chat ann :"} << none << QString()
                                             << QStringList{"* bob has kicked ann from #chat"};
  QTest::newRow("topic on join") << QStringList{":srv 332 Zibbet #chat :goats only"} << none << QString()
                                 << QStringList{"* Topic for #chat is: goats only"};
  // Only the nick of bob!b@h is shown; the user and host parts are cut off.
  QTest::newRow("who set the topic, without a time") << QStringList{":srv 333 Zibbet #chat bob!b@h"} << none
                                                     << QString() << QStringList{"* Topic for #chat set by bob"};
  QTest::newRow("no topic") << QStringList{":srv 331 Zibbet #chat :No topic is set"} << none << QString()
                            << QStringList{"* No topic is set for #chat"};
  // Asked about a channel we are not in, the answer has no log to go to.
  QTest::newRow("topic of a channel we are not in")
      << QStringList{":srv 332 Zibbet #other :hay", ":srv 333 Zibbet #other bob!b@h"} << none
      << "* Topic for #other is: hay\r\n* Topic for #other set by bob\r\n"
      << none;
  QTest::newRow("no topic in a channel we are not in")
      << QStringList{":srv 331 Zibbet #other :No topic is set"} << none << "* No topic is set for #other\r\n"
      << none;
  // The form -nick/#channel- tells a notice to the whole channel from one to us, which shows as
  // -nick-.
  QTest::newRow("notice to the channel") << QStringList{":bob!b@h NOTICE #chat :meeting at 5"} << none << QString()
                                         << QStringList{"-bob/#chat- meeting at 5"};

  // Notices to us go to the server pane; a query inside one is an answer,
  // shown and never answered.
  QTest::newRow("notice to us") << QStringList{":NickServ!s@services NOTICE Zibbet :This nickname is registered"}
                                << none << "-NickServ- This nickname is registered\r\n"
                                << none;
  // The line's prefix is srv, yet the pane says irc.test: a server's notice is shown under the
  // host name we connected to.
  QTest::newRow("server notice") << QStringList{":srv NOTICE Zibbet :hello"} << none << "-irc.test- hello\r\n" << none;
  // Before registration the target may be * or AUTH and the prefix may be missing altogether. Both
  // forms must still count as the server speaking to us.
  QTest::newRow("server notice before registration")
      << QStringList{":srv NOTICE * :*** Looking up your hostname", "NOTICE AUTH :*** Checking ident"} << none
      << "-irc.test- *** Looking up your hostname\r\n-irc.test- *** Checking ident\r\n"
      << none;
  // The code-1 characters are stripped, the first word becomes the command and the rest is shown
  // as its answer.
  QTest::newRow("CTCP reply in a notice")
      << QStringList{":bob!b@h NOTICE Zibbet :" + Ctcp + "VERSION Goatchat 1.0" + Ctcp} << none
      << "-bob- CTCP VERSION reply: Goatchat 1.0\r\n"
      << none;
  // Answering a request that came in a notice could set two clients answering each other without
  // end, so nothing may be sent. Without arguments the line ends after "reply", with no colon.
  QTest::newRow("CTCP request in a notice is not answered")
      << QStringList{":bob!b@h NOTICE Zibbet :" + Ctcp + "PING 1" + Ctcp,
                     ":bob!b@h NOTICE #chat :" + Ctcp + "VERSION" + Ctcp}
      << none << "-bob- CTCP PING reply: 1\r\n"
      << QStringList{"-bob/#chat- CTCP VERSION reply"};

  // ZIBBET_VERSION is a string literal set right after another one, so the compiler joins the two
  // before + adds the closing code-1 character.
  QTest::newRow("private CTCP request") << QStringList{":bob!b@h PRIVMSG Zibbet :" + Ctcp + "VERSION" + Ctcp}
                                        << QStringList{"NOTICE bob :" + Ctcp + "VERSION Zibbet " ZIBBET_VERSION + Ctcp +
                                                       "\r\n"}
                                        << "[bob] CTCP VERSION\r\n"
                                        << none;
  // The arguments go back unchanged, since the asker matches the reply by them, while the pane
  // shows just the command word.
  QTest::newRow("CTCP with arguments shows its command word")
      << QStringList{":bob!b@h PRIVMSG Zibbet :" + Ctcp + "PING 1234 5678" + Ctcp}
      << QStringList{"NOTICE bob :" + Ctcp + "PING 1234 5678" + Ctcp + "\r\n"} << "[bob] CTCP PING\r\n"
      << none;
  // Both lines arrive in one Receive(). The answer must go to ann, the sender of the second line,
  // and must not pick up bob or his "hello" from the first.
  QTest::newRow("CTCP after a message in the same tick is not the stale line")
      << QStringList{":bob!b@h PRIVMSG Zibbet :hello", ":ann!a@h PRIVMSG Zibbet :" + Ctcp + "CLIENTINFO" + Ctcp}
      << QStringList{"NOTICE ann :" + Ctcp + "CLIENTINFO ACTION CLIENTINFO PING TIME VERSION" + Ctcp + "\r\n"}
      << "[ann] CTCP CLIENTINFO\r\n"
      << none;
  // The same character would be both opening and closing mark here. The result is an empty
  // command: no reply, and no blank after "CTCP".
  QTest::newRow("a lone code-1 character is an empty CTCP")
      << QStringList{":bob!b@h PRIVMSG Zibbet :" + Ctcp} << none << "[bob] CTCP\r\n"
      << none;

  // The two blanks at the end must survive, so the text may not be trimmed on its way to the log.
  QTest::newRow("channel message logged as received") << QStringList{":bob!b@h PRIVMSG #chat :Hello Zibbet  "} << none
                                                      << QString() << QStringList{"<bob> Hello Zibbet  "};
  QTest::newRow("channel found in any letter case")
      << QStringList{":bob!b@h PRIVMSG #CHAT :x"} << none << QString() << QStringList{"<bob> x"};
  QTest::newRow("channel without a slot is ignored")
      << QStringList{":bob!b@h PRIVMSG #other :x"} << none << QString() << none;
  QTest::newRow("channel action") << QStringList{":bob!b@h PRIVMSG #chat :" + Ctcp + "ACTION dances" + Ctcp} << none
                                  << QString() << QStringList{"* bob dances"};
  // Without text the line is "* bob", with no blank left at its end.
  QTest::newRow("channel action without text")
      << QStringList{":bob!b@h PRIVMSG #chat :" + Ctcp + "ACTION" + Ctcp} << none << QString() << QStringList{"* bob"};
  // ACTION must match as a whole word; ACTIONS is logged as an ordinary CTCP request.
  QTest::newRow("a CTCP word that only begins with ACTION is no action")
      << QStringList{":bob!b@h PRIVMSG #chat :" + Ctcp + "ACTIONS" + Ctcp} << none << QString()
      << QStringList{"<bob> CTCP ACTIONS"};
  // Unlike a private request, one sent to the channel is logged there but gets no NOTICE in
  // return.
  QTest::newRow("channel CTCP request") << QStringList{":bob!b@h PRIVMSG #chat :hi",
                                                       ":bob!b@h PRIVMSG #chat :" + Ctcp + "VERSION" + Ctcp}
                                        << none << QString() << QStringList{"<bob> hi", "<bob> CTCP VERSION"};

  // A token of one word goes back without the colon it came with.
  QTest::newRow("PING answered with its parameter")
      << QStringList{"PING :irc.test"} << QStringList{"PONG irc.test\r\n"} << QString() << none;
  // A token that is no word goes back as the trailing text; "PONG " alone
  // would carry no token at all.
  QTest::newRow("PING without parameter") << QStringList{"PING"} << QStringList{"PONG :\r\n"} << QString() << none;
  QTest::newRow("PING with an empty token") << QStringList{"PING :"} << QStringList{"PONG :\r\n"} << QString() << none;
  // Without the colon the server would read "a" and "b" as two parameters, so a token with a blank
  // keeps it.
  QTest::newRow("PING with a blank in its token")
      << QStringList{"PING :a b"} << QStringList{"PONG :a b\r\n"} << QString() << none;
  // Only a PING without a prefix is answered; this one draws no PONG.
  QTest::newRow("PING with a server prefix is a server line")
      << QStringList{":srv PING :x"} << none << QString() << none;
  // Letter case is ignored in channel names, as the #CHAT row shows, but not in commands:
  // lower-case ping and privmsg have no effect at all.
  QTest::newRow("commands compared with letter case")
      << QStringList{"ping :x", ":bob!b@h privmsg Zibbet :hi"} << none << QString() << none;
}

// QTEST looks up the expected value by column name, so the strings here must match those given to
// addColumn in lines_data().
void TestDispatch::lines() {
  QFETCH(QStringList, received);
  World w;
  Connected(w);
  w.Receive(received);
  QTEST(w.SendTexts(), "sends");
  QTEST(w.Ui.ServerText, "server");
  // The whole log is compared, so our own JOIN in Connected() must leave no line in it.
  QTEST(w.Table.slot(1)->log.allLines(), "log");
}

// Covers the stored topic, where the topic rows of lines_data() cover only the log. A null QString
// equals an empty one in Qt, so the last check accepts either.
void TestDispatch::clearedTopicIsEmpty() {
  World w;
  Connected(w);
  w.Receive({":bob!b@h TOPIC #chat :goats only"});
  QCOMPARE(w.Table.slot(1)->topic, QStringLiteral("goats only"));
  w.Receive({":bob!b@h TOPIC #chat :"});
  QCOMPARE(w.Table.slot(1)->topic, QString());
}

// The rows build on the names that modeMarksTheRoster() sends first, so each mode line meets bob
// as op, ann with a voice, and cid and us without marks.
void TestDispatch::modeMarksTheRoster_data() {
  QTest::addColumn<QStringList>("received");  // after the names below
  QTest::addColumn<QStringList>("people");    // of #chat, in their places
  QTest::addColumn<QStringList>("log");       // of #chat

  // The roster before any mode line, used as the expectation where nothing may change. It must
  // match the 353 line in modeMarksTheRoster().
  const QStringList start{"Zibbet", "@bob", "+ann", "cid"};
  // Letters and signs pair up by place: q with ~, a with &, o with @, h with % and v with +. Their
  // order from left to right is also their rank.
  const QString prefixes = ":srv 005 Zibbet PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst :are supported";
  // Parameters are handed out from left to right: +o takes cid and -v takes ann. The entries stay
  // in their places, though cid now has the higher mark.
  QTest::newRow("+o-v on two members") << QStringList{":bob!b@h MODE #chat +o-v cid ann"}
                                       << QStringList{"Zibbet", "@bob", "ann", "@cid"}
                                       << QStringList{"* bob sets mode +o-v cid ann"};
  // The signs stand in rank order, not in the order they were given: bob gets + after @ and ann
  // gets @ after +, yet both show "@+".
  QTest::newRow("an op given a voice keeps both, op first")
      << QStringList{":bob!b@h MODE #chat +v bob", ":bob!b@h MODE #chat +o ann"}
      << QStringList{"Zibbet", "@+bob", "@+ann", "cid"}
      << QStringList{"* bob sets mode +v bob", "* bob sets mode +o ann"};
  QTest::newRow("-o leaves the voice") << QStringList{":bob!b@h MODE #chat +v bob", ":bob!b@h MODE #chat -o bob"}
                                       << QStringList{"Zibbet", "+bob", "+ann", "cid"}
                                       << QStringList{"* bob sets mode +v bob", "* bob sets mode -o bob"};
  // The blank must not count as an empty extra parameter, nor show at the end of the log line.
  QTest::newRow("a blank at the end of the line")
      << QStringList{":bob!b@h MODE #chat +o ann "} << QStringList{"Zibbet", "@bob", "@+ann", "cid"}
      << QStringList{"* bob sets mode +o ann"};
  QTest::newRow("our own mark") << QStringList{":bob!b@h MODE #chat +o Zibbet"}
                                << QStringList{"@Zibbet", "@bob", "+ann", "cid"}
                                << QStringList{"* bob sets mode +o Zibbet"};
  // CID finds the entry cid, which keeps its own spelling, while the log repeats the nick as the
  // server wrote it.
  QTest::newRow("nick in another letter case")
      << QStringList{":bob!b@h MODE #CHAT +o CID"} << QStringList{"Zibbet", "@bob", "+ann", "@cid"}
      << QStringList{"* bob sets mode +o CID"};
  // b takes *!*@spam, k takes sesame, o takes cid and -v takes ann. If b or k did not use up its
  // parameter, the marks would land on the wrong people.
  QTest::newRow("list and key parameters stay paired, the key hidden")
      << QStringList{":bob!b@h MODE #chat +bko-v *!*@spam sesame cid ann"}
      << QStringList{"Zibbet", "@bob", "ann", "@cid"}
      << QStringList{"* bob sets mode +bko-v *!*@spam (hidden) cid ann"};
  // +l uses up 10 and -l uses nothing, so cid is still there for +o. A -l that took a parameter
  // would swallow cid.
  QTest::newRow("a limit takes a parameter only when set")
      << QStringList{":bob!b@h MODE #chat +l-l+o 10 cid"} << QStringList{"Zibbet", "@bob", "+ann", "@cid"}
      << QStringList{"* bob sets mode +l-l+o 10 cid"};
  // n, t and i take nothing, which leaves cid for +v even though it is the only parameter after
  // four modes.
  QTest::newRow("modes without parameters")
      << QStringList{":bob!b@h MODE #chat +nt-i+v cid"} << QStringList{"Zibbet", "@bob", "+ann", "+cid"}
      << QStringList{"* bob sets mode +nt-i+v cid"};
  // cid gets h first and q second but shows "~%", and ann's new & goes before her +. Both follow
  // the order in PREFIX.
  QTest::newRow("the server's own prefixes, in rank order")
      << QStringList{prefixes, ":bob!b@h MODE #chat +hq cid cid", ":bob!b@h MODE #chat +a ann"}
      << QStringList{"Zibbet", "@bob", "&+ann", "~%cid"}
      << QStringList{"* bob sets mode +hq cid cid", "* bob sets mode +a ann"};
  // f stands in the second group of CHANMODES, so it takes 10 and o gets cid. No PREFIX is sent
  // here, and o still works.
  QTest::newRow("the server's parameter modes")
      << QStringList{":srv 005 Zibbet CHANMODES=beI,kf,lj,imnpst :are supported", ":bob!b@h MODE #chat +fo 10 cid"}
      << QStringList{"Zibbet", "@bob", "+ann", "@cid"} << QStringList{"* bob sets mode +fo 10 cid"};
  // The welcome drops what the earlier 005 taught, so h no longer marks anybody. The log still
  // tells the change.
  QTest::newRow("a new connection forgets the last server's")
      << QStringList{prefixes, ":srv 001 Zibbet :Welcome", ":bob!b@h MODE #chat +h cid"} << start
      << QStringList{"* bob sets mode +h cid"};
  QTest::newRow("set by the server") << QStringList{":srv MODE #chat +o cid"}
                                     << QStringList{"Zibbet", "@bob", "+ann", "@cid"}
                                     << QStringList{"* irc.test sets mode +o cid"};
  // A mode never adds a person: eve does not appear, though the line is logged.
  QTest::newRow("a nick not in the roster changes nothing")
      << QStringList{":bob!b@h MODE #chat +o eve"} << start << QStringList{"* bob sets mode +o eve"};
  // The first o takes cid and the second finds no parameter left and is passed over, without
  // undoing the first or reading beyond the end.
  QTest::newRow("a line short of parameters")
      << QStringList{":bob!b@h MODE #chat +oo cid"} << QStringList{"Zibbet", "@bob", "+ann", "@cid"}
      << QStringList{"* bob sets mode +oo cid"};
  // Three lines that must leave #chat alone: another channel, a mode on our own nick, and a MODE
  // that names the channel but no modes.
  QTest::newRow("modes of another channel or of us")
      << QStringList{":bob!b@h MODE #other +o cid", ":Zibbet MODE Zibbet :+i", ":bob!b@h MODE #chat"} << start
      << QStringList{};
}

// The names are sent after Connected() and the log is cleared after that, so the log column holds
// only what the row's own lines wrote.
void TestDispatch::modeMarksTheRoster() {
  QFETCH(QStringList, received);
  World w;
  Connected(w);
  w.Receive({":srv 353 Zibbet = #chat :Zibbet @bob +ann cid"});
  w.Table.slot(1)->log.clear();
  w.Receive(received);
  QTEST(w.Table.slot(1)->people(), "people");
  // The shown list follows, entry by entry.
  QTEST(w.Ui.People, "people");
  QTEST(w.Table.slot(1)->log.allLines(), "log");
}

// However the server's 005 files k, its parameter is the channel's key: kept
// for the next JOIN, never shown.
void TestDispatch::keyIsHiddenWhateverTheServerSays_data() {
  QTest::addColumn<QString>("chanmodes");  // the 005's CHANMODES value
  QTest::addColumn<QStringList>("modes");  // what op sets on #chat
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QString>("key");  // remembered afterwards

  // The rows search for no single place of k; they share this one line and vary only what the 005
  // said about it.
  const QString set = ":op!o@h MODE #chat +k sekritB";
  // The four groups are split by commas: b in the first, none in the second, l in the third, and k
  // among those said to take no parameter. Even so, sekritB must be taken as its parameter.
  QTest::newRow("k as a mode without a parameter")
      << "b,,l,imnstk" << QStringList{set} << QStringList{"* op sets mode +k (hidden)"} << "sekritB";
  QTest::newRow("k left out") << "b,,l,imnst" << QStringList{set} << QStringList{"* op sets mode +k (hidden)"}
                              << "sekritB";
  QTest::newRow("no modes at all") << ",,," << QStringList{set} << QStringList{"* op sets mode +k (hidden)"}
                                   << "sekritB";
  // By the server's word -k would take nothing. Its parameter is still treated as the key and
  // hidden, and the remembered key is emptied.
  QTest::newRow("k with a parameter only when set, then unset")
      << "b,,kl,imnst" << QStringList{set, ":op!o@h MODE #chat -k sekritB"}
      << QStringList{"* op sets mode +k (hidden)", "* op sets mode -k (hidden)"} << "";
  // k takes sekritB. The server files l under modes without a parameter, so 10 is left over with
  // no mode to claim it, and it is hidden rather than shown.
  QTest::newRow("k left out, with another mode after it")
      << "b,,,l" << QStringList{":op!o@h MODE #chat +kl sekritB 10"}
      << QStringList{"* op sets mode +kl (hidden) (hidden)"} << "sekritB";
  // Each parameter finds its mode here: o takes cid, -k takes the key and v takes ann. Only the
  // middle one is hidden, so hiding the key does not blank its neighbours.
  QTest::newRow("k left out, unset among others")
      << "b,,l,imnst" << QStringList{set, ":op!o@h MODE #chat +o-k+v cid sekritB ann"}
      << QStringList{"* op sets mode +k (hidden)", "* op sets mode +o-k+v cid (hidden) ann"} << "";
}

void TestDispatch::keyIsHiddenWhateverTheServerSays() {
  QFETCH(QString, chanmodes);
  QFETCH(QStringList, modes);
  World w;
  Connected(w);
  w.Receive({":srv 353 Zibbet = #chat :Zibbet @op ann cid"});
  w.Table.slot(1)->log.clear();
  // Has to come after Connected() and before the mode lines, since a mode line is read by the
  // rules known at that moment.
  w.Receive({":srv 005 Zibbet CHANMODES=" + chanmodes + " :are supported"});
  w.Receive(modes);
  QTEST(w.Table.slot(1)->log.allLines(), "log");
  QTEST(w.Z.settings().joinKey("#chat"), "key");
  // "sekrit" is the stem of the key used in the rows, so a key cut short is caught as well. The
  // server pane and the shown log are both searched.
  QVERIFY2(!w.Ui.ServerText.contains("sekrit") && !w.Ui.LogText.contains("sekrit"), qPrintable(w.Ui.ServerText));
}

// All three lines go in at one time, so the new nick must hold by the very next line: the JOIN by
// Zed counts as ours and the message to Zed as private.
void TestDispatch::ownNickChangeIsFollowed() {
  World w;
  Connected(w);
  QSignalSpy changed(&w.Session, &IrcSession::nickChanged);
  w.Receive({":Zibbet!z@h NICK :Zed", ":Zed!z@h JOIN #two", ":bob!b@h PRIVMSG Zed :psst"});
  QCOMPARE(w.Session.nick(), QString("Zed"));
  QCOMPARE(changed.size(), 1);
  QCOMPARE(w.Ui.Caption, QString("irc.test (Zed)"));
  // #chat holds slot 1, so a JOIN recognised as ours gives #two slot 2.
  QCOMPARE(w.Table.find("#two"), 2);
  // To our new nick, it is ours.
  QCOMPARE(w.Ui.ServerText, QString());
  // A private message has a log of its own in a slot found by the sender's nick, and nothing of it
  // shows in the server pane.
  QCOMPARE(w.Table.slot(w.Table.findQuery("bob"))->log.allLines(), QStringList{"<bob> psst"});
}

// The second line differs from our nick only in its first letter's case. Our own nick is compared
// exactly, so zibbet is someone else.
void TestDispatch::otherNickChangeLeavesOurs() {
  World w;
  Connected(w);
  QSignalSpy changed(&w.Session, &IrcSession::nickChanged);
  w.Receive({":bob!b@h NICK :Zed", ":zibbet!z@h NICK :Other"});
  QCOMPARE(w.Session.nick(), QString("Zibbet"));
  QCOMPARE(changed.size(), 0);
  QCOMPARE(w.Ui.Caption, QString("irc.test (Zibbet)"));
}

// The server registers us under the nick it names in its welcome, which need
// not be the one we asked for first; our own lines are told by that one.
void TestDispatch::welcomeNamesOurNick_data() {
  // The slots column counts #chat from Connected() too, so 1 means that no JOIN in the row was
  // taken as ours.
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<int>("slots");
  const QString taken = ":srv 433 * Zibbet :Nickname already in use";
  // After the refusal we asked for Zibbet_, but the server welcomes Zibbot. Both JOINs by Zibbot
  // are then ours, which makes three slots with #chat.
  QTest::newRow("welcome after the nick was taken")
      << QStringList{taken, ":srv 001 Zibbot :Welcome to the net Zibbot!z@h", ":Zibbot!z@h JOIN :#two",
                     ":Zibbot!z@h JOIN :#three"}
      << "Zibbot" << 3;
  QTest::newRow("welcome with the nick we sent")
      << QStringList{":srv 001 Zibbet :Welcome", ":Zibbet!z@h JOIN #two"} << "Zibbet" << 2;
  QTest::newRow("a later numeric does not name us")
      << QStringList{":srv 001 Zibbot :Welcome", ":srv 002 Other :Your host is srv"} << "Zibbot" << 1;
  // The only parameter is the text itself. It must not be taken for a nick, so ours stays Zibbet.
  QTest::newRow("welcome whose text stands where the nick belongs")
      << QStringList{":srv 001 :Welcome to the net"} << "Zibbet" << 1;
  // Until a welcome comes, the session keeps Zibbet even though Zibbet_ was asked for. The JOIN by
  // Zibbot is a stranger's and opens no slot.
  QTest::newRow("without the welcome a taken nick stays ours")
      << QStringList{taken, ":Zibbot!z@h JOIN :#two"} << "Zibbet" << 1;
}

void TestDispatch::welcomeNamesOurNick() {
  QFETCH(QStringList, received);
  QFETCH(QString, nick);
  World w;
  Connected(w);
  QSignalSpy changed(&w.Session, &IrcSession::nickChanged);
  w.Receive(received);
  QCOMPARE(w.Session.nick(), nick);
  QTEST(w.Table.count(), "slots");
  // The window's title names us as the server does.
  QCOMPARE(w.Ui.Caption, "irc.test (" + nick + ")");
  // The signal is sent on a real change only: a welcome that names the nick we already have stays
  // quiet.
  QCOMPARE(changed.size(), nick == "Zibbet" ? 0 : 1);
}

void TestDispatch::kickOfUsEmptiesTheSlot() {
  World w;
  Connected(w);
  // The message after the kick checks that #chat no longer has a slot to log to; #two is joined
  // first so that the emptied slot is not the last one.
  w.Receive({":Zibbet!z@h JOIN #two", ":op!o@h KICK #chat Zibbet :out", ":bob!b@h PRIVMSG #chat :gone?"});
  // find() gives 0 for a channel without a slot, as slots are counted from 1.
  QCOMPARE(w.Table.find("#chat"), 0);
  QVERIFY(w.Table.slot(1)->log.allLines().isEmpty());
  QCOMPARE(w.Table.count(), 2);  // not the last slot: it stays counted, as after our PART
  QCOMPARE(w.Ui.Channels, (QStringList{"#chat", "#two"}));
  // Rejoining gives a new slot.
  w.Receive({":Zibbet!z@h JOIN #chat"});
  // Slot 1 stands empty but is not used again: with slots 1 and 2 counted, the new one is 3.
  QCOMPARE(w.Table.find("#chat"), 3);
}

// The second kick names zibbet in lower case. That is not our nick, so the slot must stay, just as
// after bob's kick.
void TestDispatch::kickOfAnotherKeepsTheSlot() {
  World w;
  Connected(w);
  w.Receive({":op!o@h KICK #chat bob :out", ":op!o@h KICK #chat zibbet :case matters"});
  QCOMPARE(w.Table.find("#chat"), 1);
  QCOMPARE(w.Table.count(), 1);
}

// Joining #two makes it the shown channel. The line for #chat goes into its own log but must not
// reach the pane.
void TestDispatch::channelLineReachesTheShownPane() {
  World w;
  Connected(w);
  w.Receive({":Zibbet!z@h JOIN #two", ":bob!b@h PRIVMSG #chat :to one", ":bob!b@h PRIVMSG #two :to two"});
  QCOMPARE(w.Ui.LogText, QString("<bob> to two\r\n"));
  QCOMPARE(w.Table.slot(1)->log.allLines(), QStringList{"<bob> to one"});
}

void TestDispatch::replyIsLoggedAfterTheMessageItAnswers() {
  World w;
  Connected(w);
  // find() must not give 0 here, and Connected() sees to that. The reference goes to the live
  // slot, so setting the flag takes effect for the next line received.
  Channel& chat = *w.Table.slot(w.Table.find("#chat"));
  chat.participating = true;
  // Every draw is 0: the roll wins and the walk starts at the only sentence
  // start, which the message itself just taught (and which is all it can
  // say, so it is said after a few walks for another).
  w.Receive({":bob!b@h PRIVMSG #chat :goats rule"});
  // The order is the point: the message is logged before our answer. The answer is the learned
  // sentence with a capital and a full stop added, and the log and the sent line carry the same
  // text.
  QCOMPARE(chat.log.allLines(), (QStringList{"<bob> goats rule", "<Zibbet> Goats rule."}));
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #chat :Goats rule.\r\n"});
}

// The same message is sent three times, with neither flag set, then with listening, then with
// participating as well. The records are not cleared in between, so one send at the end shows that
// only the third was answered.
void TestDispatch::privateChatIsLearnedAndAnsweredOnlyWhenTicked() {
  World w;
  Connected(w);
  // Every draw is 0: the roll would win wherever the bot may answer.
  w.Receive({":bob!b@h PRIVMSG Zibbet :goats rule"});
  // The first private message opens the query even with both flags off, so being logged does not
  // depend on being learned.
  const int q = w.Table.findQuery("bob");
  QVERIFY(q >= 1);
  const Channel& query = *w.Table.slot(q);
  QCOMPARE(query.chain.wordCount(), 0);
  QVERIFY(w.SendTexts().isEmpty());
  // Listen ticked in the panel, as the operator does: learned, not answered.
  w.Table.select(q - 1);
  w.Table.setListening(true);
  w.Receive({":bob!b@h PRIVMSG Zibbet :goats rule"});
  QVERIFY(query.chain.wordCount() > 0);
  QVERIFY(w.SendTexts().isEmpty());
  // Participate too: the answer goes to bob and shows in the query.
  w.Table.setParticipating(true);
  w.Receive({":bob!b@h PRIVMSG Zibbet :goats rule"});
  QCOMPARE(w.SendTexts().size(), 1);
  QVERIFY2(w.SendTexts().first().startsWith("PRIVMSG bob :"), qPrintable(w.SendTexts().first()));
  // "PRIVMSG bob :" is 13 characters long, so mid(13) leaves the text, and chopped(2) takes off
  // the closing \r\n.
  QVERIFY(query.log.allLines().contains("<Zibbet> " + w.SendTexts().first().mid(13).chopped(2)));
  // The channel's own chain learned none of it.
  QCOMPARE(w.Table.slot(w.Table.find("#chat"))->chain.wordCount(), 0);
}

// Registration goes on under the next alternative; what the server said
// still shows, our line about it follows.
void TestDispatch::refusedNickTriesTheNext_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("sends");
  QTest::addColumn<QStringList>("said");  // lines of ours in the server pane
  QTest::addColumn<QString>("nick");

  // Builds a 433 for a given nick. The nick is a parameter because our line in the pane repeats
  // the one the server refused.
  const auto taken = [](const QString& nick) { return ":srv 433 * " + nick + " :Nickname already in use"; };
  // The second try goes on from the first, Zibbet_ and then Zibbet__. The session's nick stays
  // Zibbet throughout, as no welcome has confirmed another.
  QTest::newRow("each refusal the next") << QStringList{taken("Zibbet"), taken("Zibbet_")}
                                         << QStringList{"NICK Zibbet_\r\n", "NICK Zibbet__\r\n"}
                                         << QStringList{"Nickname Zibbet is taken; trying Zibbet_.",
                                                        "Nickname Zibbet_ is taken; trying Zibbet__."}
                                         << "Zibbet";
  QTest::newRow("432 not allowed") << QStringList{":srv 432 * Zibbet :Erroneous nickname"}
                                   << QStringList{"NICK Zibbet_\r\n"}
                                   << QStringList{"Nickname Zibbet is not allowed; trying Zibbet_."} << "Zibbet";
  QTest::newRow("437 unavailable") << QStringList{":srv 437 * Zibbet :Nick/channel is temporarily unavailable"}
                                   << QStringList{"NICK Zibbet_\r\n"}
                                   << QStringList{"Nickname Zibbet is unavailable; trying Zibbet_."} << "Zibbet";
  QTest::newRow("welcome names the alternative")
      << QStringList{taken("Zibbet"), ":srv 001 Zibbet_ :Welcome"} << QStringList{"NICK Zibbet_\r\n"}
      << QStringList{"Nickname Zibbet is taken; trying Zibbet_."} << "Zibbet_";
  // Once registered we already have a nick, so a refusal of Other is only shown and nothing is
  // sent in its place.
  QTest::newRow("after the welcome a refusal tries nothing")
      << QStringList{":srv 001 Zibbet :Welcome", taken("Other")} << QStringList() << QStringList() << "Zibbet";
  // Seven refusals are two more than there are tries: the sixth brings the closing message and the
  // seventh adds nothing of ours.
  QStringList seven;
  for (int i = 0; i < 7; ++i) seven << taken("x");
  // The lines name x, the nick in the refusal, but the tries are built from the configured Zibbet
  // with the endings _, __, 1, 2 and 3.
  QTest::newRow("five tries, then one word and silence")
      << seven
      << QStringList{"NICK Zibbet_\r\n", "NICK Zibbet__\r\n", "NICK Zibbet1\r\n", "NICK Zibbet2\r\n",
                     "NICK Zibbet3\r\n"}
      << QStringList{"Nickname x is taken; trying Zibbet_.",
                     "Nickname x is taken; trying Zibbet__.",
                     "Nickname x is taken; trying Zibbet1.",
                     "Nickname x is taken; trying Zibbet2.",
                     "Nickname x is taken; trying Zibbet3.",
                     "No nickname could be registered; choose another one with /nick."}
      << "Zibbet";
}

// The pane mixes the server's lines with ours, so ours are picked out before comparing. The
// server's are then counted: one for each received line that is not a 001.
void TestDispatch::refusedNickTriesTheNext() {
  QFETCH(QStringList, received);
  QFETCH(QStringList, said);
  World w;
  Connected(w);
  w.Receive(received);
  QTEST(w.SendTexts(), "sends");
  QStringList ours;
  // The server's lines begin with the refused nick, as in "Zibbet: Nickname already in use", so
  // testing the start of the line keeps them out.
  for (const QString& line : w.Ui.ServerText.split("\r\n", Qt::SkipEmptyParts))
    if (line.startsWith("Nickname ") || line.startsWith("No nickname")) ours << line;
  QCOMPARE(ours, said);
  // The server's own error line still shows for every refusal.
  QCOMPARE(w.Ui.ServerText.count("Nickname already in use") + w.Ui.ServerText.count("Erroneous") +
               w.Ui.ServerText.count("temporarily unavailable"),
           received.size() - received.filter(" 001 ").size());
  QTEST(w.Session.nick(), "nick");
  // Running out of nicknames must not close the link, since the user can still choose one by hand.
  QVERIFY(w.Session.linkState() == LinkState::Connected);
}

// Registered as Zibbet_, we ask for Zibbet again when its holder lets go.
void TestDispatch::configuredNickIsTakenBack_data() {
  QTest::addColumn<QStringList>("received");
  QTest::addColumn<QStringList>("sends");
  // Asking once is expected: the whole list of sends is compared, so a second NICK would fail the
  // row.
  const QStringList back{"NICK Zibbet\r\n"};
  QTest::newRow("holder quits") << QStringList{":Zibbet!h@h QUIT :bye"} << back;
  // Our wanted nick is matched in any letter case here, unlike our current nick, which is compared
  // exactly.
  QTest::newRow("holder quits, nick in another case") << QStringList{":ZIBBET!h@h QUIT :bye"} << back;
  QTest::newRow("holder changes nick") << QStringList{":Zibbet!h@h NICK :Other"} << back;
  // The holder still has the nick under another spelling, so asking for it would only be refused.
  QTest::newRow("holder changes only its case") << QStringList{":Zibbet!h@h NICK :ZIBBET"} << QStringList();
  QTest::newRow("someone else quits") << QStringList{":bob!b@h QUIT :bye"} << QStringList();
  // With a limit of 4, Zibbet becomes Zibb. Both the nick we watch for and the one we ask for have
  // to be the cut one.
  QTest::newRow("NICKLEN cuts the nick we want")
      << QStringList{":srv 005 Zibbet_ CHANTYPES=# NICKLEN=4 :are supported", ":Zibb!h@h QUIT :bye"}
      << QStringList{"NICK Zibb\r\n"};
  // The first QUIT makes us ask and the NICK line confirms it. When another Zibbet leaves later,
  // we are no longer without our nick, so one send is all there is.
  QTest::newRow("once we hold it again, nothing more")
      << QStringList{":Zibbet!h@h QUIT :bye", ":Zibbet_!z@h NICK :Zibbet", ":Other!o@h NICK :Zibbet",
                     ":Zibbet!o@h QUIT :bye"}
      << back;
}

void TestDispatch::configuredNickIsTakenBack() {
  QFETCH(QStringList, received);
  World w;
  Connected(w);
  // The refusal and the welcome together leave us registered as Zibbet_. The NICK sent for that
  // try is then cleared, so that only attempts to get Zibbet back are compared.
  w.Receive({":srv 433 * Zibbet :Nickname already in use", ":srv 001 Zibbet_ :Welcome"});
  w.ClearRecords();
  w.Receive(received);
  QTEST(w.SendTexts(), "sends");
}

// A flood of queries gets five answers in thirty seconds, all queries
// together; the requests still show in the server pane.
void TestDispatch::queryAnswersKeepToTheirBudget() {
  World w;
  qint64 now = 1000;
  // The clock reads now through a reference, so the test moves time by adding to it instead of
  // waiting. The values are milliseconds.
  w.Session.setQueryClock([&now] { return now; });
  Connected(w);
  QStringList flood;
  // Eight requests by bob, numbered 0 to 7, and one by ann make nine. The numbers come back in the
  // replies and tell which requests were answered.
  for (int i = 0; i < 8; ++i) flood << ":bob!b@h PRIVMSG Zibbet :" + Ctcp + "PING " + QString::number(i) + Ctcp;
  flood << ":ann!a@h PRIVMSG Zibbet :" + Ctcp + "VERSION" + Ctcp;
  w.Receive(flood);
  QCOMPARE(w.SendTexts().size(), 5);
  // The first five are answered, PING 0 to PING 4. Later ones are dropped, not queued, and ann
  // gets nothing although she asked just once.
  QCOMPARE(w.SendTexts().last(), "NOTICE bob :" + Ctcp + "PING 4" + Ctcp + "\r\n");
  // Each request shows "CTCP" once in the pane, so all nine are there, including the four without
  // an answer.
  QCOMPARE(w.Ui.ServerText.count("CTCP"), 9);

  // The answers were given at 1000, so 30999 is one millisecond short of thirty seconds and the
  // budget is still used up.
  now += 29999;
  w.ClearRecords();
  w.Receive({":ann!a@h PRIVMSG Zibbet :" + Ctcp + "VERSION" + Ctcp});
  QVERIFY(w.SendTexts().isEmpty());
  // At 31000 exactly 30000 have passed and an answer is allowed again, so the limit itself already
  // counts as free.
  now += 1;
  w.Receive({":ann!a@h PRIVMSG Zibbet :" + Ctcp + "VERSION" + Ctcp});
  QCOMPARE(w.SendTexts().size(), 1);
}

// Runs on QCoreApplication, so no display is needed. The .moc file has to be included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
