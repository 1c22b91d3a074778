#include "app/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

// The watcher that turns a logout, a shutdown or kill into a quit request
// delivered by the event loop.
class TestQuitSignals : public QObject {
  Q_OBJECT

 private slots:
  void signalArrivesThroughTheEventLoop_data();
  void signalArrivesThroughTheEventLoop();
  void handlersAreRestoredAfterwards();
  void ignoredSignalStaysIgnored();
  void onlyOneWatcherAtATime();
};

namespace {

volatile sig_atomic_t g_before = 0;
void Before(int) { g_before = g_before + 1; }

}  // namespace

void TestQuitSignals::signalArrivesThroughTheEventLoop_data() {
  QTest::addColumn<int>("sig");
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
  QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestQuitSignals::signalArrivesThroughTheEventLoop() {
  QFETCH(int, sig);
  QuitSignals watcher;
  QVERIFY(watcher.isActive());
  QSignalSpy spy(&watcher, &QuitSignals::quitRequested);
  QCOMPARE(raise(sig), 0);
  // Nothing happens inside the handler: the request waits for the loop.
  QCOMPARE(spy.count(), 0);
  QTRY_COMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), sig);

  // A second one is a second request, not lost in the first.
  QCOMPARE(raise(sig), 0);
  QTRY_COMPARE(spy.count(), 2);
}

void TestQuitSignals::handlersAreRestoredAfterwards() {
  struct sigaction mine {
  }, old{};
  mine.sa_handler = Before;
  sigemptyset(&mine.sa_mask);
  QCOMPARE(sigaction(SIGTERM, &mine, &old), 0);
  {
    QuitSignals watcher;
    QSignalSpy spy(&watcher, &QuitSignals::quitRequested);
    raise(SIGTERM);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(int(g_before), 0);
  }
  raise(SIGTERM);
  QCOMPARE(int(g_before), 1);
  sigaction(SIGTERM, &old, nullptr);
}

void TestQuitSignals::ignoredSignalStaysIgnored() {
  // Started under nohup: a hang-up must not quit the program.
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  QCOMPARE(sigaction(SIGHUP, &ign, &old), 0);
  {
    QuitSignals watcher;
    QSignalSpy spy(&watcher, &QuitSignals::quitRequested);
    raise(SIGHUP);
    raise(SIGTERM);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
  }
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  QVERIFY(now.sa_handler == SIG_IGN);
  sigaction(SIGHUP, &old, nullptr);
}

void TestQuitSignals::onlyOneWatcherAtATime() {
  QuitSignals first;
  QuitSignals second;
  QVERIFY(first.isActive());
  QVERIFY(!second.isActive());
  QSignalSpy spy(&first, &QuitSignals::quitRequested);
  raise(SIGINT);
  QTRY_COMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
