/*
 * Checks how SplitArgs cuts a typed line into a command word and up to n arguments, the last of
 * which takes the unsplit rest. The table in split_data pairs lines with the expected pieces, and
 * QTest runs split() once for each row, fetching the values by column name. The long input of
 * noLimitOnLengthOrCount is built in code, so it stands outside the table. No state passes from
 * one row to the next, so a new case needs just a new row.
 */
#include "console/SplitArgs.h"

#include <QTest>

class TestSplitArgs : public QObject {
  Q_OBJECT

 private slots:
  void split_data();
  void split();
  void noLimitOnLengthOrCount();
};

// The column names and types must match the QFETCH and QTEST uses in split(), or the run aborts. A
// row fills a1 to a3 even when its n is smaller, with empty strings for the arguments that n
// doesn't reach.
void TestSplitArgs::split_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("n");
  QTest::addColumn<QString>("cmd");
  QTest::addColumn<QString>("a1");
  QTest::addColumn<QString>("a2");
  QTest::addColumn<QString>("a3");

  QTest::newRow("last argument takes the rest") << "/msg bob hello there" << 2 << "msg"
                                                << "bob"
                                                << "hello there"
                                                << "";
  QTest::newRow("fewer words than arguments") << "/msg bob" << 2 << "msg"
                                              << "bob"
                                              << ""
                                              << "";
  // Each blank separates by itself, and a run of blanks is not merged. The first blank ends "msg",
  // the second ends an empty word, which becomes argument 1, and the rest goes to argument 2.
  QTest::newRow("two blanks enclose an empty word") << "/msg  bob hi" << 2 << "msg"
                                                    << ""
                                                    << "bob hi"
                                                    << "";
  QTest::newRow("three arguments") << "/kick #c bob go away" << 3 << "kick"
                                   << "#c"
                                   << "bob"
                                   << "go away";
  QTest::newRow("one argument keeps its blanks") << "/say hello there" << 1 << "say"
                                                 << "hello there"
                                                 << ""
                                                 << "";
  QTest::newRow("command word alone") << "/say" << 1 << "say"
                                      << ""
                                      << ""
                                      << "";
  // A blank with nothing after it doesn't separate, so it stays in the word before it and argument
  // 2 is empty. The "/part " row shows the same for the command word.
  QTest::newRow("blank at the end joins the last word") << "/join #a " << 2 << "join"
                                                        << "#a "
                                                        << ""
                                                        << "";
  QTest::newRow("blank after the slash gives an empty command") << "/ msg bob" << 2 << ""
                                                                << "msg"
                                                                << "bob"
                                                                << "";
  QTest::newRow("no slash") << "msg bob hi" << 2 << "msg"
                            << "bob"
                            << "hi"
                            << "";
  QTest::newRow("empty text") << "" << 2 << ""
                              << ""
                              << ""
                              << "";
  QTest::newRow("slash alone") << "/" << 3 << ""
                               << ""
                               << ""
                               << "";
  QTest::newRow("only one slash is dropped") << "//msg x" << 2 << "/msg"
                                             << "x"
                                             << ""
                                             << "";
  // Three blanks follow "bob". The first is the separator and the other two belong to the rest,
  // which is passed on untrimmed.
  QTest::newRow("rest keeps leading and trailing blanks") << "/msg bob   spaced out  " << 2 << "msg"
                                                          << "bob"
                                                          << "  spaced out  "
                                                          << "";
  QTest::newRow("rest after the command word with n = 1") << "/say  two" << 1 << "say"
                                                          << " two"
                                                          << ""
                                                          << "";
  QTest::newRow("blank right after the command word joins it") << "/part " << 1 << "part "
                                                               << ""
                                                               << ""
                                                               << "";
  // The blank before "x" has just one character after it and must still separate. This pins the
  // boundary with the rows where the blank itself is the final character.
  QTest::newRow("single character word at the end") << "/msg bob x" << 3 << "msg"
                                                    << "bob"
                                                    << "x"
                                                    << "";
  QTest::newRow("trailing blank with the last argument reached") << "/kick #c bob " << 3 << "kick"
                                                                 << "#c"
                                                                 << "bob "
                                                                 << "";
  // With n = 0 the result is the same as with n = 1: the whole rest lands in argument 1 instead of
  // being dropped.
  QTest::newRow("n below 1 counts as 1") << "/say a b" << 0 << "say"
                                         << "a b"
                                         << ""
                                         << "";
  QTest::newRow("non-ASCII text") << "/msg zoë grüße an dich" << 2 << "msg"
                                  << "zoë"
                                  << "grüße an dich"
                                  << "";
}

void TestSplitArgs::split() {
  QFETCH(QString, text);
  QFETCH(int, n);
  const ArgList a = SplitArgs(text, n);
  QTEST(a.Cmd, "cmd");
  QTEST(a.Arg(1), "a1");
  QTEST(a.Arg(2), "a2");
  QTEST(a.Arg(3), "a3");
  // Arguments count from 1, so 0 names none of them and yields an empty string. QString treats
  // null and empty as equal here, so either passes.
  QCOMPARE(a.Arg(0), QString());
  // One past the last possible argument must be empty too. The qMax follows the rule that n below
  // 1 counts as 1: for the row with n = 0 this asks for argument 2, since argument 1 holds "a b".
  QCOMPARE(a.Arg(qMax(n, 1) + 1), QString());
}

// With n = 16, the 15 numbers fill arguments 1 to 15 and argument 16 takes what is left. The blank
// before "end" therefore stays inside the last argument, behind the 40000 characters.
void TestSplitArgs::noLimitOnLengthOrCount() {
  QStringList words;
  for (int i = 1; i <= 15; ++i) words << QString::number(i);
  const QString tail = QString(40000, QLatin1Char('x'));
  const ArgList a = SplitArgs("/cmd " + words.join(' ') + " " + tail + " end", 16);
  QCOMPARE(a.Cmd, QString("cmd"));
  for (int i = 1; i <= 15; ++i) QCOMPARE(a.Arg(i), QString::number(i));
  QCOMPARE(a.Arg(16), tail + " end");
}

QTEST_GUILESS_MAIN(TestSplitArgs)
#include "tst_splitargs.moc"
