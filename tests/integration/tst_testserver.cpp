/*
 * Starts the test server and has two clients meet in a channel, where a line sent by one must
 * reach the other.
 */
#include "support/Ngircd.h"

#include <QTest>

// The test server itself: the other integration tests build on it.
class TestTestServer : public QObject {
  Q_OBJECT

 private slots:
  void twoClientsTalk();
};

void TestTestServer::twoClientsTalk() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  IrcTestClient a, b;
  QVERIFY(a.Connect(server.Port, "tsA" + QString::number(QCoreApplication::applicationPid())));
  QVERIFY(b.Connect(server.Port, "tsB" + QString::number(QCoreApplication::applicationPid())));
  a.Send("JOIN #ts");
  // 366 ends the names list that follows a JOIN. Waiting for it puts a in the channel before b
  // speaks; otherwise the line could be missed.
  QVERIFY(!a.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  b.Send("JOIN #ts");
  QVERIFY(!b.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  b.Send("PRIVMSG #ts :hello there");
  QVERIFY(!a.WaitFor(QRegularExpression("PRIVMSG #ts :hello there$")).isEmpty());
  a.Quit();
  b.Quit();
}

QTEST_GUILESS_MAIN(TestTestServer)
#include "tst_testserver.moc"
