// Arbitrary bytes as the settings file, read as the program reads it at its
// start: the file is looked at and read, every value checked and taken (or
// its default), and what the reader made of it written out again, which
// must read back the same.
#include "FuzzSupport.h"

#include "app/Settings.h"
#include "app/SettingsIni.h"
#include "app/SettingsStore.h"
#include "channels/ChannelTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  const SettingsIni::Parsed parsed = SettingsIni::parse(bytes);
  if (SettingsIni::parse(SettingsIni::write(parsed.values)).values != parsed.values) std::abort();

  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("zibbet.ini"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
  }
  IniSettingsStore store(path);
  Settings settings(store);
  for (const QString& line : settings.problems())
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) std::abort();
  const ServerPrefs server = settings.server();
  if (server.port < 1 || server.port > 65535 || server.host.isEmpty() || server.nick.isEmpty()) std::abort();
  for (const QString& channel : settings.channels()) {
    if (!Settings::joinable(channel)) std::abort();
    settings.joinKey(channel);
  }
  for (const QString& group : store.childGroups(QStringLiteral("channels"))) {
    const QString channel = QUrl::fromPercentEncoding(group.toLatin1());
    for (const QString& option : ChannelTable::optionNames()) settings.channelOption(channel, option);
  }
  settings.showTimestamps();
  settings.chainWarnBytes();
  return 0;
}
