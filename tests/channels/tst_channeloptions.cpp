// A channel's settings by name: values as text, refusals, the ignore masks,
// and the four the panel shows.
#include "channels/ChannelOptions.h"
#include "channels/ChannelTable.h"

#include <QSignalSpy>
#include <QtTest>

// Checks a channel's named settings at two levels: on a bare ChannelOptions, where set() takes
// text and get() gives it back, and through a ChannelTable, which adds the four panel settings and
// signals each accepted write. Table-driven cases split into a _data method that fills rows and a
// test of the same name that Qt Test runs once per row. The test bodies build their own options or
// table, so no case depends on what another one set. Refusals are checked as closely as successes:
// the old value has to survive and the reason is compared word for word.
class TestChannelOptions : public QObject {
  Q_OBJECT

 private slots:
  void defaults();
  void setAndGet_data();
  void setAndGet();
  void everyValueReadsBackAsItWasWritten();
  void ignoreList();
  void masks_data();
  void masks();
  void ignoresSender_data();
  void ignoresSender();
  void tableOptions();
  void changesAreAnnounced_data();
  void changesAreAnnounced();
};

// Builds the list in the order names() gives, so this pins that order as well as the default
// texts. A new option or a changed default fails here until the expected list follows.
void TestChannelOptions::defaults() {
  const ChannelOptions o;
  QStringList got;
  for (const QString& name : ChannelOptions::names()) got.append(name + "=" + o.get(name));
  QCOMPARE(got, (QStringList{"named=off", "named-percent=100", "ontopic=off", "filter-urls=on", "filter-commands=on",
                             "filter-ctcp=on", "ignore=", "cooldown=3", "per-sender=6", "log=on", "rejoin=off",
                             "style=pairs"}));
  // isNull() is stricter than isEmpty(): ignore reads as empty by default, so emptiness alone
  // could not tell a caller that the name is unknown.
  QVERIFY(o.get("nonsense").isNull());
}

// Each row is tried on fresh options, so in a refused row the after column holds the default:
// named-percent given 101 still reads 100, and cooldown given 3601 still reads 3. The why column
// is not used in accepted rows.
void TestChannelOptions::setAndGet_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("after");  // get(name) afterwards
  QTest::addColumn<QString>("why");

  QTest::newRow("switch on") << "named"
                             << "on" << true << "on"
                             << "";
  // Blanks around the word and its letter case do not matter, and what reads back is the plain
  // word on, not the text that was given.
  QTest::newRow("switch words of other clients") << "ontopic"
                                                 << " TRUE " << true << "on"
                                                 << "";
  QTest::newRow("switch off by zero") << "filter-urls"
                                      << "0" << true << "off"
                                      << "";
  // The body reads the option back under this same mixed-case name, so get() has to fold the name
  // just as set() does.
  QTest::newRow("name letter case ignored") << "Filter-CTCP"
                                            << "no" << true << "off"
                                            << "";
  QTest::newRow("switch refuses other words") << "named"
                                              << "maybe" << false << "off"
                                              << "takes on or off";
  QTest::newRow("switch refuses empty") << "filter-commands"
                                        << "" << false << "on"
                                        << "takes on or off";
  QTest::newRow("percent at the top") << "named-percent"
                                      << "100" << true << "100"
                                      << "";
  QTest::newRow("percent at zero") << "named-percent"
                                   << "0" << true << "0"
                                   << "";
  QTest::newRow("percent above 100") << "named-percent"
                                     << "101" << false << "100"
                                     << "takes a whole number from 0 to 100";
  QTest::newRow("negative percent") << "named-percent"
                                    << "-1" << false << "100"
                                    << "takes a whole number from 0 to 100";
  QTest::newRow("cooldown off") << "cooldown"
                                << "0" << true << "0"
                                << "";
  QTest::newRow("cooldown an hour") << "cooldown"
                                    << "3600" << true << "3600"
                                    << "";
  QTest::newRow("cooldown beyond an hour") << "cooldown"
                                           << "3601" << false << "3"
                                           << "takes a whole number from 0 to 3600";
  // Numbers must parse as a whole: 2.5 is refused, not cut to 2, and 5s in the next row is not
  // read as 5.
  QTest::newRow("cooldown with a fraction") << "cooldown"
                                            << "2.5" << false << "3"
                                            << "takes a whole number from 0 to 3600";
  QTest::newRow("cooldown with a unit") << "cooldown"
                                        << "5s" << false << "3"
                                        << "takes a whole number from 0 to 3600";
  QTest::newRow("per-sender off") << "per-sender"
                                  << "0" << true << "0"
                                  << "";
  // This number does not fit in 32 bits. It has to be refused as out of range and must not wrap
  // round to something between 0 and 100.
  QTest::newRow("per-sender huge") << "per-sender"
                                   << "99999999999" << false << "6"
                                   << "takes a whole number from 0 to 100";
  QTest::newRow("style classic") << "style"
                                 << " Classic " << true << "classic"
                                 << "";
  QTest::newRow("style pairs") << "style"
                               << "pairs" << true << "pairs"
                               << "";
  QTest::newRow("style refuses other walks") << "style"
                                             << "triples" << false << "pairs"
                                             << "takes classic or pairs";
  QTest::newRow("unknown name") << "volume"
                                << "11" << false << ""
                                << "no option is called volume";
}

void TestChannelOptions::setAndGet() {
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(bool, accepted);
  QFETCH(QString, after);
  QFETCH(QString, why);
  ChannelOptions o;
  // A marker that no refusal uses. It shows that set() leaves the caller's string alone on
  // success, so callers must go by the returned bool and not by the string being empty.
  QString reason = "untouched";
  QCOMPARE(o.set(name, value, &reason), accepted);
  // QString compares null and empty as equal, so this line cannot tell them apart for the unknown
  // name; defaults() checks for null.
  QCOMPARE(o.get(name), name == "volume" ? QString() : after);
  QCOMPARE(reason, accepted ? QStringLiteral("untouched") : why);
  // Passes no place for a reason, so the refusal must cope with a null pointer. The text is no
  // switch word, number or style, which makes every row's option refuse it; ignore is let off
  // because it would take the text as a list of two masks.
  QVERIFY(!o.set(name, "refused value?", nullptr) || name == "ignore");
}

// The settings keep every value as the text get() gives; reading that text
// back must give the same options.
void TestChannelOptions::everyValueReadsBackAsItWasWritten() {
  ChannelOptions o;
  // Every value set here differs from its default, so an option that the copy failed to take would
  // show up below. The log, rejoin and style options are left alone, so for those just the default
  // makes the round trip.
  QVERIFY(o.set("named", "on"));
  QVERIFY(o.set("named-percent", "42"));
  QVERIFY(o.set("ontopic", "on"));
  QVERIFY(o.set("filter-urls", "off"));
  QVERIFY(o.set("filter-commands", "off"));
  QVERIFY(o.set("filter-ctcp", "off"));
  QVERIFY(o.set("ignore", "+bob"));
  QVERIFY(o.set("ignore", "+*!*@bots.example.net"));
  QVERIFY(o.set("cooldown", "0"));
  QVERIFY(o.set("per-sender", "100"));
  ChannelOptions copy;
  for (const QString& name : ChannelOptions::names()) QVERIFY2(copy.set(name, o.get(name)), qPrintable(name));
  for (const QString& name : ChannelOptions::names()) QCOMPARE(copy.get(name), o.get(name));
  // The list is written as masks with blanks between them and read back as a plain list. Masks
  // that are already complete must come through unchanged, without a second !*@* at the end.
  QCOMPARE(copy.ignore, (QStringList{"bob!*@*", "*!*@bots.example.net"}));
}

void TestChannelOptions::ignoreList() {
  ChannelOptions o;
  QString why;
  QVERIFY(o.set("ignore", "+Bot!*@*"));
  QVERIFY(o.set("ignore", "+bot!*@*"));  // the same mask, letter case aside
  QVERIFY(o.set("ignore", "+*!~x@host"));
  QVERIFY(o.set("ignore", "+spam@example.com"));
  // Three masks from four additions: the repeated one changed nothing, and the spelling that came
  // first, Bot, is the one kept.
  QCOMPARE(o.get("ignore"), QStringLiteral("Bot!*@* *!~x@host *!spam@example.com"));
  // A mask to remove is completed and compared without letter case too, so -BOT becomes BOT!*@*
  // and finds Bot!*@*.
  QVERIFY(o.set("ignore", "-BOT"));
  QCOMPARE(o.ignore, (QStringList{"*!~x@host", "*!spam@example.com"}));
  QVERIFY(!o.set("ignore", "-nobody", &why));
  // The refusal names the completed mask, not the word that was typed.
  QCOMPARE(why, QStringLiteral("nobody!*@* is not on the ignore list"));
  QVERIFY(!o.set("ignore", "+", &why));
  QCOMPARE(why, QStringLiteral("takes +MASK or -MASK, a mask without blanks"));
  // A blank separates masks in the stored text, so a mask holding one would read back as two.
  QVERIFY(!o.set("ignore", "+a b", &why));
  QCOMPARE(o.ignore.size(), 2);
  // A plain list replaces it; an empty one empties it.
  QVERIFY(o.set("ignore", "one two one"));
  // A repeated mask in a plain list is kept once, at its first place.
  QCOMPARE(o.ignore, (QStringList{"one!*@*", "two!*@*"}));
  // Empty text has to be accepted here, unlike for a switch, because it is how an empty list is
  // written.
  QVERIFY(o.set("ignore", ""));
  QVERIFY(o.ignore.isEmpty());
}

// A star stands for any run of characters, even none, and a question mark for exactly one. The
// mask has to cover the whole text, so text left over at the end is a mismatch.
void TestChannelOptions::masks_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("matches");

  QTest::newRow("exact") << "bob!u@h"
                         << "bob!u@h" << true;
  QTest::newRow("letter case ignored") << "BOB!U@H.Example"
                                       << "bob!u@h.example" << true;
  QTest::newRow("star for everything") << "*"
                                       << "anything!at@all" << true;
  QTest::newRow("star matches empty") << "bob!*@h"
                                      << "bob!@h" << true;
  QTest::newRow("star in the middle") << "*!*@*.example.net"
                                      << "x!y@a.b.example.net" << true;
  // The dot before example is an ordinary character that must be present, so a mask for the hosts
  // below a domain leaves out the domain itself.
  QTest::newRow("star needs the suffix") << "*!*@*.example.net"
                                         << "x!y@example.net" << false;
  QTest::newRow("question mark is one character") << "b?b!*@*"
                                                  << "bob!u@h" << true;
  QTest::newRow("question mark is not zero characters") << "bo?b!*@*"
                                                        << "bob!u@h" << false;
  // The text reads x, ab, y, ab, ab. If the second star takes just the y, the last ab is left
  // over; the matcher has to come back and let that star take yab.
  QTest::newRow("backtracking over repeats") << "*ab*ab"
                                             << "xabyabab" << true;
  QTest::newRow("backtracking that fails") << "*ab*abc"
                                           << "xabyabab" << false;
  QTest::newRow("prefix is not enough") << "bob"
                                        << "bobby" << false;
  QTest::newRow("trailing text unmatched") << "bob!u@h"
                                           << "bob!u@hx" << false;
  // The single a cannot serve as both the start and the end of the mask; two are needed, as the
  // next row shows.
  QTest::newRow("ends overlap in a short text") << "a*a"
                                                << "a" << false;
  QTest::newRow("ends meet exactly") << "a*a"
                                     << "aa" << true;
  QTest::newRow("question marks only") << "???"
                                       << "abc" << true;
  QTest::newRow("empty mask matches only empty") << ""
                                                 << "" << true;
  QTest::newRow("empty mask against text") << ""
                                           << "a" << false;
  QTest::newRow("letters beyond ascii") << "JÖRG!*@*"
                                        << "jörg!u@h" << true;
}

void TestChannelOptions::masks() {
  QFETCH(QString, mask);
  QFETCH(QString, text);
  QFETCH(bool, matches);
  QCOMPARE(maskMatches(mask, text), matches);
}

void TestChannelOptions::ignoresSender_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<bool>("ignored");  // Bob!~bob@bots.example.net

  // Completed to bob!*@*, which matches Bob whatever the user and host. The nick must match in
  // full, so bobby in the next row does not.
  QTest::newRow("bare nick") << "bob" << true;
  QTest::newRow("bare nick of another") << "bobby" << false;
  QTest::newRow("user and host") << "~bob@bots.example.net" << true;
  QTest::newRow("host glob") << "*!*@*.example.net" << true;
  QTest::newRow("other host") << "*!*@*.example.org" << false;
  // With a user but no host, the mask is taken to mean that user on any host.
  QTest::newRow("nick and user without host") << "bob!~bob" << true;
  QTest::newRow("full mask, other user") << "bob!alice@*" << false;
}

void TestChannelOptions::ignoresSender() {
  QFETCH(QString, mask);
  QFETCH(bool, ignored);
  ChannelOptions o;
  // Goes through set() so that the mask is completed just as one given by the operator would be.
  QVERIFY(o.set("ignore", "+" + mask));
  QCOMPARE(o.ignores("Bob", "~bob", "bots.example.net"), ignored);
  QVERIFY(!ChannelOptions().ignores("Bob", "~bob", "bots.example.net"));
}

// Slots are numbered from 1 in the order they are made, while select() and the panel's AI
// selection count list entries from 0. Here #one is slot 1, #two is slot 2 and the loaded chain
// comes after them.
void TestChannelOptions::tableOptions() {
  ChannelTable table;
  for (const QString name : {"#one", "#two"}) {
    table.ownJoin(name);
  }
  // The list entry reads #two (file) but the slot's name is #two, so two slots now share one name
  // and the AI lookup has to choose between them.
  const int file = table.createSlot("#two (file)");
  table.slot(file)->name = "#two";
  table.select(0);
  QSignalSpy shown(&table, &ChannelTable::shown);
  QCOMPARE(ChannelTable::optionNames().mid(0, 4), (QStringList{"listen", "participate", "percent", "ai"}));
  QCOMPARE(table.option(1, "listen"), QStringLiteral("on"));
  QCOMPARE(table.option(1, "participate"), QStringLiteral("off"));
  QCOMPARE(table.option(1, "percent"), QStringLiteral("100"));
  // Until another is chosen, a channel answers from its own chain.
  QCOMPARE(table.option(1, "ai"), QStringLiteral("#one"));
  QCOMPARE(table.option(1, "cooldown"), QStringLiteral("3"));
  QVERIFY(table.option(9, "listen").isNull());

  QString why;
  QVERIFY(table.setOption(1, "participate", "on"));
  QVERIFY(table.setOption(1, "percent", "7"));
  // Both the option name and the channel name are matched without letter case. Of the two slots
  // named #two, the joined channel wins over the loaded chain.
  QVERIFY(table.setOption(1, "AI", "#TWO"));
  QCOMPARE(table.aiSlot(*table.slot(1)), 2);
  // The loaded chain goes by its list entry.
  QVERIFY(table.setOption(1, "ai", "#two (file)"));
  QCOMPARE(table.aiSlot(*table.slot(1)), file);
  QCOMPARE(table.option(1, "ai"), QStringLiteral("#two (file)"));
  // The current slot's panel follows, another slot's does not.
  QCOMPARE(table.panel().participating, true);
  QCOMPARE(table.panel().percentText, QStringLiteral(" 7"));
  QCOMPARE(table.panel().aiSelection, file - 1);
  // Counted just before the write, so refreshes caused by the earlier writes to slot 1 do not blur
  // the comparison.
  const int shownBefore = int(shown.count());
  QVERIFY(table.setOption(2, "listen", "off"));
  QCOMPARE(shown.count(), shownBefore);
  QCOMPARE(table.slot(2)->listening, false);

  QVERIFY(!table.setOption(1, "percent", "101", &why));
  QCOMPARE(why, QStringLiteral("takes a whole number from 0 to 100"));
  QVERIFY(!table.setOption(1, "ai", "#nowhere", &why));
  QCOMPARE(why, QStringLiteral("no channel or chain is called #nowhere"));
  QVERIFY(!table.setOption(1, "listen", "sometimes", &why));
  QCOMPARE(why, QStringLiteral("takes on or off"));
  QVERIFY(!table.setOption(9, "listen", "on", &why));
  QCOMPARE(why, QStringLiteral("no such channel"));
  // The refused writes to slot 1 above left its percentage at the 7 set earlier.
  QCOMPARE(table.slot(1)->percent, 7);
  // A percentage typed in the box beyond 0 to 100 reads as the one it
  // answers like, which /set takes back.
  for (const auto& [typed, shown] : std::vector<std::pair<QString, QString>>{{"500", "100"}, {"-40", "0"}}) {
    // Works on the selected slot, which is slot 1. The box is lenient where setOption() is strict:
    // 500 typed here reads as 100, while 101 given by name was refused above.
    table.applyPercent(typed);
    QCOMPARE(table.option(1, "percent"), shown);
    QVERIFY(table.setOption(1, "percent", shown));
  }
  // A name outside the four panel settings is handed on to the slot's own ChannelOptions.
  QVERIFY(table.setOption(1, "named", "on"));
  QCOMPARE(table.slot(1)->options.named, true);
  // An emptied slot's entry is no AI to choose.
  table.ownPart(2);
  // Earlier the same word chose slot 2. With that slot emptied by the part, the loaded chain is
  // the one left under this name.
  QVERIFY(table.setOption(1, "ai", "#two"));
  QCOMPARE(table.aiSlot(*table.slot(1)), file);
}

// Windows that show a slot's settings follow them by this signal: once for
// every write that went through, never for a refusal.
void TestChannelOptions::changesAreAnnounced_data() {
  QTest::addColumn<int>("slot");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("accepted");

  // The capital is deliberate: the body expects the signal to carry the name in lower case.
  QTest::newRow("panel setting of the shown slot") << 1 << "Percent"
                                                   << "7" << true;
  QTest::newRow("panel setting of another slot") << 2 << "listen"
                                                 << "off" << true;
  QTest::newRow("ai") << 1 << "ai"
                      << "#two" << true;
  QTest::newRow("channel option") << 2 << "cooldown"
                                  << "0" << true;
  QTest::newRow("ignore mask") << 1 << "ignore"
                               << "+bob" << true;
  QTest::newRow("refused number") << 1 << "per-sender"
                                  << "101" << false;
  QTest::newRow("refused switch") << 1 << "listen"
                                  << "maybe" << false;
  // Removing a mask that is not on the list counts as a refusal, so it must stay silent.
  QTest::newRow("refused mask") << 2 << "ignore"
                                << "-nobody" << false;
  QTest::newRow("no such option") << 1 << "loudness"
                                  << "3" << false;
  QTest::newRow("no such slot") << 7 << "listen"
                                << "on" << false;
}

void TestChannelOptions::changesAreAnnounced() {
  QFETCH(int, slot);
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(bool, accepted);
  ChannelTable table;
  table.ownJoin("#one");
  table.ownJoin("#two");
  table.select(0);
  // Attached after the joins and the selection, so that the count covers the single write below.
  QSignalSpy changed(&table, &ChannelTable::optionChanged);
  QCOMPARE(table.setOption(slot, name, value), accepted);
  QCOMPARE(changed.size(), accepted ? 1 : 0);
  if (accepted) {
    QCOMPARE(changed[0][0].toInt(), slot);
    // Listeners can compare the name with fixed lower-case words, however the operator typed it.
    QCOMPARE(changed[0][1].toString(), name.toLower());
  }
}

QTEST_GUILESS_MAIN(TestChannelOptions)
#include "tst_channeloptions.moc"
