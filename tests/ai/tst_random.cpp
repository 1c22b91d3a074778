// The program's generator: values in [0, 1), spread evenly, and a reseed in
// the same clock tick still gives a different stream.
#include "ai/Random.h"

#include <QtTest>

#include <set>

class TestRandom : public QObject {
  Q_OBJECT

 private slots:
  void valuesStayInRangeAndSpread();
  void reseedsGiveDifferentStreams();
};

void TestRandom::valuesStayInRangeAndSpread() {
  ClockRandom rng;
  int buckets[10] = {};
  for (int i = 0; i < 100000; ++i) {
    const double r = rng.next();
    QVERIFY(r >= 0.0 && r < 1.0);
    ++buckets[int(r * 10)];
  }
  for (const int b : buckets) QVERIFY2(b > 9000 && b < 11000, qPrintable(QString::number(b)));
  for (int i = 0; i < 1000; ++i) {
    const int k = drawIndex(rng, 7);
    QVERIFY(k >= 1 && k <= 7);
  }
}

void TestRandom::reseedsGiveDifferentStreams() {
  ClockRandom rng;
  std::set<double> firsts;
  for (int i = 0; i < 1000; ++i) {
    rng.reseed();
    firsts.insert(rng.next());
  }
  QCOMPARE(firsts.size(), size_t(1000));
}

QTEST_GUILESS_MAIN(TestRandom)
#include "tst_random.moc"
