/*
 * Works out where settings and data live, from the platform's standard locations or as one given
 * folder for both, with trailing slashes cut off.
 */
#include "channels/DataFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// "/a//" becomes "/a", while a lone "/" stays because chopping it would leave an empty path.
QString Trimmed(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

QString Location(QStandardPaths::StandardLocation where, const QString& fallback) {
  const QString found = QStandardPaths::writableLocation(where);
  return Trimmed(found.isEmpty() ? QDir::homePath() + fallback : found);
}

}  // namespace

DataFolders DataFolders::standard() {
  // The organisation part stays empty so that both are plain "zibbet"
  // folders: ~/.config/zibbet and ~/.local/share/zibbet.
  return {Location(QStandardPaths::AppConfigLocation, QStringLiteral("/.config/zibbet")),
          Location(QStandardPaths::AppDataLocation, QStringLiteral("/.local/share/zibbet"))};
}

DataFolders DataFolders::under(const QString& dir) {
  const QString root = Trimmed(QDir(dir).absolutePath());
  return {root, root};
}
