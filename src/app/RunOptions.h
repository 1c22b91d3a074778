#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Settings;

// What the command line asks of this run, for the window and for the
// headless program alike. Everything but --headless, --help, --version and
// --data-dir is a change to the remembered settings, made as the window
// would make it.
struct RunOptions {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::optional<QString> server;
  std::optional<int> port;
  bool tls = false;
  std::optional<QString> nick;
  QStringList join;
  QStringList listen;
  QStringList participate;
  std::optional<int> percent;
  std::optional<QString> saslUser;
  // Absolute; the file is read at each connect, never copied.
  std::optional<QString> saslPasswordFile;
  // As the settings keep it ("AB:CD:..."); empty forgets the pin.
  std::optional<QString> tlsFingerprint;
  // "auto" or a mechanism's name as the settings keep it.
  std::optional<QString> saslMechanism;
  // Absolute: the client certificate of TLS connections, its key, and the
  // ECDSA key of the login.
  std::optional<QString> tlsCert;
  std::optional<QString> tlsKey;
  std::optional<QString> saslKey;
  // Absolute; empty for the user's own folders.
  QString dataDir;
  // Qt's own window-system options (-platform, -style, -display...) were
  // given; they are left on the command line for the window to take.
  bool windowSystemOptions = false;
};

// The exit status of a command line that cannot be carried out: 2, as the
// shell's own tools use for misuse, so a service manager set not to restart
// on it (RestartPreventExitStatus=2) does not loop on a typing error.
constexpr int UsageExitStatus = 2;

// Reads the arguments (the program's name first). On a bad value, *error is
// one line that names the option and says why, and the result is to be
// thrown away.
RunOptions parseRunOptions(const QStringList& arguments, QString* error);

// The text --help prints.
QString runOptionsHelp();

// Writes the options into the settings: the server fields, every channel
// named by --join, --listen or --participate added to those joined, and
// their options ("listen"/"participate" = "on", "percent").
void applyRunOptions(const RunOptions& options, Settings& settings);
