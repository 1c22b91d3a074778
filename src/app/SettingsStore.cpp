/*
 * Keeps the settings in a sorted map and reconciles that map with an INI file on disk. Lookups and
 * changes work on the map alone; a change also records what it touched, and the file waits for
 * sync(). There the file's identity is compared with the one last seen, another program's edit is
 * read in, the recorded changes are replayed over it and the merged map is written out. A path or
 * file that cannot be used switches the object to memory only for good, while a failed write keeps
 * the record for another try.
 */
#include "app/SettingsStore.h"

#include "ai/PrivateFiles.h"
#include "app/SettingsIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("no regular file");
}

// Nanoseconds count too: two writes of the same size within one second would otherwise look alike.
IniSettingsStore::FileId IdOf(const struct stat& st) {
  return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
          qint64(st.st_mtim.tv_nsec)};
}

// What the settings path holds, looked at without opening it: opening a
// named pipe would wait for a writer, and a device is no file to replace.
struct Look {
  enum Kind { Missing, Regular, Refused } kind = Missing;
  bool link = false;
  // Filled only for Regular; through a link it describes the target, not the link.
  struct stat st {};
  // For Refused: why, as the start of a note.
  QString why;
};

Look LookAt(const QString& path) {
  Look look;
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) {
    // A missing file is no trouble: kind is still Missing, and a later write may create it.
    if (errno == ENOENT) return look;
    look.kind = Look::Refused;
    look.why = QStringLiteral("Could not read the settings file %1 (%2)").arg(path, ErrorText(errno));
    return look;
  }
  if (S_ISLNK(st.st_mode)) {
    look.link = true;
    // Overwrites st with the target's data, so the checks and the identity below concern the file
    // behind the link. ENOENT here means a dangling link, since lstat has just found the link
    // itself.
    if (::stat(native.constData(), &st) != 0) {
      look.kind = Look::Refused;
      look.why = errno == ENOENT
                     ? QStringLiteral("The settings file %1 is a link to nothing").arg(path)
                     : QStringLiteral("Could not follow the settings file's link %1 (%2)").arg(path, ErrorText(errno));
      return look;
    }
    if (!S_ISREG(st.st_mode)) {
      look.kind = Look::Refused;
      look.why = QStringLiteral("The settings file %1 is a link to %2 (%3), not to a regular file")
                     .arg(path, QFileInfo(path).symLinkTarget(), KindOf(st.st_mode));
      return look;
    }
  } else if (S_ISDIR(st.st_mode)) {
    look.kind = Look::Refused;
    look.why = QStringLiteral("The settings path %1 is a folder, not a file").arg(path);
    return look;
  } else if (!S_ISREG(st.st_mode)) {
    look.kind = Look::Refused;
    look.why = QStringLiteral("The settings file %1 is %2, not a regular file").arg(path, KindOf(st.st_mode));
    return look;
  }
  look.kind = Look::Regular;
  look.st = st;
  return look;
}

QString TooBig(const QString& path) {
  return QStringLiteral("The settings file %1 is too big to be one (over %2 MiB)")
      .arg(path, QString::number(IniSettingsStore::MaxFileBytes >> 20));
}

}  // namespace

IniSettingsStore::IniSettingsStore(const QString& path) : m_path(path) {
  // The result can be ignored: a refused file leaves m_values empty and has already set
  // m_memoryOnly. m_started must follow, as the wording of the note depends on it.
  read(&m_values);
  m_started = true;
}

IniSettingsStore::~IniSettingsStore() { sync(); }

void IniSettingsStore::note(const QString& line) { m_notes.append(line); }

QStringList IniSettingsStore::takeNotes() { return std::exchange(m_notes, {}); }

void IniSettingsStore::keepInMemory(const QString& why) {
  // Nothing sets this back, so sync() returns early from here on and the file stays untouched.
  m_memoryOnly = true;
  note(why + (m_started ? QStringLiteral("; it is left as it is, and from now on the settings are kept in "
                                         "memory only.")
                        : QStringLiteral("; it is left as it is, and this run goes on the command line's "
                                         "options alone, keeping its settings in memory only.")));
}

// On false, into is unchanged and keepInMemory() has been called, so callers only need to stop.
bool IniSettingsStore::read(QMap<QString, QVariant>* into) {
  const Look look = LookAt(m_path);
  if (look.kind == Look::Refused) {
    keepInMemory(look.why);
    return false;
  }
  if (look.kind == Look::Missing) {
    into->clear();
    m_seen.reset();
    return true;
  }
  // Not blocking: what was a file a moment ago may be a named pipe now.
  const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    keepInMemory(QStringLiteral("Could not read the settings file %1 (%2)").arg(m_path, ErrorText(errno)));
    return false;
  }
  // Asked of the open descriptor, not the path, which may name another file since LookAt().
  struct stat st {};
  QByteArray bytes;
  QString trouble;
  if (::fstat(fd, &st) != 0) {
    trouble = QStringLiteral("Could not read the settings file %1 (%2)").arg(m_path, ErrorText(errno));
  } else if (!S_ISREG(st.st_mode)) {
    trouble = QStringLiteral("The settings file %1 is %2, not a regular file").arg(m_path, KindOf(st.st_mode));
  } else if (st.st_size > MaxFileBytes) {
    trouble = TooBig(m_path);
  } else {
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A signal interrupted the call before any data came; it is no failure.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        trouble = QStringLiteral("Could not read the settings file %1 (%2)").arg(m_path, ErrorText(errno));
        break;
      }
      if (n == 0) break;
      // It may grow while it is read.
      if (bytes.size() + n > MaxFileBytes) {
        trouble = TooBig(m_path);
        break;
      }
      bytes.append(buffer, qsizetype(n));
    }
  }
  ::close(fd);
  if (trouble.isEmpty()) {
    // Settings are text; random bytes or another program's binary file are
    // not, whatever a reader could make of them.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded only to set the error flag. A zero byte is valid UTF-8, hence its separate test.
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    if (utf8.hasError() || bytes.contains('\0'))
      trouble = QStringLiteral("The settings file %1 is not text, so it holds no settings").arg(m_path);
  }
  SettingsIni::Parsed parsed;
  if (trouble.isEmpty()) {
    parsed = SettingsIni::parse(bytes);
    // A file that yields neither values nor stray lines passes as empty settings and may be
    // written later.
    if (parsed.values.isEmpty() && !parsed.strayLines.isEmpty())
      trouble = QStringLiteral("The settings file %1 holds no settings (no line of the form name=value)").arg(m_path);
  }
  if (!trouble.isEmpty()) {
    keepInMemory(trouble);
    return false;
  }
  // With 5 stray lines, the first three are named and one more note counts the other 2.
  constexpr int Told = 3;
  for (qsizetype i = 0; i < parsed.strayLines.size() && i < Told; ++i)
    note(QStringLiteral("Ignored line %1 of %2: it is no setting (name=value), section ([name]) or comment.")
             .arg(QString::number(parsed.strayLines[i]), m_path));
  if (parsed.strayLines.size() > Told)
    note(QStringLiteral("Ignored %1 more lines of %2 like those.")
             .arg(QString::number(parsed.strayLines.size() - Told), m_path));
  // This identity was taken before the reading began, so a write during the reading shows up as a
  // change at the next sync().
  m_seen = IdOf(st);
  *into = std::move(parsed.values);
  return true;
}

bool IniSettingsStore::write() {
  const Look look = LookAt(m_path);
  if (look.kind == Look::Refused) {
    keepInMemory(look.why);
    return false;
  }
  QString why;
  const auto fail = [&](const QString& reason) {
    // The same reason twice running is noted once; a success clears it, so a later failure is told
    // again.
    if (reason != m_writeTrouble)
      note(QStringLiteral("Could not write the settings file %1 (%2); the settings are kept in memory, and the "
                          "next change tries again.")
               .arg(m_path, reason));
    m_writeTrouble = reason;
    return false;
  };
  // Through a link to a regular file its target is written, the link kept.
  QString target = m_path;
  if (look.link) {
    // Resolves the whole chain of links. With a null buffer realpath allocates the result, which
    // must be freed here.
    char* real = ::realpath(QFile::encodeName(m_path).constData(), nullptr);
    if (!real) return fail(ErrorText(errno));
    target = QFile::decodeName(real);
    std::free(real);
  }
  const QFileInfo where(target);
  if (look.kind == Look::Missing && !makePrivateFolder(where.absolutePath(), &why)) return fail(why);

  // Its owner's alone from the start whatever the umask, put in place whole:
  // no other user sees it half written or open to them.
  PrivateSaveFile file(target);
  const QByteArray bytes = SettingsIni::write(m_values);
  // The order matters: a failed open or a short write ends the test before commit() is reached.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return fail(file.errorString().isEmpty() ? QStringLiteral("the file could not be written") : file.errorString());
  struct stat st {};
  // Records our own write; otherwise the next sync() would take it for someone else's and read it
  // back.
  if (::stat(QFile::encodeName(target).constData(), &st) == 0) m_seen = IdOf(st);
  m_writeTrouble.clear();
  return true;
}

QVariant IniSettingsStore::value(const QString& key, const QVariant& fallback) const {
  return m_values.value(key, fallback);
}

void IniSettingsStore::setValue(const QString& key, const QVariant& value) {
  const QString k = SettingsIni::normalizedKey(key);
  m_values.insert(k, value);
  m_touched.insert(k);
  m_dirty = true;
}

void IniSettingsStore::remove(const QString& key) {
  const QString k = SettingsIni::normalizedKey(key);
  // The slash keeps neighbours apart: removing "net" takes "net/a" but leaves "network".
  const QString under = k + QLatin1Char('/');
  m_values.remove(k);
  for (auto it = m_values.lowerBound(under); it != m_values.end() && it.key().startsWith(under);)
    it = m_values.erase(it);
  // Recorded as a group, not key by key, because the file may by then hold keys under it that this
  // map never had.
  m_removedGroups.append(k);
  m_dirty = true;
}

QStringList IniSettingsStore::childGroups(const QString& group) const {
  const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char('/');
  QStringList out;
  // Sorted order puts all keys with the prefix in one run, so the walk stops at the first without
  // it. An empty prefix matches every key. For group "a", the keys "a/b/x", "a/b/y" and "a/z" give
  // just "b".
  for (auto it = m_values.lowerBound(prefix); it != m_values.end() && it.key().startsWith(prefix); ++it) {
    const qsizetype slash = it.key().indexOf(QLatin1Char('/'), prefix.size());
    if (slash < 0) continue;
    // The keys of one group lie together in key order.
    const QString name = it.key().mid(prefix.size(), slash - prefix.size());
    if (out.isEmpty() || out.last() != name) out.append(name);
  }
  return out;
}

QStringList IniSettingsStore::childKeys(const QString& group) const {
  const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char('/');
  QStringList out;
  // The counterpart of childGroups(): a key with a further slash is left out, so the same three
  // keys give just "z".
  for (auto it = m_values.lowerBound(prefix); it != m_values.end() && it.key().startsWith(prefix); ++it)
    if (it.key().indexOf(QLatin1Char('/'), prefix.size()) < 0) out.append(it.key().mid(prefix.size()));
  return out;
}

void IniSettingsStore::sync() {
  if (m_memoryOnly) return;
  // What another hand wrote since is taken in, and what changed here laid
  // over it.
  const Look look = LookAt(m_path);
  // A regular file counts as changed if none was seen before or its identity differs, a missing
  // one if it was seen before. A refused path counts too, so that read() makes the note and ends
  // the writing.
  const bool changed = look.kind == Look::Regular ? !m_seen || !(IdOf(look.st) == *m_seen)
                                                  : look.kind == Look::Refused || m_seen.has_value();
  if (changed) {
    QMap<QString, QVariant> disk;
    // The map keeps its values, unsaved changes included, when the file turns out unusable.
    if (!read(&disk)) return;
    // Groups go before keys: after remove("net") and setValue("net/a", 1), the file's old "net"
    // keys are dropped and then "net/a" is put in. The other order would lose it.
    for (const QString& group : std::as_const(m_removedGroups)) {
      const QString under = group + QLatin1Char('/');
      disk.remove(group);
      for (auto it = disk.lowerBound(under); it != disk.end() && it.key().startsWith(under);) it = disk.erase(it);
    }
    for (const QString& key : std::as_const(m_touched)) {
      // A touched key no longer in the map was set and then removed, so it must leave the file's
      // copy as well.
      if (const auto it = m_values.constFind(key); it != m_values.constEnd())
        disk.insert(key, *it);
      else
        disk.remove(key);
    }
    // Values not touched here now follow the file; if it was deleted, they are gone from memory
    // too.
    m_values = std::move(disk);
  }
  // A failed write returns with the record intact, so the next sync() can replay it and try again.
  if (!m_dirty || !write()) return;
  m_dirty = false;
  m_touched.clear();
  m_removedGroups.clear();
}
