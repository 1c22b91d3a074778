#pragma once

// The lines of Debian's fortunes package (the files without an extension
// under /usr/share/games/fortunes), each fortune's lines together, in file
// order; the program exits when there are none.
#include "irc/Framing.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

inline std::vector<QStringList> FortuneTexts() {
  const char* const folder = "/usr/share/games/fortunes";
  std::vector<QStringList> fortunes;
  const QDir dir(QString::fromLatin1(folder));
  for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
    if (name.contains(QLatin1Char('.'))) continue;
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QStringList current;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = DecodeLine(raw).trimmed();
      if (line == QLatin1String("%")) {
        if (!current.isEmpty()) fortunes.push_back(current);
        current.clear();
      } else if (!line.isEmpty()) {
        current.append(line);
      }
    }
    if (!current.isEmpty()) fortunes.push_back(current);
  }
  if (fortunes.empty()) {
    std::fprintf(stderr, "no fortunes in %s (Debian package fortunes)\n", folder);
    std::exit(1);
  }
  return fortunes;
}
