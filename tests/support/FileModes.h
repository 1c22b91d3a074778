#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// The umask for one case, put back however the case ends.
struct ScopedUmask {
  explicit ScopedUmask(mode_t mask) : Old(::umask(mask)) {}
  ~ScopedUmask() { ::umask(Old); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  mode_t Old;
};

// "name 700": path relative to root and its permission bits as lstat gives
// them, or "name missing"; a failed comparison shows which path it was.
inline QString ModeOf(const QString& root, const QString& path) {
  struct stat st;
  const QString shown = QDir(root).relativeFilePath(path);
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return shown + QStringLiteral(" missing");
  return shown + QLatin1Char(' ') + QString::number(st.st_mode & 07777, 8);
}

// The same form for an expected mode.
inline QString ModeText(const QString& root, const QString& path, int mode) {
  return QDir(root).relativeFilePath(path) + QLatin1Char(' ') + QString::number(mode, 8);
}
