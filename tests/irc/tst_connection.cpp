/*
 * Tests the connection layer from the bytes up: the filter for outgoing text, the fake that
 * records sends, then TcpConnection against a QTcpServer on the loopback address, including
 * attempts that must fail. The socket tests listen on port 0, so the system picks a free port,
 * then connect and watch for signals. Both ends live in one thread, so data and signals move only
 * while a QTRY_ macro runs the event loop or a waitFor call blocks. Each socket test builds its
 * own server and connection, so no connection state passes between them.
 */
#include "irc/TcpConnection.h"
#include "support/Fakes.h"
#include "support/Ngircd.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// QtTest runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot it is named after then runs once for each row.
class TestConnection : public QObject {
  Q_OBJECT

 private slots:
  void sanitises_data();
  void sanitises();
  void fakeRecordsEverySendInOrder();
  void realSocketSendsSanitisedBytes();
  void pausedReadingHoldsBytesUntilTheClose();
  void refusedConnectionIsReported();
  void silentTlsServerTimesOut();
  void clientCertificate_data();
  void clientCertificate();
};

void TestConnection::sanitises_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("wire");
  QTest::newRow("plain line") << "PRIVMSG #a :hi\r\n" << QByteArray("PRIVMSG #a :hi\r\n");
  QTest::newRow("two lines in one send") << "NICK a\r\nUSER b\r\n" << QByteArray("NICK a\r\nUSER b\r\n");
  QTest::newRow("lone LF cannot start a line") << "PRIVMSG #a :x\nQUIT\r\n" << QByteArray("PRIVMSG #a :xQUIT\r\n");
  QTest::newRow("lone CR removed") << "PRIVMSG #a :x\rQUIT\r\n" << QByteArray("PRIVMSG #a :xQUIT\r\n");
  // The length 5 is needed because the text holds a NUL: without it the conversion would stop
  // after "a" and the row would test nothing.
  QTest::newRow("NUL removed") << QString::fromUtf8("a\0b\r\n", 5) << QByteArray("ab\r\n");
  // A CR counts only when an LF follows directly. The first CR is followed by another CR and goes;
  // the second has its LF and stays.
  QTest::newRow("CR CR LF keeps one pair") << "a\r\r\n" << QByteArray("a\r\n");
  // Here the LF has no CR before it and the CR is followed by "b", so both go. The order within
  // the pair matters, not just that both characters are present.
  QTest::newRow("LF CR is no pair") << "a\n\rb\r\n" << QByteArray("ab\r\n");
  QTest::newRow("encoded as UTF-8") << QStringLiteral("PRIVMSG #a :grüß\r\n")
                                    << QByteArray("PRIVMSG #a :gr\xc3\xbc\xc3\x9f\r\n");
  // No line end is added, so a caller can put one line out in several sends.
  QTest::newRow("partial send without line end") << "JOIN #a" << QByteArray("JOIN #a");
}

void TestConnection::sanitises() {
  QFETCH(QString, text);
  QTEST(SanitizeOutgoing(text), "wire");
}

void TestConnection::fakeRecordsEverySendInOrder() {
  FakeConnection fake;
  fake.Send(QStringLiteral("A\r\n"));
  // The fake filters text as the real connection must, so "B\nC\r\n" is recorded as "BC\r\n". The
  // send before it names no kind and has to be recorded as Normal.
  fake.Send(QStringLiteral("B\nC\r\n"), SendKind::Reply);
  QCOMPARE(fake.Sends, (QList<QByteArray>{"A\r\n", "BC\r\n"}));
  QCOMPARE(fake.Kinds, (QList<SendKind>{SendKind::Normal, SendKind::Reply}));
}

void TestConnection::realSocketSendsSanitisedBytes() {
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  TcpConnection conn;
  // The spies have to exist before ConnectTo, since a signal emitted earlier than its spy is not
  // counted.
  QSignalSpy connected(&conn, &Connection::Connected);
  QSignalSpy arrived(&conn, &Connection::DataArrived);
  QSignalSpy closed(&conn, &Connection::Closed);
  conn.ConnectTo(QStringLiteral("127.0.0.1"), server.serverPort(), false);
  // A loopback connection may be made at once or only later in the event loop, so both states are
  // right at this point.
  QVERIFY(conn.State() == Connection::StateConnecting || conn.State() == Connection::StateConnected);
  QVERIFY(server.waitForNewConnection(5000));
  QTcpSocket* peer = server.nextPendingConnection();
  QTRY_COMPARE(connected.count(), 1);
  QCOMPARE(conn.State(), Connection::StateConnected);

  conn.Send(QStringLiteral("PRIVMSG #a :x\nQUIT\r\n"));
  QByteArray got;
  // TCP may deliver the line in pieces, so each try appends what has come. The filtered line is 19
  // bytes and the unfiltered one 20; with >= a longer result still ends the wait and is reported
  // by the exact comparison below.
  QTRY_VERIFY((got += peer->readAll()).size() >= 19);
  QCOMPARE(got, QByteArray("PRIVMSG #a :xQUIT\r\n"));

  peer->write("PING :me\r\n");
  QTRY_COMPARE(arrived.count(), 1);
  QCOMPARE(arrived.at(0).at(0).toByteArray(), QByteArray("PING :me\r\n"));

  peer->disconnectFromHost();
  QTRY_COMPARE(closed.count(), 1);
  // Close() must also be allowed after the peer has closed, and leave the state as it was.
  conn.Close();
  QCOMPARE(conn.State(), Connection::StateClosed);
}

// What the peer sends while reading is paused waits; when the peer then
// closes, it still arrives, before the close.
void TestConnection::pausedReadingHoldsBytesUntilTheClose() {
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  TcpConnection conn;
  QStringList events;
  // The state is noted at the moment of delivery, which shows whether bytes arrived while the
  // connection was still open or after the peer had gone.
  connect(&conn, &Connection::DataArrived, this, [&](const QByteArray& data) {
    events.append(QString::fromLatin1(data) + (conn.State() == Connection::StateConnected ? " (open)" : " (closed)"));
  });
  connect(&conn, &Connection::Closed, this, [&] { events.append("Closed"); });
  conn.ConnectTo(QStringLiteral("127.0.0.1"), server.serverPort(), false);
  QVERIFY(server.waitForNewConnection(5000));
  QTcpSocket* peer = server.nextPendingConnection();
  QTRY_COMPARE(conn.State(), Connection::StateConnected);
  peer->write("one\r\n");
  // The first line must be in before reading is paused, or it would be held back together with the
  // second.
  QTRY_COMPARE(events, QStringList{"one\r\n (open)"});
  conn.PauseReading(true);
  peer->write("two\r\n");
  peer->disconnectFromHost();
  QTRY_COMPARE(events.size(), 3);
  // The held bytes come when the state is no longer connected, yet still ahead of the Closed
  // signal, so a handler of Closed can count on having seen all the data.
  QCOMPARE(events, (QStringList{"one\r\n (open)", "two\r\n (closed)", "Closed"}));
}

void TestConnection::refusedConnectionIsReported() {
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  // Listening and closing again yields a port where nobody answers. It is read before close(),
  // because serverPort() gives 0 once the server has stopped listening.
  const quint16 port = server.serverPort();
  server.close();
  TcpConnection conn;
  QSignalSpy errors(&conn, &Connection::Error);
  QSignalSpy closed(&conn, &Connection::Closed);
  conn.ConnectTo(QStringLiteral("127.0.0.1"), port, false);
  QTRY_COMPARE(errors.count(), 1);
  QVERIFY(!errors.at(0).at(0).toString().isEmpty());
  // An attempt that never got through ends with Error alone; Closed is not emitted for it.
  QCOMPARE(closed.count(), 0);
  QCOMPARE(conn.State(), Connection::StateClosed);
}

// A server that accepts and then says nothing never finishes the TLS
// handshake; the attempt is given up after the connect timeout.
void TestConnection::silentTlsServerTimesOut() {
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  QList<QTcpSocket*> peers;
  connect(&server, &QTcpServer::newConnection, &server, [&] { peers.append(server.nextPendingConnection()); });

  UseTemporaryDataFolder();
  TcpConnection conn;
  // The timeout has to run out well within the five seconds that QTRY_COMPARE waits by default.
  conn.SetConnectTimeout(200);
  ScriptedRandom rng;
  FakeFileChooser files;
  App app(conn, rng, files);
  PaneRecorder ui{app};
  QSignalSpy connected(&conn, &Connection::Connected);
  QSignalSpy closed(&conn, &Connection::Closed);

  ConnectFields f{"127.0.0.1", QString::number(server.serverPort()), "Zibbet", "Zibbet Chainy", "ploven", "localhost",
                  true};
  // The second round shows that a timed-out attempt leaves the connection fit for another.
  // ServerText keeps growing, so the expected number of messages equals the number of the attempt.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    QVERIFY(!app.connectToServer(f));
    QTRY_COMPARE(ui.ServerText.count("Connection failed: timed out\r\n"), attempt);
    QCOMPARE(conn.State(), Connection::StateClosed);
    QTRY_COMPARE(peers.size(), attempt);
    // The listener saw the attempt end.
    QTRY_COMPARE(peers.last()->state(), QAbstractSocket::UnconnectedState);
  }
  // This counts the shorter text, so a failure reported with any other reason would raise the
  // total above 2.
  QCOMPARE(ui.ServerText.count("Connection failed"), 2);
  // TCP itself was accepted both times. With TLS, Connected must wait for the handshake, so it is
  // never emitted here.
  QCOMPARE(connected.count(), 0);
  QCOMPARE(closed.count(), 0);
}

void TestConnection::clientCertificate_data() {
  QTest::addColumn<QString>("cert");  // in the folder of test certificates
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("error");  // empty: the attempt goes ahead

  QTest::newRow("certificate and key") << "server.pem"
                                       << "server.key" << QString();
  QTest::newRow("no certificate file") << "missing.pem"
                                       << "server.key"
                                       << "the client certificate";
  QTest::newRow("not a certificate") << "srv.ext"
                                     << "server.key"
                                     << "the client certificate";
  QTest::newRow("no key file") << "server.pem"
                               << "missing.key"
                               << "the client key";
  // A certificate, kept private as a key would be.
  QTest::newRow("not a key") << "server.pem"
                             << "private.pem"
                             << "the client key";
  // The bare name open.key is a placeholder; the test puts the full path in, which is known only
  // once the temporary folder exists.
  QTest::newRow("key open to others") << "server.pem"
                                      << "open.key"
                                      << "the private key file open.key is open to others";
}

// A certificate that cannot be read fails the attempt (it is the login, with
// SASL EXTERNAL) rather than connecting without it.
void TestConnection::clientCertificate() {
  QTemporaryDir dir;
  QString why;
  QVERIFY2(MakeTestCertificates(dir.path(), &why), qPrintable(why));
  QFETCH(QString, cert);
  QFETCH(QString, key);
  QFETCH(QString, error);
  QVERIFY(QFile::copy(dir.filePath("server.key"), dir.filePath("open.key")));
  // Read permission for others is the one thing wrong with this copy, so the contents cannot be
  // the cause of the error.
  QVERIFY(QFile::setPermissions(dir.filePath("open.key"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  error.replace("open.key", dir.filePath("open.key"));
  QVERIFY(QFile::copy(dir.filePath("server.pem"), dir.filePath("private.pem")));
  // Owner-only access makes sure that this file is refused for its contents and not for its
  // permissions.
  QVERIFY(QFile::setPermissions(dir.filePath("private.pem"), QFile::ReadOwner | QFile::WriteOwner));
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  TcpConnection conn;
  QSignalSpy errors(&conn, &Connection::Error);
  conn.SetClientCertificate(dir.filePath(cert), dir.filePath(key));
  conn.ConnectTo(QStringLiteral("127.0.0.1"), server.serverPort(), true);
  if (error.isEmpty()) {
    // The plain server never answers the handshake, so success here means only that the files were
    // accepted and the TCP connection was made.
    QVERIFY(server.waitForNewConnection(5000));
    QCOMPARE(errors.count(), 0);
    conn.Close();
    return;
  }
  QTRY_COMPARE(errors.count(), 1);
  QVERIFY2(errors.at(0).at(0).toString().startsWith(error), qPrintable(errors.at(0).at(0).toString()));
  // The error must come before any TCP connection reaches the server.
  QVERIFY(!server.hasPendingConnections());
  QCOMPARE(conn.State(), Connection::StateClosed);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
