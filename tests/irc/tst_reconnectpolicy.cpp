/*
 * Checks the waits between attempts to reconnect, which double from 10 s up to a ceiling with a
 * random part on top. Most tests hand the policy a fixed source of draws, so each delay is known
 * to the millisecond, and times are passed in as plain numbers, so nothing really waits. Calls to
 * connected and disconnected tell the policy how long a connection lasted, and five minutes or
 * more put the next delay back to the start.
 */
#include "irc/ReconnectPolicy.h"

#include <QTest>

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<qint64>)

class TestReconnectPolicy : public QObject {
  Q_OBJECT

 private slots:
  void delaysDoubleUpToTheCeiling_data();
  void delaysDoubleUpToTheCeiling();
  void longConnectionStartsOver_data();
  void longConnectionStartsOver();
  void resetStartsOver();
  void defaultDrawStaysInRange();
};

void TestReconnectPolicy::delaysDoubleUpToTheCeiling_data() {
  QTest::addColumn<std::vector<double>>("draws");
  QTest::addColumn<std::vector<qint64>>("delays");
  QTest::newRow("lowest draw") << std::vector<double>(9, 0.0)
                               << std::vector<qint64>{10000,  20000,  40000,  80000, 160000,
                                                      320000, 400000, 400000, 400000};
  // Just under 1: the top of each band, and never past ten minutes.
  QTest::newRow("highest draw") << std::vector<double>(9, 0.9999999)
                                << std::vector<qint64>{14999,  29999,  59999,  119999, 239999,
                                                       479999, 599999, 599999, 599999};
  // A delay is a base plus the draw times half that base, and the base doubles from 10000 until it
  // stops at 400000. The third wait with draw 0.25 is 40000 + 0.25 * 20000 = 45000; the seventh
  // with 0.5 is 400000 + 100000 = 500000.
  QTest::newRow("mixed draws") << std::vector<double>{0.5, 0.0, 0.25, 0.5, 1.0 - 1e-9, 0.0, 0.5}
                               << std::vector<qint64>{12500, 20000, 45000, 100000, 239999, 320000, 500000};
  // A broken source must neither shorten the first wait below 10 s nor push
  // any wait past the ceiling.
  QTest::newRow("draws out of range") << std::vector<double>{-3.0, std::nan(""), 7.0, 7.0, 7.0, 7.0, 7.0, 1e300}
                                      << std::vector<qint64>{10000,  20000,  60000,  120000,
                                                             240000, 480000, 600000, 600000};
}

void TestReconnectPolicy::delaysDoubleUpToTheCeiling() {
  QFETCH(std::vector<double>, draws);
  QFETCH(std::vector<qint64>, delays);
  size_t next = 0;
  // A row has as many draws as delays, so at() throws if the policy draws more than once for a
  // delay.
  ReconnectPolicy p([&] { return draws.at(next++); });
  std::vector<qint64> got;
  for (size_t i = 0; i < delays.size(); ++i) got.push_back(p.nextDelayMs());
  QCOMPARE(got, delays);
  QCOMPARE(p.attempts(), int(delays.size()));
}

void TestReconnectPolicy::longConnectionStartsOver_data() {
  QTest::addColumn<qint64>("upMs");
  QTest::addColumn<qint64>("expected");
  // Three waits of 10, 20 and 40 s came before, so 80000 means that the doubling went on.
  QTest::newRow("dropped at once") << qint64(0) << qint64(80000);
  QTest::newRow("just short of five minutes") << qint64(299999) << qint64(80000);
  QTest::newRow("five minutes") << qint64(300000) << qint64(10000);
  QTest::newRow("an hour") << qint64(3600000) << qint64(10000);
}

void TestReconnectPolicy::longConnectionStartsOver() {
  QFETCH(qint64, upMs);
  QFETCH(qint64, expected);
  ReconnectPolicy p([] { return 0.0; });
  for (int i = 0; i < 3; ++i) p.nextDelayMs();
  const qint64 start = 1000000;
  p.connected(start);
  p.disconnected(start + upMs);
  QCOMPARE(p.nextDelayMs(), expected);
  // A drop with no connection before it (a failed try) never starts over,
  // however long after the last connection it comes.
  p.disconnected(start + upMs + 10 * ReconnectPolicy::StableAfterMs);
  // Doubled from the wait just before: 160000 after 80000, or 20000 after a fresh start at 10000.
  QCOMPARE(p.nextDelayMs(), expected * 2);
}

void TestReconnectPolicy::resetStartsOver() {
  ReconnectPolicy p([] { return 0.0; });
  for (int i = 0; i < 12; ++i) p.nextDelayMs();
  p.connected(0);
  p.reset();
  QCOMPARE(p.attempts(), 0);
  QCOMPARE(p.nextDelayMs(), ReconnectPolicy::FirstDelayMs);
  // The reset forgot the connection too: its end restarts nothing more.
  p.disconnected(ReconnectPolicy::StableAfterMs);
  // If the connection begun at 0 still counted, its five minutes would bring FirstDelayMs again
  // instead of the second wait.
  QCOMPARE(p.nextDelayMs(), 2 * ReconnectPolicy::FirstDelayMs);
}

void TestReconnectPolicy::defaultDrawStaysInRange() {
  ReconnectPolicy p;
  for (int i = 0; i < 50; ++i) {
    const qint64 d = p.nextDelayMs();
    QVERIFY2(d >= ReconnectPolicy::FirstDelayMs && d <= ReconnectPolicy::MaxDelayMs, qPrintable(QString::number(d)));
    // The draws are not fixed here, so only bounds can be checked: the first wait is 10000 plus at
    // most half of that.
    if (i == 0) QVERIFY(d <= 15000);
  }
}

QTEST_GUILESS_MAIN(TestReconnectPolicy)
#include "tst_reconnectpolicy.moc"
