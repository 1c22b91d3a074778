/*
 * Picks the SASL mechanisms a login can use and produces the client's side of each one's
 * conversation. Configuration text becomes a Mechanism through fromName, choose turns that into an
 * ordered list the credentials and the server's offer both allow, and makeExchange builds the
 * object for one entry. Every call of next() takes one server message and gives back either bytes
 * to send or an error text. An exchange counts its own steps and cannot be rewound, so each login
 * attempt needs a new one. Nothing here encodes replies for the wire: data is the raw message.
 */
#include "irc/SaslMechanisms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

namespace Sasl {

namespace {

// Ties a mechanism to its protocol name. The table below serves name(), fromName() and choose()
// alike, so a new entry becomes recognised by name and a candidate for Auto at once; it also needs
// a case in Missing and in makeExchange.
struct Named {
  Mechanism mechanism;
  const char* name;
};
// Strongest first: the order Auto tries them in.
const Named Names[] = {{Mechanism::External, "EXTERNAL"},
                       {Mechanism::EcdsaNist256pChallenge, "ECDSA-NIST256P-CHALLENGE"},
                       {Mechanism::ScramSha256, "SCRAM-SHA-256"},
                       {Mechanism::Plain, "PLAIN"}};

// What a mechanism needs of the login; empty when it has it.
QString Missing(Mechanism m, const Credentials& c, bool chosen) {
  switch (m) {
    case Mechanism::Plain:
    case Mechanism::ScramSha256:
      // Both password mechanisms share these checks, so a NUL is refused for SCRAM-SHA-256 too,
      // although only PLAIN uses NUL as its separator.
      if (c.user.isEmpty() || c.password.isEmpty())
        return QStringLiteral("%1 needs an account name and a password").arg(name(m));
      // A NUL would shift the fields of the PLAIN message.
      if (c.user.contains(QChar(0)) || c.password.contains(QChar(0)))
        return QStringLiteral("the account name or password contains a NUL character");
      return {};
    case Mechanism::EcdsaNist256pChallenge:
      if (c.user.isEmpty() || c.keyFile.isEmpty())
        return QStringLiteral("%1 needs an account name and a key file").arg(name(m));
      return {};
    case Mechanism::External:
      // Chosen by name, the server judges the certificate (or its absence).
      if (!chosen && !c.clientCertificate) return QStringLiteral("EXTERNAL needs a client certificate over TLS");
      return {};
    // None and Auto end here. choose() deals with both before asking, so it never gets this
    // answer.
    default:
      return QStringLiteral("no mechanism");
  }
}

// Takes the key first, as the SCRAM formulas are written; Qt's function wants the message first,
// hence the swap.
QByteArray Hmac(const QByteArray& key, const QByteArray& message) {
  return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// A comparison that takes as long wherever the first difference is.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered instead of ending the loop: 0x41 against 0x43 leaves 0x02 set in
  // diff, and no later byte can clear it.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The reply carries no data, only the reason, worded to be read by the operator.
Reply Failure(const QString& why) {
  Reply r;
  r.error = why;
  return r;
}

// secret is set for the PLAIN message and the SCRAM proof, the two replies that hold the password
// or something computed from it. Empty data is a valid reply and differs from a failure by its
// empty error.
Reply Data(const QByteArray& data, bool secret = false) {
  Reply r;
  r.data = data;
  r.secret = secret;
  return r;
}

// PLAIN is a single message, so whatever the server sent first is ignored and a second call is an
// error.
class PlainExchange : public Exchange {
 public:
  explicit PlainExchange(const Credentials& c) : m_c(c) {}
  Reply next(const QByteArray&) override {
    if (m_sent) return Failure(QStringLiteral("the server asked for more after the PLAIN message"));
    m_sent = true;
    const QByteArray user = m_c.user.toUtf8();
    // The fields are the identity to act as, the account that logs in and the password, parted by
    // NULs: user "ann" with password "pw" gives ann, NUL, ann, NUL, pw. Missing() has to have
    // refused NULs in the fields beforehand.
    return Data(user + '\0' + user + '\0' + m_c.password.toUtf8(), true);
  }

 private:
  Credentials m_c;
  bool m_sent = false;
};

// Needs no credentials of its own: the certificate was already presented when the TLS connection
// was made.
class ExternalExchange : public Exchange {
 public:
  Reply next(const QByteArray&) override {
    if (m_sent) return Failure(QStringLiteral("the server asked for more after the EXTERNAL message"));
    m_sent = true;
    // The certificate is the credential; an empty message asks for the
    // account it is registered to.
    return Data({});
  }

 private:
  bool m_sent = false;
};

// Two replies: the account name, then the signature over the server's challenge. The key's bytes
// are read before the exchange is built, but parsed only when there is something to sign.
class EcdsaExchange : public Exchange {
 public:
  EcdsaExchange(const Credentials& c, const QByteArray& pem) : m_user(c.user.toUtf8()), m_pem(pem) {}
  Reply next(const QByteArray& message) override {
    if (m_step == 0) {
      ++m_step;
      return Data(m_user);
    }
    // The step moves on before the challenge is looked at, so a challenge of the wrong length or a
    // failed signature ends the exchange; it cannot be answered again.
    if (m_step++ != 1) return Failure(QStringLiteral("the server asked for more after the signature"));
    // The services send 32 random bytes to sign.
    if (message.size() != 32)
      return Failure(QStringLiteral("the server's challenge is %1 bytes long, not 32").arg(message.size()));
    QString why;
    const std::optional<QByteArray> signature = signChallenge(m_pem, message, &why);
    if (!signature) return Failure(why);
    return Data(*signature);
  }

 private:
  QByteArray m_user;
  QByteArray m_pem;
  int m_step = 0;
};

// RFC 5802 with SHA-256 (RFC 7677), without channel binding.
class ScramExchange : public Exchange {
 public:
  // Fewer rounds make a guessed password cheap to test against what the
  // server sent; more would hold the program: each round takes about 1 us,
  // on the thread that draws the window.
  static constexpr int MinIterations = 4096;
  // At the rate above, the upper limit holds the window for about 0.2 s and the lower one for
  // about 4 ms.
  static constexpr int MaxIterations = 200000;
  // 120 bits, 20 printable characters.
  static constexpr int NonceBytes = 15;

  // The random source is passed in, so a fixed nonce can make the whole exchange repeatable.
  ScramExchange(const Credentials& c, const RandomBytes& random)
      : m_user(c.user), m_password(c.password), m_random(random) {}

  // The three steps depend on each other: clientFirst leaves the nonce and message that
  // clientFinal signs, and clientFinal leaves the signature that checkServerFinal compares. The
  // counter advances even when a step fails, so no step runs twice.
  Reply next(const QByteArray& message) override {
    switch (m_step++) {
      case 0:
        return clientFirst();
      case 1:
        return clientFinal(message);
      case 2:
        return checkServerFinal(message);
      default:
        return Failure(QStringLiteral("the server asked for more after its SCRAM-SHA-256 signature"));
    }
  }
  // Becomes true only once checkServerFinal has accepted the signature. A server that reports
  // success without sending one leaves it false.
  bool serverProven() const override { return m_proven; }

 private:
  Reply clientFirst() {
    // Base64 contains no comma, so the nonce cannot break the comma-separated message it is put
    // into.
    m_nonce = m_random(NonceBytes).toBase64();
    QString user = prepare(m_user);
    // "=" has to be replaced first, or the "=" of a fresh "=2C" would be escaped again. "a,b=c"
    // becomes "a=2Cb=3Dc".
    user.replace(QLatin1Char('='), QLatin1String("=3D")).replace(QLatin1Char(','), QLatin1String("=2C"));
    // Kept without the "n,," header, because the signed text in clientFinal begins with exactly
    // this part.
    m_clientFirstBare = "n=" + user.toUtf8() + ",r=" + m_nonce;
    return Data("n,," + m_clientFirstBare);
  }

  Reply clientFinal(const QByteArray& serverFirst) {
    QByteArray nonce, salt;
    int iterations = 0;
    // Attributes are taken in any order, and a repeated one overwrites the earlier. A missing or
    // unreadable "i=" leaves iterations at 0, which the range check below refuses.
    for (const QByteArray& part : serverFirst.split(',')) {
      if (part.startsWith("m=")) return Failure(QStringLiteral("the server asks for a SCRAM extension we do not know"));
      if (part.startsWith("r=")) nonce = part.mid(2);
      if (part.startsWith("s=")) salt = QByteArray::fromBase64(part.mid(2));
      if (part.startsWith("i=")) iterations = part.mid(2).toInt();
    }
    // The server's nonce goes on from ours: otherwise this is not the answer
    // to our message.
    if (nonce.size() <= m_nonce.size() || !nonce.startsWith(m_nonce) || salt.isEmpty())
      return Failure(QStringLiteral("the server's first SCRAM-SHA-256 message is not an answer to ours"));
    // Checked before the key derivation, whose running time grows with this number chosen by the
    // server.
    if (iterations < MinIterations || iterations > MaxIterations)
      return Failure(QStringLiteral("the server asks for %1 SCRAM-SHA-256 iterations (we take %2 to %3)")
                         .arg(iterations)
                         .arg(MinIterations)
                         .arg(MaxIterations));
    // The password goes through prepare() so that it yields the same key however its characters
    // were composed. The 32 bytes are the length of a SHA-256 result.
    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                                 prepare(m_password).toUtf8(), salt, iterations, 32);
    const QByteArray clientKey = Hmac(salted, "Client Key");
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    // "biws" is base64("n,,"): no channel binding, no other identity.
    const QByteArray finalBare = "c=biws,r=" + nonce;
    // The server's message goes in exactly as received, not rebuilt from the parsed parts: both
    // sides must sign identical bytes, or proof and server signature fail.
    const QByteArray authMessage = m_clientFirstBare + ',' + serverFirst + ',' + finalBare;
    const QByteArray signature = Hmac(storedKey, authMessage);
    QByteArray proof = clientKey;
    // Both values are 32 bytes. The server, holding storedKey, computes the same signature, XORs
    // it away to get clientKey back and checks that its hash is storedKey, so clientKey itself is
    // never sent in the open.
    for (qsizetype i = 0; i < proof.size(); ++i) proof[i] = char(proof[i] ^ signature[i]);
    // Computed now, while the salted password is at hand, and kept for the next message. Only
    // someone holding the account's server key can produce the same value.
    m_serverSignature = Hmac(Hmac(salted, "Server Key"), authMessage);
    m_password.fill(QChar(0));
    return Data(finalBare + ",p=" + proof.toBase64(), true);
  }

  Reply checkServerFinal(const QByteArray& serverFinal) {
    // A refusal is told apart from a wrong signature, and at most 100 characters of the server's
    // text are passed on.
    if (serverFinal.startsWith("e="))
      return Failure(QStringLiteral("the server refused the SCRAM-SHA-256 login: ") +
                     QString::fromUtf8(serverFinal.mid(2)).left(100));
    if (!serverFinal.startsWith("v=") || !SameBytes(QByteArray::fromBase64(serverFinal.mid(2)), m_serverSignature))
      return Failure(QStringLiteral(
          "the server's SCRAM-SHA-256 signature is wrong, so it does not know the password and is not the server "
          "it claims to be"));
    m_proven = true;
    // The protocol has nothing left to say; the empty reply only acknowledges the server's last
    // message.
    return Data({});
  }

  QString m_user;
  QString m_password;
  RandomBytes m_random;
  QByteArray m_nonce;
  QByteArray m_clientFirstBare;
  QByteArray m_serverSignature;
  int m_step = 0;
  bool m_proven = false;
};

// Owners of OpenSSL objects.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// An encrypted key is refused rather than asked about on the terminal.
int NoPassphrase(char*, int, int, void*) { return -1; }

}  // namespace

// None gives an empty string, which fromName() reads back as None.
QString name(Mechanism m) {
  if (m == Mechanism::Auto) return QStringLiteral("auto");
  for (const Named& n : Names)
    if (n.mechanism == m) return QString::fromLatin1(n.name);
  return {};
}

// Blank text means no SASL, while an unknown word gives nullopt, so a misspelt setting can be
// reported instead of silently turning the login off.
std::optional<Mechanism> fromName(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return Mechanism::None;
  if (t.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) return Mechanism::Auto;
  for (const Named& n : Names)
    if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) return n.mechanism;
  return std::nullopt;
}

// None is left out, having no name to show. The order is for display and is independent of the
// order Auto tries.
QStringList choosableNames() {
  return {name(Mechanism::Auto), name(Mechanism::Plain), name(Mechanism::External), name(Mechanism::ScramSha256),
          name(Mechanism::EcdsaNist256pChallenge)};
}

// An empty result means no mechanism fits, and why then says the reason; otherwise why is cleared.
// With an account name and password but no key file or certificate, Auto against an offer of PLAIN
// and SCRAM-SHA-256 gives SCRAM-SHA-256, then PLAIN.
QList<Mechanism> choose(Mechanism configured, const Credentials& credentials, const QStringList& offered,
                        QString* why) {
  const auto isOffered = [&](Mechanism m) {
    // An empty list means the server did not say what it offers, so every mechanism counts as
    // offered rather than none.
    return offered.isEmpty() || offered.contains(name(m), Qt::CaseInsensitive);
  };
  QString none;
  QList<Mechanism> order;
  if (configured == Mechanism::None) {
    none = QStringLiteral("no mechanism");
  } else if (configured != Mechanism::Auto) {
    // Missing credentials are reported ahead of a missing offer, since the operator can mend
    // those.
    none = Missing(configured, credentials, true);
    if (none.isEmpty() && !isOffered(configured))
      none = QStringLiteral("the server offers %1, not %2").arg(offered.join(QLatin1Char(',')), name(configured));
    if (none.isEmpty()) order.append(configured);
  } else {
    QStringList usable;
    for (const Named& n : Names) {
      if (!Missing(n.mechanism, credentials, false).isEmpty()) continue;
      // usable is filled regardless of the offer, so the message can tell a login that lacks
      // credentials from one whose mechanisms the server does not offer.
      usable.append(QString::fromLatin1(n.name));
      if (isOffered(n.mechanism)) order.append(n.mechanism);
    }
    if (usable.isEmpty())
      none = QStringLiteral(
          "the login needs an account name with a password or a key file, or a client certificate "
          "over TLS");
    else if (order.isEmpty())
      none = QStringLiteral("the server offers %1; this login can use %2")
                 .arg(offered.join(QLatin1Char(',')), usable.join(QLatin1Char(',')));
  }
  if (why) *why = order.isEmpty() ? none : QString();
  return order;
}

QByteArray systemRandomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  // Each byte is filled by its own draw from the operating system's generator, so the
  // uninitialized array is fully overwritten.
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return bytes;
}

// Does not check the credentials again apart from the key file: the mechanism is expected to come
// from choose(). On nullptr the reason is in why; on success why is left as it was.
std::unique_ptr<Exchange> makeExchange(Mechanism m, const Credentials& credentials, const RandomBytes& random,
                                       QString* why) {
  switch (m) {
    case Mechanism::Plain:
      return std::make_unique<PlainExchange>(credentials);
    case Mechanism::External:
      return std::make_unique<ExternalExchange>();
    case Mechanism::ScramSha256:
      return std::make_unique<ScramExchange>(credentials, random ? random : RandomBytes(systemRandomBytes));
    case Mechanism::EcdsaNist256pChallenge: {
      // Read here so that an unreadable or exposed key file fails before the server has been sent
      // anything by this exchange.
      const std::optional<QByteArray> pem = readPrivateKeyFile(credentials.keyFile, why);
      if (!pem) return nullptr;
      return std::make_unique<EcdsaExchange>(credentials, *pem);
    }
    default:
      if (why) *why = QStringLiteral("no mechanism");
      return nullptr;
  }
}

// Returns the problem, or an empty string when only the owner has access. The file must be open,
// since its handle is what is examined.
QString keyFileExposed(const QFile& file) {
  // The mode of the file opened, not of a name that may have changed since.
  struct stat st {};
  if (fstat(file.handle(), &st) != 0)
    return QStringLiteral("the key file %1 could not be examined").arg(file.fileName());
  // Any single bit for group or others is enough: mode 0640 leaves 040 and is refused, 0600 leaves
  // 0 and passes. The message then shows the mode as four octal digits.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return {};
  return QStringLiteral(
             "the private key file %1 is open to others (permissions %2), so it is not used; make it its owner's "
             "alone (chmod 600)")
      .arg(file.fileName())
      .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

std::optional<QByteArray> readPrivateKeyFile(const QString& path, QString* why) {
  QFile file(path);
  QString problem;
  if (!file.open(QIODevice::ReadOnly))
    problem = QStringLiteral("the key file %1 could not be read: %2").arg(path, file.errorString());
  else
    problem = keyFileExposed(file);
  if (!problem.isEmpty()) {
    if (why) *why = problem;
    return std::nullopt;
  }
  // Read through the handle whose mode was just checked, so a file swapped in under the same name
  // is not picked up. An empty file still counts as read; signChallenge then finds no key in it.
  return file.readAll();
}

// Returns the signature in the DER form OpenSSL writes. why is touched only on failure and may be
// null.
std::optional<QByteArray> signChallenge(const QByteArray& pem, const QByteArray& challenge, QString* why) {
  const auto fail = [why](const QString& text) {
    if (why) *why = text;
    return std::nullopt;
  };
  // The BIO reads pem in place without copying it, so pem has to outlive it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
  if (!bio) return fail(QStringLiteral("out of memory"));
  // Other blocks before the key (openssl ecparam's parameters, the text
  // atheme-ecdsakeygen prints around it) are passed over.
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!key) return fail(QStringLiteral("the key file holds no private key in PEM without a passphrase"));
  char group[64] = {};
  size_t groupLength = 0;
  // The curve goes by two names, and either is accepted. Other curves are refused here because the
  // mechanism is defined for P-256 alone.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC ||
      !EVP_PKEY_get_group_name(key.get(), group, sizeof group, &groupLength) ||
      (qstrcmp(group, "prime256v1") != 0 && qstrcmp(group, "P-256") != 0))
    return fail(QStringLiteral("the key file's key is no P-256 (prime256v1) elliptic curve key"));
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t length = 0;
  // No digest is set: the challenge is signed as it is.
  const auto* data = reinterpret_cast<const unsigned char*>(challenge.constData());
  // The first EVP_PKEY_sign call has no output buffer and only asks for the largest size the
  // signature may take.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, data, size_t(challenge.size())) <= 0)
    return fail(QStringLiteral("the challenge could not be signed"));
  QByteArray signature(qsizetype(length), Qt::Uninitialized);
  if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                    size_t(challenge.size())) <= 0)
    return fail(QStringLiteral("the challenge could not be signed"));
  // A DER signature varies in length, so the second call may write fewer bytes than were reserved;
  // without the cut, uninitialized bytes would be sent after it.
  signature.resize(qsizetype(length));
  return signature;
}

// Compatibility forms are folded together: the single character "ﬁ" becomes the two letters "fi".
// SCRAM needs this because both sides derive keys from the text; PLAIN sends the name and password
// as they were entered.
QString prepare(const QString& text) { return text.normalized(QString::NormalizationForm_KC); }

}  // namespace Sasl
