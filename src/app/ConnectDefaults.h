#pragma once

#include <QString>
#include <QStringList>

// The connect dialog's fixed contents, as every opening shows them afresh.
struct ConnectDefaults {
  static QStringList servers();
  static QString port();
  static QString nick();
  static QString realName();
  static QString userName();
  static QString hostName();
};
