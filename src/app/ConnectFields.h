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
};

// The port a port text gives, or nothing when it gives no port we accept.
std::optional<int> parsePort(const QString& text);
