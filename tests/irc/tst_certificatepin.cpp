/*
 * Checks certificate pinning from two sides: the text form of a SHA-256 fingerprint, and the
 * decision a real TLS connection makes with it. The parsing test feeds typed variants of one known
 * digest to the parser and compares the outcome with that digest. The connection test starts a
 * local server with a certificate from the temporary folder, sets up a client with or without a
 * pin and an extra authority, then waits for either a connection or an error. Both tests take
 * their rows from a data function, and the connection test needs the certificates that the setup
 * step writes first.
 */
#include "irc/CertificatePin.h"
#include "irc/TcpConnection.h"
#include "support/Ngircd.h"
#include "support/ScriptedServer.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

// The pinned server certificate: how a fingerprint is read, and what TLS
// then trusts and refuses.
class TestCertificatePin : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  // Qt Test pairs a slot with its _data slot by name and runs the test once per row, so the two
  // must be renamed together.
  void parsesFingerprints_data();
  void parsesFingerprints();
  void trustsThePinnedCertificateAlone_data();
  void trustsThePinnedCertificateAlone();

 private:
  // Holds the generated certificates and keys for the whole run; the folder is removed when the
  // test object is destroyed.
  QTemporaryDir m_dir;
};

namespace {

// A SHA-256 digest whose bytes are 0x00, 0x11, ... 0xff, 0x00, ... in turn.
QByteArray Digest() {
  QByteArray d;
  for (int i = 0; i < 32; ++i) d.append(char((i % 16) * 0x11));
  return d;
}

// Takes the first certificate in the file. An unreadable file gives an empty list, and value(0)
// then returns a null certificate instead of failing.
QSslCertificate CertIn(const QString& path) { return QSslCertificate::fromPath(path).value(0); }

// Returns a null key when the file can't be opened. The algorithm must match the key in the file,
// or the result is null too.
QSslKey KeyIn(const QString& path, QSsl::KeyAlgorithm algorithm) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QSslKey(f.readAll(), algorithm);
}

}  // namespace

// Runs once before the tests. A failure here stops the run, with the helper's reason in the
// message.
void TestCertificatePin::initTestCase() {
  QString why;
  QVERIFY2(MakeSelfSignedCertificate(m_dir.path(), &why), qPrintable(why));
  QVERIFY2(MakeTestCertificates(m_dir.path(), &why), qPrintable(why));
}

void TestCertificatePin::parsesFingerprints_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  const QString hex = QString::fromLatin1(Digest().toHex());
  const QString colons = QString::fromLatin1(Digest().toHex(':'));
  QTest::newRow("64 digits, lower case") << hex << true;
  QTest::newRow("64 digits, upper case") << hex.toUpper() << true;
  QTest::newRow("mixed case") << hex.left(10).toUpper() + hex.mid(10) << true;
  QTest::newRow("colons between pairs, as openssl prints") << colons.toUpper() << true;
  // Twelve characters of the colon form, "00:11:22:33:", cover four bytes, so the plain digits
  // resume at index 8.
  QTest::newRow("colons between some pairs only") << colons.left(12) + hex.mid(8) << true;
  QTest::newRow("blanks around") << "  " + colons + "\n" << true;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("one digit short") << hex.chopped(1) << false;
  QTest::newRow("one pair too many") << hex + "ab" << false;
  QTest::newRow("SHA-1 length (40 digits)") << hex.left(40) << false;
  QTest::newRow("SHA-512 length (128 digits)") << hex + hex << false;
  // Replaces the first pair "00" with "0:0": the digit count stays 64, so the misplaced colon is
  // the sole reason to refuse.
  QTest::newRow("a colon inside a pair") << "0:0" + hex.mid(2) << false;
  QTest::newRow("two colons in a row") << colons.left(3) + ":" + colons.mid(3) << false;
  QTest::newRow("leading colon") << ":" + colons << false;
  QTest::newRow("trailing colon") << colons + ":" << false;
  QTest::newRow("not hex") << "zz" + hex.mid(2) << false;
  QTest::newRow("blank inside") << hex.left(32) + " " + hex.mid(32) << false;
  QTest::newRow("a hash name before it") << "sha256:" + hex << false;
}

void TestCertificatePin::parsesFingerprints() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  const std::optional<QByteArray> digest = CertificatePin::parse(text);
  QCOMPARE(digest.has_value(), valid);
  // A refused text has no digest, and dereferencing the empty optional below would be undefined.
  if (!valid) return;
  QCOMPARE(*digest, Digest());
  // Shown and kept one way, whatever way it was typed.
  QCOMPARE(CertificatePin::text(*digest), QString::fromLatin1(Digest().toHex(':').toUpper()));
  QCOMPARE(CertificatePin::parse(CertificatePin::text(*digest)), digest);
}

void TestCertificatePin::trustsThePinnedCertificateAlone_data() {
  QTest::addColumn<QString>("served");   // certificate and key in the test folder
  QTest::addColumn<bool>("caTrusted");   // its authority is added to those trusted
  QTest::addColumn<QString>("pin");      // "right", "wrong" or ""
  QTest::addColumn<QString>("refusal");  // the start of the error; empty when it connects
  QTest::newRow("self-signed, pinned") << "self" << false << "right"
                                       << "";
  QTest::newRow("self-signed, another pin")
      << "self" << false << "wrong"
      << "TLS certificate refused: its SHA-256 fingerprint %1 is not the pinned one";
  QTest::newRow("self-signed, no pin: refused with its fingerprint") << "self" << false << ""
                                                                     << "TLS certificate refused: ";
  QTest::newRow("signed by a trusted authority, no pin") << "server" << true << ""
                                                         << "";
  QTest::newRow("signed by a trusted authority, pinned") << "server" << true << "right"
                                                         << "";
  // The same authority is trusted as in the row without a pin, which connects, so this refusal
  // shows that a pin overrides a valid chain.
  QTest::newRow("signed by a trusted authority, another pin")
      << "server" << true << "wrong"
      << "TLS certificate refused: its SHA-256 fingerprint %1 is not the pinned one";
}

void TestCertificatePin::trustsThePinnedCertificateAlone() {
  QFETCH(QString, served);
  QFETCH(bool, caTrusted);
  QFETCH(QString, pin);
  QFETCH(QString, refusal);
  const QSslCertificate cert = CertIn(m_dir.filePath(served + ".pem"));
  // The self-signed pair uses an elliptic curve key and the other an RSA key; a mismatch would be
  // caught by the null check below.
  const QSslKey key = KeyIn(m_dir.filePath(served + ".key"), served == "self" ? QSsl::Ec : QSsl::Rsa);
  QVERIFY(!cert.isNull());
  QVERIFY(!key.isNull());
  ScriptedServer server([](const QByteArray&) { return QByteArray(); }, cert, key);
  QVERIFY(server.Listen());
  const QByteArray digest = cert.digest(QCryptographicHash::Sha256);
  const QString fingerprint = CertificatePin::text(digest);

  TcpConnection conn;
  if (caTrusted) conn.AddCaCertificates({CertIn(m_dir.filePath("ca.pem"))});
  if (pin == "right") conn.SetPinnedCertificate(digest);
  // A real SHA-256 value of the right length, so the refusal comes from the mismatch and not from
  // a malformed pin.
  if (pin == "wrong") conn.SetPinnedCertificate(QCryptographicHash::hash("another", QCryptographicHash::Sha256));
  // Both spies are attached before connecting so that no early signal is missed.
  QSignalSpy connected(&conn, &Connection::Connected);
  QSignalSpy errors(&conn, &Connection::Error);
  conn.ConnectTo(QStringLiteral("127.0.0.1"), server.Port(), true);
  if (refusal.isEmpty()) {
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(conn.State(), Connection::StateConnected);
    conn.Close();
    return;
  }
  QTRY_COMPARE(errors.count(), 1);
  const QString why = errors.at(0).at(0).toString();
  // Where the row has a %1, the fingerprint of the served certificate takes its place; the row
  // without a pin compares just the opening words.
  QVERIFY2(why.startsWith(refusal.arg(fingerprint)), qPrintable(why));
  // The operator can pin what was refused: the fingerprint is in the line.
  QVERIFY2(why.contains(fingerprint), qPrintable(why));
  QCOMPARE(connected.count(), 0);
  QCOMPARE(conn.State(), Connection::StateClosed);
  // The refused server must have recorded no line from the client.
  QCOMPARE(server.Lines, QList<QByteArray>());
}

QTEST_GUILESS_MAIN(TestCertificatePin)
#include "tst_certificatepin.moc"
