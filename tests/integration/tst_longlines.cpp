#include "LiveZibbet.h"
#include "support/Ngircd.h"

#include <QTest>

// ngircd drops a client that sends a line over 512 bytes and cuts what it
// passes on at 512: a long text Zibbet says reaches the channel whole, in
// pieces, and Zibbet stays connected.
class TestLongLines : public QObject {
  Q_OBJECT

 private slots:
  void longTextArrivesWholeInPieces();
};

void TestLongLines::longTextArrivesWholeInPieces() {
  NgircdServer server;
  QVERIFY2(server.Start(), qPrintable(server.Error));
  const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
  LiveZibbet z;
  QVERIFY2(z.Connect(server.Port, "zl" + tag), qPrintable(z.Ui.ServerText));
  IrcTestClient peer;
  QVERIFY(peer.Connect(server.Port, "pl" + tag));
  peer.Send("JOIN #long");
  QVERIFY(!peer.WaitFor(QRegularExpression(" 366 ")).isEmpty());
  QVERIFY(z.JoinAndParticipate("#long"));

  QStringList words;
  for (int i = 0; i < 150; ++i) words << QString::fromUtf8("w\xc3\xb6rd%1").arg(i);
  const QString text = words.join(' ');
  QVERIFY(text.toUtf8().size() > 1000);
  z.Session.send(IrcCommand::privmsg(QStringLiteral("#long"), text));

  QStringList pieces;
  while (pieces.join(' ').size() < text.size()) {
    const QString got = peer.WaitFor(QRegularExpression("PRIVMSG #long :"), 5000);
    QVERIFY2(!got.isEmpty(), qPrintable(pieces.join(' ')));
    QVERIFY2(!got.contains("[CUT]"), qPrintable(got));
    pieces << got.section(" :", 1);
  }
  QCOMPARE(pieces.join(' '), text);
  QVERIFY(pieces.size() >= 3);
  QVERIFY(z.IsConnected());
  peer.Quit();
}

QTEST_GUILESS_MAIN(TestLongLines)
#include "tst_longlines.moc"
