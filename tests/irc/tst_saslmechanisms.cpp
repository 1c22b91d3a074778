/*
 * Checks that keys made by common command line tools can sign a server's challenge, and that a key
 * file open to others is refused. Rows make a real key in a temporary folder through the shell,
 * hand its PEM text to the signing code, and let OpenSSL check the signature with the public half
 * alone. A refusal must come with its exact wording, and a success must leave that wording empty.
 * The machine needs openssl, atheme-ecdsakeygen and chmod for this.
 */
#include "irc/SaslMechanisms.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Runs a shell line in dir; its standard output, or nothing when it failed.
std::optional<QByteArray> Shell(const QString& dir, const QString& line) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
  // Nothing and an empty output are different results: the key commands write to key.pem, so
  // callers test just whether a value came back. A tool that is not installed makes sh exit with a
  // non-zero code and so gives nothing.
  if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput();
}

// Whether signature is the key's ECDSA signature of digest, checked with
// the public half alone.
bool Verifies(const QByteArray& pem, const QByteArray& digest, const QByteArray& signature) {
  // The BIO reads pem in place without copying it, so pem must live until BIO_free.
  BIO* in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  if (!key) return false;
  // Through the public key's own encoding, so the private half plays no part.
  BIO* pub = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(pub, key);
  EVP_PKEY_free(key);
  EVP_PKEY* publicKey = PEM_read_bio_PUBKEY(pub, nullptr, nullptr, nullptr);
  BIO_free(pub);
  EVP_PKEY_CTX* ctx = publicKey ? EVP_PKEY_CTX_new(publicKey, nullptr) : nullptr;
  // The digest goes in as it is, with no hashing. EVP_PKEY_verify gives 1 for a match, 0 for a
  // mismatch and a negative number for an error, so a plain truth test would take an error for a
  // match.
  const bool ok =
      ctx && EVP_PKEY_verify_init(ctx) > 0 &&
      EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                      reinterpret_cast<const unsigned char*>(digest.constData()), size_t(digest.size())) == 1;
  // Both free calls accept null, so a failed read of the public key needs no path of its own.
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(publicKey);
  return ok;
}

}  // namespace

class TestSaslMechanisms : public QObject {
  Q_OBJECT

 private slots:
  void signsChallenge_data();
  void signsChallenge();
  void keyFileModes_data();
  void keyFileModes();
};

void TestSaslMechanisms::signsChallenge_data() {
  QTest::addColumn<QString>("make");   // writes key.pem
  QTest::addColumn<QString>("error");  // empty: it signs
  // The file starts with a parameters block, which the reader has to pass over to reach the key.
  QTest::newRow("openssl ecparam, parameters first")
      << "openssl ecparam -genkey -name prime256v1 -out key.pem" << QString();
  QTest::newRow("atheme-ecdsakeygen's whole output") << "atheme-ecdsakeygen > key.pem" << QString();
  QTest::newRow("PKCS#8") << "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem" << QString();
  // This key reads well and fails on its curve alone, hence a message unlike that of the
  // unreadable files below.
  QTest::newRow("another curve") << "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out key.pem"
                                 << "the key file's key is no P-256 (prime256v1) elliptic curve key";
  QTest::newRow("with a passphrase")
      << "openssl ecparam -genkey -name prime256v1 -noout | openssl ec -aes256 -passout pass:goats -out key.pem"
      << "the key file holds no private key in PEM without a passphrase";
  QTest::newRow("no key") << "echo 'not a key' > key.pem"
                          << "the key file holds no private key in PEM without a passphrase";
}

// The signature of a server's challenge checks out with the public key.
void TestSaslMechanisms::signsChallenge() {
  QFETCH(QString, make);
  QFETCH(QString, error);
  QTemporaryDir dir;
  QVERIFY(Shell(dir.path(), make));
  QFile file(dir.filePath("key.pem"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray pem = file.readAll();
  const QByteArray challenge = Sasl::systemRandomBytes(32);
  QString why;
  const std::optional<QByteArray> signature = Sasl::signChallenge(pem, challenge, &why);
  QCOMPARE(why, error);
  QCOMPARE(bool(signature), error.isEmpty());
  if (!signature) return;
  QVERIFY(Verifies(pem, challenge, *signature));
  // One flipped bit must spoil the check; otherwise a Verifies that accepts anything would pass
  // unnoticed.
  QByteArray other = challenge;
  other[0] = char(other[0] ^ 1);
  QVERIFY(!Verifies(pem, other, *signature));
}

void TestSaslMechanisms::keyFileModes_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("used");
  QTest::newRow("owner read and write") << 0600 << true;
  QTest::newRow("owner read only") << 0400 << true;
  QTest::newRow("group may read") << 0640 << false;
  QTest::newRow("others may read") << 0604 << false;
  QTest::newRow("others may write") << 0602 << false;
}

// As ssh does, a private key others may reach is not used, and the line
// says why.
void TestSaslMechanisms::keyFileModes() {
  QFETCH(int, mode);
  QFETCH(bool, used);
  QTemporaryDir dir;
  const QString path = dir.filePath("key.pem");
  QVERIFY(Shell(dir.path(), "openssl ecparam -genkey -name prime256v1 -out key.pem"));
  // chmod reads octal digits, so 0640, which is 416 in decimal, must be passed as "640".
  QVERIFY(QProcess::execute("chmod", {QString::number(mode, 8), path}) == 0);
  QString why;
  const std::optional<QByteArray> pem = Sasl::readPrivateKeyFile(path, &why);
  QCOMPARE(bool(pem), used);
  if (used) {
    QVERIFY(pem->contains("PRIVATE KEY"));
    QVERIFY(why.isEmpty());
  } else {
    // The mode is written in base 8 after a literal 0, so 0604 reads "permissions 0604".
    QCOMPARE(why, QStringLiteral("the private key file %1 is open to others (permissions 0%2), so it is not used; "
                                 "make it its owner's alone (chmod 600)")
                      .arg(path)
                      .arg(mode, 3, 8));
  }
  // An ECDSA login reads it the same way.
  Sasl::Credentials c{"zib", {}, path, false};
  QCOMPARE(bool(Sasl::makeExchange(Sasl::Mechanism::EcdsaNist256pChallenge, c)), used);
}

QTEST_GUILESS_MAIN(TestSaslMechanisms)
#include "tst_saslmechanisms.moc"
