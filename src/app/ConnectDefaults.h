#pragma once

#include <QString>
#include <QStringList>

// The connect dialog's built-in contents: the servers it always offers, and
// what its fields hold before anything was remembered.
struct ConnectDefaults {
  static QStringList servers();
  static QString port();
  static QString nick();
  static QString realName();
  static QString userName();
  static QString hostName();
};
