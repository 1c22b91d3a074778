#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The SASL mechanisms a login can use, the choice among them, and the
// messages of each: the arithmetic of one exchange, without the lines that
// carry it (CapNegotiator sends those).
namespace Sasl {

// Auto lets the server's offer decide among the mechanisms the login has
// credentials for.
enum class Mechanism { None, Plain, External, ScramSha256, EcdsaNist256pChallenge, Auto };

// The name on the wire (and in the settings): "PLAIN", ..., "auto"; empty
// for None.
QString name(Mechanism m);
// The mechanism a name gives, letter case aside ("" is None); nothing for a
// name we do not know.
std::optional<Mechanism> fromName(const QString& text);
// The names the operator may choose, auto first.
QStringList choosableNames();

// What the login holds to prove who it is.
struct Credentials {
  QString user;
  QString password;
  // A PEM file with the P-256 private key registered with the account.
  QString keyFile;
  // The TLS connection presents a client certificate.
  bool clientCertificate = false;
};

// The mechanisms to try in order, the strongest first: the one configured,
// or with Auto each that the credentials allow and the server offers
// (offered empty: the server named none, so each is tried). Empty when
// nothing fits; *why then says why, without a secret.
QList<Mechanism> choose(Mechanism configured, const Credentials& credentials, const QStringList& offered, QString* why);

// One reply of ours in an exchange.
struct Reply {
  QByteArray data;
  // It holds the password or what is made of it: never shown or logged.
  bool secret = false;
  // Set when the exchange cannot go on; data is then unused. The server
  // broke the mechanism's rules (or gave a wrong SCRAM signature): the login
  // ends there, and no other mechanism is offered what it holds.
  QString error;
};

// The client's side of one mechanism's exchange: next() takes each message
// of the server in turn (the first is the empty one that answers our
// AUTHENTICATE) and gives what to send.
class Exchange {
 public:
  virtual ~Exchange() = default;
  virtual Reply next(const QByteArray& serverMessage) = 0;
  // Whether the server has proven itself as far as the mechanism asks
  // (SCRAM's server signature); a success it claims before that is not
  // taken.
  virtual bool serverProven() const { return true; }
};

// Gives count random bytes; SCRAM's client nonce is drawn from it.
using RandomBytes = std::function<QByteArray(int count)>;
// The system's cryptographic generator.
QByteArray systemRandomBytes(int count);

// Nothing, with *why, when the mechanism cannot start: its key file is
// unreadable or open to others.
std::unique_ptr<Exchange> makeExchange(Mechanism m, const Credentials& credentials,
                                       const RandomBytes& random = systemRandomBytes, QString* why = nullptr);

// Why a private key file that is open may not be used: the group or others
// may read or change it, as ssh refuses such a key. Empty when it is its
// owner's alone.
QString keyFileExposed(const QFile& file);

// A private key file, read when it is ours alone: one that the group or
// others may read is refused, as ssh refuses such a key. Nothing, with *why,
// when it cannot be read or is refused.
std::optional<QByteArray> readPrivateKeyFile(const QString& path, QString* why);

// The DER ECDSA signature of a server's challenge (signed as it is, as the
// digest) with the P-256 key in pem; nothing, with *why, when the key is no
// such key.
std::optional<QByteArray> signChallenge(const QByteArray& pem, const QByteArray& challenge, QString* why);

// SASLprep as far as a password typed on one keyboard needs it: the
// compatibility composition (NFKC); SCRAM's names escape "=" and "," too.
QString prepare(const QString& text);

}  // namespace Sasl
