#pragma once

#include <QString>

// Where the program keeps what it writes: the settings file in the config
// folder; chains, recovery copies and a password file without a keyring in
// the data folder. The user's own folders by default; one folder for both
// when a program is told where (several bots side by side).
struct DataFolders {
  QString config;
  QString data;

  // The user's config and data folders for this program (XDG), read now.
  static DataFolders standard();
  // Everything under dir.
  static DataFolders under(const QString& dir);

  QString settingsFile() const { return config + QStringLiteral("/zibbet.ini"); }
  // The folder of the chains kept without a manual save; the Save and Load
  // dialogs start here too.
  QString chainsFolder() const { return data + QStringLiteral("/chains"); }
  QString recoveryFolder() const { return data + QStringLiteral("/recovery"); }
  // The channels' logs, a folder per network and channel.
  QString logsFolder() const { return data + QStringLiteral("/logs"); }
};
