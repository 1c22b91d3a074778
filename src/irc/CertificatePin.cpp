#include "irc/CertificatePin.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslCertificate>

namespace CertificatePin {

std::optional<QByteArray> parse(const QString& text) {
  // A colon may stand between any two pairs, never inside one: "A:BC" is a
  // typing error, not a fingerprint.
  static const QRegularExpression pairs(QStringLiteral("^[0-9A-Fa-f]{2}(:?[0-9A-Fa-f]{2}){31}$"));
  const QString trimmed = text.trimmed();
  if (!pairs.match(trimmed).hasMatch()) return std::nullopt;
  return QByteArray::fromHex(trimmed.toLatin1().replace(':', QByteArray()));
}

QString text(const QByteArray& digest) { return QString::fromLatin1(digest.toHex(':').toUpper()); }

QByteArray of(const QSslCertificate& certificate) {
  return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

}  // namespace CertificatePin
