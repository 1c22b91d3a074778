/*
 * Tests CtcpResponder::respond, which takes a sender, a target and a message text and returns the
 * answer between 0x01 marks, or an empty optional for no answer. CtcpRig gives the responder two
 * clocks, a millisecond count for the answer budget and a wall time for the TIME answer. Each
 * table row builds a new rig, so no row spends another's budget, while the budget tests keep one
 * rig and move its count forward.
 */
#include "irc/CtcpResponder.h"

#include <QTest>

namespace {
// CTCP queries travel inside ordinary messages and are set off by this character.
const QString M(QChar(0x01));
QString Q(const QString& body) { return M + body + M; }
}  // namespace

// A responder on clocks the test sets.
struct CtcpRig {
  qint64 Now = 0;
  QDateTime Wall{QDate(2025, 12, 22), QTime(10, 54, 7)};
  // Both clocks are lambdas that read the members above through this, so a test changes the time
  // by assigning to Now. A copied rig would still read the clocks of the first one.
  CtcpResponder R{QStringLiteral("1.2.3"), [this] { return Now; }, [this] { return Wall; }};

  // True when a PING at ms got its answer.
  bool PingAt(qint64 ms) {
    Now = ms;
    return R.respond("peer", "zib", Q("PING " + QString::number(ms))).has_value();
  }
};

class TestCtcpResponder : public QObject {
  Q_OBJECT

 private slots:
  void answers_data();
  void answers();
  void timeIsTheLocalTimeInEnglish();
  void atMostFiveAnswersInThirtySeconds();
  void unansweredQueriesSpendNoBudget();
};

void TestCtcpResponder::answers_data() {
  QTest::addColumn<QString>("sender");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("text");
  // Empty: no answer.
  QTest::addColumn<QString>("expected");
  QTest::newRow("version") << "peer"
                           << "zib" << Q("VERSION") << Q("VERSION Zibbet 1.2.3");
  // The closing mark may be missing; the answer has both.
  QTest::newRow("without closing mark") << "peer"
                                        << "zib" << M + "VERSION" << Q("VERSION Zibbet 1.2.3");
  // The query name is matched without regard to case, and the answer carries it in capitals.
  QTest::newRow("lower case") << "peer"
                              << "zib" << Q("version") << Q("VERSION Zibbet 1.2.3");
  QTest::newRow("clientinfo") << "peer"
                              << "zib" << Q("CLIENTINFO") << Q("CLIENTINFO ACTION CLIENTINFO PING TIME VERSION");
  // The argument is ignored and the full list comes back. ACTION is in that list although it gets
  // no answer itself.
  QTest::newRow("clientinfo about one") << "peer"
                                        << "zib" << Q("CLIENTINFO PING")
                                        << Q("CLIENTINFO ACTION CLIENTINFO PING TIME VERSION");
  QTest::newRow("ping") << "peer"
                        << "zib" << Q("PING 1703241234 567") << Q("PING 1703241234 567");
  QTest::newRow("ping without token") << "peer"
                                      << "zib" << Q("PING") << Q("PING");
  // The goat lies beyond the 16-bit range and takes two units in a QString, so the cleaning must
  // not drop or split such pairs.
  QTest::newRow("ping keeps letters beyond ASCII")
      << "peer"
      << "zib" << Q(QString::fromUtf8("PING h\u00e9 \U0001F410")) << Q(QString::fromUtf8("PING h\u00e9 \U0001F410"));
  // A token with a line end, a colour code or a bidirectional override in it
  // must not reach the server as it came.
  QTest::newRow("ping token cleaned") << "peer"
                                      << "zib" << Q(QString("PING 12\r\nQUIT :x\x03") + "4" + QChar(0x202E) + "5")
                                      << Q("PING 12QUIT :x45");
  // The token is echoed up to 64 characters; the other 236 of the 300 are cut off.
  QTest::newRow("ping token cut") << "peer"
                                  << "zib" << Q("PING " + QString(300, 'a')) << Q("PING " + QString(64, 'a'));
  QTest::newRow("marks inside the token end it") << "peer"
                                                 << "zib" << M + "PING a" + M + "b" + M << Q("PING a");
  QTest::newRow("action") << "peer"
                          << "zib" << Q("ACTION waves") << "";
  QTest::newRow("unknown query") << "peer"
                                 << "zib" << Q("FINGER") << "";
  QTest::newRow("empty query") << "peer"
                               << "zib" << Q("") << "";
  QTest::newRow("lone mark") << "peer"
                             << "zib" << M << "";
  QTest::newRow("plain text") << "peer"
                              << "zib"
                              << "VERSION"
                              << "";
  // Only queries sent to our own nick are answered, not those that reach a whole channel.
  QTest::newRow("to a channel") << "peer"
                                << "#goats" << Q("VERSION") << "";
  QTest::newRow("to a local channel") << "peer"
                                      << "&goats" << Q("PING 1") << "";
  // The sender becomes the NOTICE's target: nothing that would change what
  // the line does.
  QTest::newRow("no sender") << ""
                             << "zib" << Q("VERSION") << "";
  // In "NOTICE a b" the b would be read as a parameter of its own.
  QTest::newRow("sender with blank") << "a b"
                                     << "zib" << Q("VERSION") << "";
  // A comma separates targets, so the answer would also go to #goats.
  QTest::newRow("sender list") << "a,#goats"
                               << "zib" << Q("VERSION") << "";
  QTest::newRow("sender is a channel") << "#goats"
                                       << "zib" << Q("VERSION") << "";
  // A leading colon would make the rest of the line one last parameter and leave the NOTICE
  // without its text.
  QTest::newRow("sender starts with colon") << ":x"
                                            << "zib" << Q("VERSION") << "";
}

void TestCtcpResponder::answers() {
  QFETCH(QString, sender);
  QFETCH(QString, target);
  QFETCH(QString, text);
  QFETCH(QString, expected);
  CtcpRig rig;
  const std::optional<QString> got = rig.R.respond(sender, target, text);
  QCOMPARE(got.value_or(QString()), expected);
  // Tells an empty optional from an optional that holds an empty string, which the line above
  // treats alike.
  QCOMPARE(got.has_value(), !expected.isEmpty());
}

void TestCtcpResponder::timeIsTheLocalTimeInEnglish() {
  // With a German default locale, day and month would come out as German names if the responder
  // used it.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  CtcpRig rig;
  QCOMPARE(rig.R.respond("peer", "zib", Q("TIME")), std::optional<QString>(Q("TIME Mon Dec 22 10:54:07 2025")));
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  QLocale::setDefault(QLocale::c());
}

void TestCtcpResponder::atMostFiveAnswersInThirtySeconds() {
  CtcpRig rig;
  for (qint64 t : {0, 1000, 2000, 3000, 4000}) QVERIFY2(rig.PingAt(t), qPrintable(QString::number(t)));
  // Refused queries take no slot. If those at 5000 and 29999 counted, the one at 30000 would find
  // the budget full.
  QVERIFY(!rig.PingAt(5000));
  QVERIFY(!rig.PingAt(29999));
  // The first answer is 30 s old: room for one more, and only one.
  QVERIFY(rig.PingAt(30000));
  // The window now holds 1000, 2000, 3000, 4000 and 30000. The oldest is 29.5 s old here and
  // leaves at 31000, which frees the next slot.
  QVERIFY(!rig.PingAt(30500));
  QVERIFY(rig.PingAt(31000));
  // The budget is shared by every kind of query.
  rig.Now = 31500;
  QVERIFY(!rig.R.respond("other", "zib", Q("VERSION")));
  rig.Now = 60000;
  QVERIFY(rig.R.respond("other", "zib", Q("VERSION")));
}

void TestCtcpResponder::unansweredQueriesSpendNoBudget() {
  CtcpRig rig;
  // Sixty queries at time 0 without an answer; if they counted, the first PING below would be
  // refused.
  for (int i = 0; i < 20; ++i) {
    rig.R.respond("peer", "zib", Q("ACTION waves"));
    rig.R.respond("peer", "#goats", Q("VERSION"));
    rig.R.respond("a b", "zib", Q("VERSION"));
  }
  for (int i = 0; i < CtcpResponder::MaxAnswers; ++i) QVERIFY(rig.PingAt(i));
  // All the answers were given within the last 10 ms, so none has left the window.
  QVERIFY(!rig.PingAt(10));
}

QTEST_GUILESS_MAIN(TestCtcpResponder)
#include "tst_ctcpresponder.moc"
