#pragma once

#include <QString>

#include <optional>

// What the connect dialog holds when the operator presses Connect.
struct ConnectFields {
  QString server;
  QString port;
  QString nick;
  QString realName;
  QString userName;
  QString hostName;
  bool useTls = false;
  // Tried in order when the nick is refused, separated by commas or blanks;
  // empty for the built-in ones.
  QString altNicks{};
  // "" (no login), "auto" or a mechanism's name (Sasl::choosableNames()).
  QString saslMechanism{};
  QString saslUser{};
  // As typed; empty keeps the password kept from before.
  QString saslPassword{};
  // A failed login ends the connection instead of going on without it.
  bool saslRequired = false;
  // The client certificate of TLS connections (for EXTERNAL) and its key
  // (PEM files).
  QString clientCertFile{};
  QString clientKeyFile{};
  // The pinned server certificate's SHA-256 fingerprint; empty for none.
  QString tlsFingerprint{};
  // For ECDSA-NIST256P-CHALLENGE: the private key (PEM).
  QString saslKeyFile{};
};

// The port a port text gives, or nothing when it gives no port we accept.
std::optional<int> parsePort(const QString& text);
