/*
 * Supplies fixed literals and keeps no state, so calls may come in any order; the port is text
 * like the field it fills, which parsePort turns into 6667.
 */
#include "app/ConnectDefaults.h"

QStringList ConnectDefaults::servers() {
  return {QStringLiteral("irc.example.chat"), QStringLiteral("irc.oftc.net"), QStringLiteral("irc.eu.undernet.org"),
          QStringLiteral("irc.rizon.net")};
}
QString ConnectDefaults::port() { return QStringLiteral("6667"); }
QString ConnectDefaults::nick() { return QStringLiteral("Zibbet"); }
QString ConnectDefaults::realName() { return QStringLiteral("Zibbet Chainy"); }
QString ConnectDefaults::userName() { return QStringLiteral("ploven"); }
QString ConnectDefaults::hostName() { return QStringLiteral("localhost"); }
