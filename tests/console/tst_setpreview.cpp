// /set, a channel's settings by name, and /preview, a reply the operator
// sees before it goes out.
#include "ai/Learn.h"
#include "support/Fakes.h"
#include "support/ListeningSlot.h"

#include <QtTest>

namespace {

// #c is current and #d is another channel; both have chains of their own.
void SetUp(World& w) {
  w.Session.setNick("Zib");
  // #d is made first and becomes slot 1, #c slot 2. The select(1) below counts from 0 and so shows
  // #c.
  for (const QString name : {"#d", "#c"}) {
    const int slot = NewListeningSlot(w, name, name);
    // With one sentence in each chain there is a single reply to expect, so the tests can compare
    // exact text.
    learnText(w.Table.slot(slot)->chain, name == "#c" ? u"goats rule. " : u"cheese melts. ");
  }
  w.Table.select(1);
  w.Tcp.CurrentState = Connection::StateConnected;
  w.ClearRecords();
}

// What the bot finds on other networks: Far's #wool ("wool grows."), and
// this network by its own name, Home.
struct OtherNetworks {
  // The object has to stay alive and in place for as long as the bot may look up chains, because
  // the source installed here keeps hold of it and of w, and hands out a pointer to Wool.
  explicit OtherNetworks(World& w) {
    learnText(Wool.chain, u"wool grows. ");
    w.Z.bot().setChainSource([this, &w](const QString& net, const QString& entry) -> const Channel* {
      // Network and channel match in any letter case. A null pointer is the answer both for an
      // unknown network and for a channel the network does not have.
      if (net.compare("Far", Qt::CaseInsensitive) == 0)
        return entry.compare("#wool", Qt::CaseInsensitive) == 0 ? &Wool : nullptr;
      // Home leads back to the table of this same World, so home/#D and #d are one channel.
      if (net.compare("Home", Qt::CaseInsensitive) == 0) return w.Table.slot(w.Table.entrySlot(entry));
      return nullptr;
    });
  }
  Channel Wool;
};

// Builds the text as the server pane holds it, with a CR LF after each line, the last included.
QString Lines(const QStringList& lines) {
  QString out;
  for (const QString& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace

class TestSetPreview : public QObject {
  Q_OBJECT

 private slots:
  void set_data();
  void set();
  void setListsEverything();
  void setWithoutAChannel();
  void preview();
};

void TestSetPreview::set_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("server");
  QTest::addColumn<QString>("channel");  // whose setting is checked afterwards
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");

  QTest::newRow("switch on") << "/set named on" << QStringList{"#c named on"} << "#c"
                             << "named"
                             << "on";
  QTest::newRow("named channel") << "/set #d cooldown 10" << QStringList{"#d cooldown 10"} << "#d"
                                 << "cooldown"
                                 << "10";
  QTest::newRow("channel and name in any letter case")
      << "/SET #D Per-Sender 2" << QStringList{"#d per-sender 2"} << "#d"
      << "per-sender"
      << "2";
  QTest::newRow("name alone shows it") << "/set named-percent" << QStringList{"#c named-percent 100"} << "#c"
                                       << "named-percent"
                                       << "100";
  // A refused value must leave the setting as it was: named stays off here, and cooldown stays 3
  // in the next row.
  QTest::newRow("refused value says why")
      << "/set named maybe" << QStringList{"#c named not set: takes on or off."} << "#c"
      << "named"
      << "off";
  QTest::newRow("refused number says why")
      << "/set cooldown 9999" << QStringList{"#c cooldown not set: takes a whole number from 0 to 3600."} << "#c"
      << "cooldown"
      << "3";
  // The names stand in the order in which /set lists them, 16 in all. A new setting changes this
  // text as well as the list and the count in setListsEverything.
  QTest::newRow("unknown name")
      << "/set volume 11"
      << QStringList{"No setting is called volume; there are listen, participate, percent, ai, named, named-percent, "
                     "ontopic, filter-urls, filter-commands, filter-ctcp, ignore, cooldown, per-sender, log, rejoin, "
                     "style."}
      << "#c" << "named" << "off";
  // The command must not fall back to the current channel, so it is #c that is checked for a
  // change.
  QTest::newRow("unknown channel") << "/set #nowhere named on" << QStringList{"#nowhere: no such channel."} << "#c"
                                   << "named"
                                   << "off";
  // The + adds and the - removes. A bare nick is widened to nick!*@*, and that is the form kept
  // and shown.
  QTest::newRow("ignore a nick") << "/set ignore +bob" << QStringList{"#c ignore bob!*@*"} << "#c"
                                 << "ignore"
                                 << "bob!*@*";
  QTest::newRow("unignore someone not ignored")
      << "/set ignore -bob" << QStringList{"#c ignore not set: bob!*@* is not on the ignore list."} << "#c"
      << "ignore"
      << "";
  // The (none) is for display; the option itself reads back as an empty string.
  QTest::newRow("empty ignore list") << "/set ignore" << QStringList{"#c ignore (none)"} << "#c"
                                     << "ignore"
                                     << "";
  QTest::newRow("percent") << "/set percent 42" << QStringList{"#c percent 42"} << "#c"
                           << "percent"
                           << "42";
  QTest::newRow("ai by channel name") << "/set ai #d" << QStringList{"#c ai #d"} << "#c"
                                      << "ai"
                                      << "#d";
  // The entry is kept as typed, although the channel it was found under is spelt #wool.
  QTest::newRow("ai of another network") << "/set ai Far/#WOOL" << QStringList{"#c ai Far/#WOOL"} << "#c"
                                         << "ai"
                                         << "Far/#WOOL";
  // The name of this network is dropped and the channel's own spelling used, so home/#D is stored
  // as plain #d.
  QTest::newRow("ai of this network by its name") << "/set ai home/#D" << QStringList{"#c ai #d"} << "#c"
                                                  << "ai"
                                                  << "#d";
  // After a refusal #c still answers from its own chain, which is why the value expected is #c.
  QTest::newRow("ai of another network that has no such channel")
      << "/set ai Far/#none" << QStringList{"#c ai not set: no channel or chain is called Far/#none."} << "#c"
      << "ai"
      << "#c";
  QTest::newRow("ai of a network there is none of")
      << "/set ai Nowhere/#wool" << QStringList{"#c ai not set: no channel or chain is called Nowhere/#wool."} << "#c"
      << "ai"
      << "#c";
  QTest::newRow("listen off") << "/set #d listen off" << QStringList{"#d listen off"} << "#d"
                              << "listen"
                              << "off";
}

void TestSetPreview::set() {
  QFETCH(QString, line);
  QFETCH(QStringList, server);
  QFETCH(QString, channel);
  QFETCH(QString, name);
  QFETCH(QString, value);
  World w;
  SetUp(w);
  // Has to be in place before the line is entered, as the rows with Far, Home and Nowhere depend
  // on its lookups.
  OtherNetworks others(w);
  w.Z.console().enter(line);
  QCOMPARE(w.Ui.ServerText, Lines(server));
  // Reads the stored option as well, since the answer in the pane alone would not prove that the
  // setting changed.
  QCOMPARE(w.Table.option(w.Table.find(channel), name), value);
  QVERIFY(w.Tcp.Sends.isEmpty());
  // The panel shows the current channel's new values.
  if (name == "percent") QCOMPARE(w.Ui.PercentText, QStringLiteral(" 42"));
}

void TestSetPreview::setListsEverything() {
  World w;
  SetUp(w);
  w.Z.console().enter("/set #d");
  QCOMPARE(w.Ui.ServerText, Lines({"#d listen on", "#d participate off", "#d percent 100", "#d ai #d", "#d named off",
                                   "#d named-percent 100", "#d ontopic off", "#d filter-urls on",
                                   "#d filter-commands on", "#d filter-ctcp on", "#d ignore (none)", "#d cooldown 3",
                                   "#d per-sender 6", "#d log on", "#d rejoin off", "#d style pairs"}));
  w.ClearRecords();
  w.Z.console().enter("/set");
  QVERIFY(w.Ui.ServerText.startsWith("#c listen on\r\n"));
  // One line for each of the 16 settings; the bare command lists the current channel as /set #d
  // lists the named one.
  QCOMPARE(w.Ui.ServerText.count("\r\n"), 16);
}

void TestSetPreview::setWithoutAChannel() {
  World w;
  // Connected, so that the missing channel is the one ground for refusing.
  w.Tcp.CurrentState = Connection::StateConnected;
  w.Z.console().enter("/set named on");
  QCOMPARE(w.Ui.ServerText, Console::notInChannelText() + "\r\n");
}

// One World runs through the whole test, because later steps build on the preview that earlier
// ones left. ClearRecords between the steps empties the server text and the sends but leaves the
// preview alone.
void TestSetPreview::preview() {
  World w;
  SetUp(w);
  Console& console = w.Z.console();
  console.enter("/preview send");
  QCOMPARE(w.Ui.ServerText, QStringLiteral("No preview to send; /preview makes one.\r\n"));
  w.ClearRecords();

  // The current channel's AI, from a word.
  console.enter("/preview goats");
  const QString hint = "  (/preview send to say it here, /preview drop to discard it)\r\n";
  // The chain learned "goats rule." in lower case; the reply is shown with a capital.
  QCOMPARE(w.Ui.ServerText, "Preview: Goats rule." + hint);
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(w.Z.bot().preview(), QStringLiteral("Goats rule."));
  w.ClearRecords();

  // A word the chain does not know keeps the preview there was.
  console.enter("/preview nothing");
  QCOMPARE(w.Ui.ServerText, QStringLiteral("Sorry, word not in AI database.\r\n"));
  QCOMPARE(w.Z.bot().preview(), QStringLiteral("Goats rule."));
  w.ClearRecords();

  console.enter("/preview send");
  // Sending says the kept text in the current channel and logs it under our nick, just as a typed
  // line would be.
  QCOMPARE(w.SendTexts(), QStringList{"PRIVMSG #c :Goats rule.\r\n"});
  QCOMPARE(w.Table.slot(2)->log.allLines(), QStringList{"<Zib> Goats rule."});
  QCOMPARE(w.Ui.ServerText, QString());
  w.ClearRecords();

  // Another channel's chain, sent from here.
  console.enter("/preview #D cheese");
  QCOMPARE(w.Ui.ServerText, "Preview: Cheese melts." + hint);
  w.ClearRecords();
  console.enter("/preview drop");
  QCOMPARE(w.Ui.ServerText, QStringLiteral("Preview dropped.\r\n"));
  w.ClearRecords();
  console.enter("/preview drop");
  QCOMPARE(w.Ui.ServerText, QStringLiteral("No preview to drop.\r\n"));
  // The records were cleared after the earlier send, so an empty list shows that a dropped preview
  // cannot go out.
  console.enter("/preview send");
  QVERIFY(w.Tcp.Sends.isEmpty());

  // A random start word when none is given.
  w.ClearRecords();
  console.enter("/preview");
  // The chain holds one sentence, so the expected text is the same whichever start word is drawn.
  QCOMPARE(w.Ui.ServerText, "Preview: Goats rule." + hint);

  // Another network's chain, named or answering here.
  OtherNetworks others(w);
  w.ClearRecords();
  // The first argument names the chain and the second the start word. The ai setting of #c is not
  // touched by this.
  console.enter("/preview far/#wool wool");
  QCOMPARE(w.Ui.ServerText, "Preview: Wool grows." + hint);
  // From here #c answers from Far's chain, so the previews below need not name it.
  console.enter("/set ai Far/#wool");
  // The answer to /set lands in the same pane and would stand in front of the preview.
  w.ClearRecords();
  console.enter("/preview wool");
  QCOMPARE(w.Ui.ServerText, "Preview: Wool grows." + hint);
  w.ClearRecords();
  console.enter("/preview");
  QCOMPARE(w.Ui.ServerText, "Preview: Wool grows." + hint);
}

QTEST_GUILESS_MAIN(TestSetPreview)
#include "tst_setpreview.moc"
