/*
 * Checks two things about NickFallback: which nicks next() offers, one per call, in place of the
 * wanted one, and when a quit or rename by someone else is a reason to take the wanted nick back.
 * Alternatives from the caller come first, and nicks made from the wanted one with a suffix fill
 * the list to five, within the length given to setNickLen(). The candidate tests read the list
 * through Drain(), which uses it up; the reclaim tests ask a fresh object one yes-or-no question
 * per row.
 */
#include "irc/NickFallback.h"

#include <QTest>

// Every nick next() gives, until it gives nothing.
static QStringList Drain(NickFallback& f) {
  QStringList out;
  while (const auto nick = f.next()) {
    out.append(*nick);
    // Leaving with 51 nicks makes the caller's comparison fail, where the loop would otherwise
    // hang the test.
    if (out.size() > 50) break;  // a fault: next() never ends
  }
  return out;
}

class TestNickFallback : public QObject {
  Q_OBJECT

 private slots:
  void candidates_data();
  void candidates();
  void restartGivesTheSameNicksAgain();
  void reclaimOnQuit_data();
  void reclaimOnQuit();
  void reclaimOnNick_data();
  void reclaimOnNick();
};

void TestNickFallback::candidates_data() {
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QStringList>("alternatives");
  QTest::addColumn<int>("nickLen");
  QTest::addColumn<QStringList>("expected");
  // Without alternatives come one and two underscores, then numbers from 1, five nicks in all.
  QTest::newRow("defaults") << "zib" << QStringList() << 0 << QStringList{"zib_", "zib__", "zib1", "zib2", "zib3"};
  // Two alternatives leave room for three made-up nicks, so zib2 and zib3 fall out.
  QTest::newRow("alternatives first, defaults fill up")
      << "zib" << QStringList{"zibbot", "zibby"} << 0 << QStringList{"zibbot", "zibby", "zib_", "zib__", "zib1"};
  QTest::newRow("no more than five") << "zib" << QStringList{"a", "b", "c", "d", "e", "f", "g"} << 0
                                     << QStringList{"a", "b", "c", "d", "e"};
  // The nick itself, repeats and case variants (with [ and { the same
  // letter) would be refused again at once.
  QTest::newRow("repeats dropped") << "Zib[1]" << QStringList{"zib{1}", "", "Other", "OTHER", "zib[1]_"} << 0
                                   << QStringList{"Other", "zib[1]_", "Zib[1]__", "Zib[1]1", "Zib[1]2"};
  QTest::newRow("short enough for the limit")
      << "zib" << QStringList() << 9 << QStringList{"zib_", "zib__", "zib1", "zib2", "zib3"};
  // The suffix replaces the nick's end: cutting nick_ to nine letters would
  // give the nick itself.
  QTest::newRow("suffix replaces the end")
      << "zibbetbot" << QStringList() << 9
      << QStringList{"zibbetbo_", "zibbetb__", "zibbetbo1", "zibbetbo2", "zibbetbo3"};
  // The nick is cut so that it fills nine letters together with its suffix: eight and one for
  // zibbetbo_, seven and two for zibbetb__.
  QTest::newRow("configured nick longer than the limit")
      << "zibbetbotlong" << QStringList() << 9
      << QStringList{"zibbetbo_", "zibbetb__", "zibbetbo1", "zibbetbo2", "zibbetbo3"};
  // At six letters the first two alternatives both become zibbet and the second is dropped, so
  // repeats have to be looked for after the cut.
  QTest::newRow("alternatives cut, then the same as another")
      << "zib" << QStringList{"zibbetbot1", "zibbetbot2", "zibby"} << 6
      << QStringList{"zibbet", "zibby", "zib_", "zib__", "zib1"};
  // Two underscores would leave no letter of the nick, so that suffix is passed over and the
  // numbers run on to 4 to make up five.
  QTest::newRow("limit of two letters") << "zib" << QStringList() << 2 << QStringList{"z_", "z1", "z2", "z3", "z4"};
  // No suffix fits beside a letter of the nick, so the first call of next() already gives nothing.
  QTest::newRow("limit of one letter leaves nothing") << "zib" << QStringList() << 1 << QStringList();
  QTest::newRow("limit forgotten") << "zibbetbot" << QStringList() << -1
                                   << QStringList{"zibbetbot_", "zibbetbot__", "zibbetbot1", "zibbetbot2",
                                                  "zibbetbot3"};
}

void TestNickFallback::candidates() {
  QFETCH(QString, nick);
  QFETCH(QStringList, alternatives);
  QFETCH(int, nickLen);
  QFETCH(QStringList, expected);
  NickFallback f(nick, alternatives);
  f.setNickLen(9);
  // The row's limit must replace the 9 set just before. With -1 it is lifted: had the 9 stayed,
  // zibbetbot would give zibbetbo_ first and not zibbetbot_.
  f.setNickLen(nickLen);
  const QStringList got = Drain(f);
  QCOMPARE(got, expected);
  // tries() counts the nicks given, not the last call that came back empty.
  QCOMPARE(f.tries(), int(expected.size()));
  QVERIFY(!f.next());
}

void TestNickFallback::restartGivesTheSameNicksAgain() {
  NickFallback f("zib");
  QCOMPARE(f.next(), std::optional<QString>("zib_"));
  QCOMPARE(f.next(), std::optional<QString>("zib__"));
  // Called after two of the five nicks, so the list below must begin with those two again and not
  // go on at zib1.
  f.restart();
  QCOMPARE(f.tries(), 0);
  QCOMPARE(Drain(f), (QStringList{"zib_", "zib__", "zib1", "zib2", "zib3"}));
}

void TestNickFallback::reclaimOnQuit_data() {
  QTest::addColumn<QString>("current");
  QTest::addColumn<QString>("quitter");
  QTest::addColumn<bool>("reclaim");
  QTest::newRow("holder quits") << "zib_"
                                << "zib" << true;
  QTest::newRow("holder in other case quits") << "zib_"
                                              << "ZIB" << true;
  QTest::newRow("someone else quits") << "zib_"
                                      << "zab" << false;
  QTest::newRow("we already have it") << "zib"
                                      << "zib" << false;
  // Holding the nick in other case counts as holding it, so there is nothing to take back.
  QTest::newRow("we have it in other case") << "Zib"
                                            << "zib" << false;
}

void TestNickFallback::reclaimOnQuit() {
  QFETCH(QString, current);
  QFETCH(QString, quitter);
  QFETCH(bool, reclaim);
  NickFallback f("zib");
  QCOMPARE(f.shouldReclaimOnQuit(current, quitter), reclaim);
}

void TestNickFallback::reclaimOnNick_data() {
  QTest::addColumn<QString>("wanted");
  QTest::addColumn<QString>("current");
  QTest::addColumn<QString>("oldNick");
  QTest::addColumn<QString>("newNick");
  QTest::addColumn<bool>("reclaim");
  QTest::newRow("holder renames") << "zib"
                                  << "zib_"
                                  << "zib"
                                  << "someone" << true;
  // Compared as nicks, ZIB{ is the same as the wanted zib[, so this rename sets it free.
  QTest::newRow("holder with brackets renames") << "zib["
                                                << "zib[_"
                                                << "ZIB{"
                                                << "other" << true;
  // The old nick matches the wanted one, but so does the new one: the holder still has it.
  QTest::newRow("holder only changes case") << "zib"
                                            << "zib_"
                                            << "zib"
                                            << "ZIB" << false;
  QTest::newRow("someone takes the nick") << "zib"
                                          << "zib_"
                                          << "other"
                                          << "zib" << false;
  QTest::newRow("unrelated rename") << "zib"
                                    << "zib_"
                                    << "a"
                                    << "b" << false;
  QTest::newRow("we renamed to it") << "zib"
                                    << "zib"
                                    << "zib_"
                                    << "zib" << false;
  // The wanted nick is the old one here too, yet the answer is no because our current nick already
  // matches it.
  QTest::newRow("we hold it and someone renames") << "zib"
                                                  << "zib"
                                                  << "zib"
                                                  << "x" << false;
}

void TestNickFallback::reclaimOnNick() {
  QFETCH(QString, wanted);
  QFETCH(QString, current);
  QFETCH(QString, oldNick);
  QFETCH(QString, newNick);
  QFETCH(bool, reclaim);
  NickFallback f(wanted);
  // All three arguments are strings, so swapped ones would still compile; the order is our nick,
  // then the old and new nick of the rename.
  QCOMPARE(f.shouldReclaimOnNick(current, oldNick, newNick), reclaim);
}

QTEST_GUILESS_MAIN(TestNickFallback)
#include "tst_nickfallback.moc"
