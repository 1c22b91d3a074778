#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QSslCertificate;

// A server certificate trusted by its SHA-256 fingerprint alone, as the
// operator copied it from the server's admin or from our own refusal line.
namespace CertificatePin {
// The 32 bytes a fingerprint text names: 64 hex digits, in either letter
// case, with or without a colon between pairs (blanks around are dropped);
// nothing for any other text.
std::optional<QByteArray> parse(const QString& text);
// How a fingerprint is shown and kept: "AB:CD:...", as openssl prints it.
QString text(const QByteArray& digest);
// The SHA-256 fingerprint of a certificate's DER bytes.
QByteArray of(const QSslCertificate& certificate);
}  // namespace CertificatePin
