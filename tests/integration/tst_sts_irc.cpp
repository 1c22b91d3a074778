#include "ai/Random.h"
#include "app/App.h"
#include "irc/CertificatePin.h"
#include "irc/TcpConnection.h"
#include "support/Fakes.h"
#include "support/Ngircd.h"
#include "support/ScriptedServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// On loopback: a plain-text server that offers a strict transport policy
// sends the program to its TLS port, where a pinned self-signed certificate
// is trusted; the next start goes there with TLS at once, and a wrong pin is
// refused there without a plain-text attempt.
//
// A SASL login is configured so that the program negotiates capabilities
// (CAP LS) at all; the login itself is not what is tested.
class TestStsIrc : public QObject {
  Q_OBJECT

 private slots:
  void plainTextPolicyMovesUsToTlsAndIsRemembered();
};

namespace {

// One start of the program on the settings the test keeps between starts.
struct Start {
  explicit Start(SettingsStore& store) : Z(Tcp, Rng, Files, DataFolders::standard(), &store) {
    CapNegotiator::Settings sasl;
    sasl.mechanism = CapNegotiator::Mechanism::Plain;
    sasl.user = QStringLiteral("acct");
    Z.setSaslLogin(sasl);
    Z.setSaslPasswordSource([] { return QStringLiteral("pw"); });
  }
  bool Until(const std::function<bool()>& cond) {
    return WaitUntil(
        [&] {
          Z.session().drainLines();
          return cond();
        },
        10000);
  }

  TcpConnection Tcp;
  ClockRandom Rng;
  FakeFileChooser Files;
  App Z;
  PaneRecorder Ui{Z};
};

QSslKey KeyIn(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QSslKey(f.readAll(), QSsl::Ec) : QSslKey();
}

}  // namespace

void TestStsIrc::plainTextPolicyMovesUsToTlsAndIsRemembered() {
  TemporaryFolders folders;
  QTemporaryDir dir;
  QString why;
  QVERIFY2(MakeSelfSignedCertificate(dir.path(), &why), qPrintable(why));
  const QSslCertificate cert = QSslCertificate::fromPath(dir.filePath("self.pem")).value(0);
  const QSslKey key = KeyIn(dir.filePath("self.key"));
  QVERIFY(!cert.isNull() && !key.isNull());
  const QString fingerprint = CertificatePin::text(cert.digest(QCryptographicHash::Sha256));

  ScriptedServer tls(
      [](const QByteArray& line) -> QByteArray {
        if (line == "CAP LS 302") return ":srv CAP * LS :multi-prefix\r\n";
        if (line.startsWith("CAP REQ :")) return ":srv CAP * ACK :" + line.mid(9) + "\r\n";
        if (line == "CAP END") return ":srv 001 Zibbet :Welcome\r\n";
        return {};
      },
      cert, key);
  QVERIFY(tls.Listen());
  ScriptedServer plain([&](const QByteArray& line) -> QByteArray {
    if (line == "CAP LS 302")
      return ":srv CAP * LS :sts=port=" + QByteArray::number(tls.Port()) + ",duration=60 sasl=PLAIN\r\n";
    return {};
  });
  QVERIFY(plain.Listen());
  const ConnectFields plainFields{
      "127.0.0.1", QString::number(plain.Port()), "Zibbet", "Zibbet Chainy", "ploven", "localhost", false};
  FakeSettingsStore store;

  {
    Start first(store);
    ConnectFields f = plainFields;
    // Typed as a fingerprint is often copied: lower case, no colons.
    f.tlsFingerprint = fingerprint.toLower().remove(':');
    QVERIFY(!first.Z.connectToServer(f));
    QVERIFY2(first.Until([&] { return first.Z.session().registered(); }), qPrintable(first.Ui.ServerText));
    QCOMPARE(plain.Connections, 1);
    QCOMPARE(tls.Encrypted, 1);
    QVERIFY(first.Z.session().login().tls);
    QCOMPARE(first.Z.session().login().port, int(tls.Port()));
    QVERIFY2(first.Ui.ServerText.contains(QString("127.0.0.1 asks for TLS on port %1 (STS)").arg(tls.Port())),
             qPrintable(first.Ui.ServerText));
    // Nothing of the login went out in plain text.
    for (const QByteArray& line : plain.Lines) QVERIFY2(!line.startsWith("AUTHENTICATE"), line.constData());
    QVERIFY(!plain.Lines.contains("CAP END"));
    QVERIFY(first.Z.stsPolicies().find("127.0.0.1"));
  }

  {
    // The policy is remembered: the first attempt of the next start is TLS.
    Start next(store);
    QCOMPARE(next.Z.rememberedFields().tlsFingerprint, fingerprint);
    QVERIFY(!next.Z.connectToServer(next.Z.rememberedFields()));
    QVERIFY2(next.Until([&] { return next.Z.session().registered(); }), qPrintable(next.Ui.ServerText));
    QCOMPARE(plain.Connections, 1);
    QCOMPARE(tls.Encrypted, 2);
    QVERIFY2(next.Ui.ServerText.contains(QString("connecting to port %1 with TLS").arg(tls.Port())),
             qPrintable(next.Ui.ServerText));
  }

  {
    // Another pin: the certificate is refused, its fingerprint said, and
    // there is no plain-text attempt instead.
    Start wrong(store);
    ConnectFields f = plainFields;
    f.tlsFingerprint = CertificatePin::text(QCryptographicHash::hash("another", QCryptographicHash::Sha256));
    QVERIFY(!wrong.Z.connectToServer(f));
    const QString refused =
        QString("Connection failed: TLS certificate refused: its SHA-256 fingerprint %1 is not the pinned one")
            .arg(fingerprint);
    QVERIFY2(wrong.Until([&] { return wrong.Ui.ServerText.contains(refused); }), qPrintable(wrong.Ui.ServerText));
    QVERIFY(wrong.Ui.ServerText.contains("No plain-text attempt follows"));
    QCOMPARE(plain.Connections, 1);
    QCOMPARE(tls.Encrypted, 2);
  }
}

QTEST_GUILESS_MAIN(TestStsIrc)
#include "tst_sts_irc.moc"
