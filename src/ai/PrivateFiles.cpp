#include "ai/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t FolderMode = S_IRWXU;
constexpr mode_t FileMode = S_IRUSR | S_IWUSR;
// Enough for a link that points at a link, not for a loop.
constexpr int MaxLinkDepth = 40;

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A name next to target that nothing else is likely to have.
QByteArray NameBeside(const QByteArray& target) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray out = target + ".";
  for (int i = 0; i < 8; ++i) out += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
  return out;
}

// What /proc calls the file open as fd.
QByteArray SelfName(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

}  // namespace

bool makePrivateFolder(const QString& path, QString* why) {
  const auto failed = [why](const QString& folder, int err) {
    if (why) *why = QStringLiteral("%1: %2").arg(folder, ErrnoText(err));
    return false;
  };
  // The folders that are missing, outermost first.
  QStringList missing;
  for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo(at).isDir();) {
    const QFileInfo info(at);
    if (info.exists() || info.isSymLink()) return failed(at, ENOTDIR);
    missing.prepend(at);
    const QString up = info.path();
    if (up == at) break;
    at = up;
  }
  for (const QString& folder : missing) {
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), FolderMode) != 0) {
      const int err = errno;
      // Made meanwhile by someone else: theirs, and left as they made it.
      if (err == EEXIST && QFileInfo(folder).isDir()) continue;
      return failed(folder, err);
    }
    // The umask may have taken bits from 0700 (never added any): put them back.
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != FolderMode &&
        ::chmod(name.constData(), FolderMode) != 0)
      return failed(folder, errno);
  }
  return true;
}

bool openPrivateAppend(QFile& file, QString* why) {
  const QByteArray name = QFile::encodeName(file.fileName());
  // A new file is made 0600 whatever the umask took from that; one that was
  // there is opened as it is.
  int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
  if (fd >= 0) {
    if (::fchmod(fd, FileMode) != 0) {
      const int err = errno;
      ::close(fd);
      if (why) *why = QStringLiteral("%1: %2").arg(file.fileName(), ErrnoText(err));
      return false;
    }
  } else if (errno == EEXIST) {
    fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) {
    if (why) *why = QStringLiteral("%1: %2").arg(file.fileName(), ErrnoText(errno));
    return false;
  }
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (why) *why = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
  }
  return true;
}

PrivateSaveFile::PrivateSaveFile(const QString& path) : QFile(path) {}

PrivateSaveFile::~PrivateSaveFile() { cancelWriting(); }

bool PrivateSaveFile::open(OpenMode mode) {
  if (isOpen()) return false;
  m_error = NoError;
  unsetError();
  if ((mode & ~(Truncate | Unbuffered | Text)) != WriteOnly) {
    fail(OpenError, EINVAL);
    return false;
  }
  QFileInfo info(fileName());
  for (int depth = 0; info.isSymLink() && depth < MaxLinkDepth; ++depth) info.setFile(info.symLinkTarget());
  if (info.isSymLink()) {
    fail(OpenError, ELOOP);
    return false;
  }
  // Renamed over, a device or a FIFO would become a plain file.
  if (info.isDir()) {
    fail(OpenError, EISDIR, QStringLiteral("it is a folder"));
    return false;
  }
  if (info.exists() && !info.isFile()) {
    fail(OpenError, EINVAL, QStringLiteral("it is not a regular file"));
    return false;
  }
  if (info.exists() && !info.isWritable()) {
    fail(OpenError, EACCES);
    return false;
  }
  m_target = QFile::encodeName(info.absoluteFilePath());
  const QByteArray folder = QFile::encodeName(info.absolutePath());

  // A file without a name cannot be opened by anyone else, and vanishes if
  // the program stops before it is committed.
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, FileMode);
  // The commit names it through /proc: without that, it gets a name now.
  if (fd >= 0 && ::access(SelfName(fd).constData(), F_OK) != 0) {
    ::close(fd);
    fd = -1;
  }
#endif
  m_unnamed = fd >= 0;
  // Otherwise a new name of its own, made 0600 before it can be opened.
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    m_temp = NameBeside(m_target);
    fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, FileMode);
    if (fd < 0) {
      const int err = errno;
      m_temp.clear();
      if (err != EEXIST) {
        fail(OpenError, err);
        return false;
      }
    }
  }
  if (fd < 0) {
    fail(OpenError, EEXIST);
    return false;
  }
  // The umask can only take bits away, but the mode must not depend on it.
  if (::fchmod(fd, FileMode) != 0 || !QFile::open(fd, mode & ~Truncate, AutoCloseHandle)) {
    const int err = errno;
    if (!isOpen()) ::close(fd);
    fail(OpenError, err ? err : EIO);
    return false;
  }
  return true;
}

bool PrivateSaveFile::commit() {
  if (!isOpen()) {
    if (error() == NoError) fail(WriteError, EBADF);
    return false;
  }
  // A failed write leaves its error; the rest of the text went nowhere.
  if (error() != NoError || !flush()) {
    fail(error(), errno, errorString());
    return false;
  }
  if (::fsync(handle()) != 0) {
    fail(WriteError, errno);
    return false;
  }
  if (m_unnamed) {
    const QByteArray self = SelfName(handle());
    for (int tries = 0; m_temp.isEmpty() && tries < 100; ++tries) {
      m_temp = NameBeside(m_target);
      if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, m_temp.constData(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        m_temp.clear();
        if (err != EEXIST) {
          fail(WriteError, err);
          return false;
        }
      }
    }
    if (m_temp.isEmpty()) {
      fail(WriteError, EEXIST);
      return false;
    }
  }
  QFile::close();
  if (error() != NoError) {
    fail(error(), errno, errorString());
    return false;
  }
  if (::rename(m_temp.constData(), m_target.constData()) != 0) {
    fail(RenameError, errno);
    return false;
  }
  m_temp.clear();
  return true;
}

void PrivateSaveFile::cancelWriting() {
  if (isOpen()) QFile::close();
  if (!m_temp.isEmpty()) ::unlink(m_temp.constData());
  m_temp.clear();
}

void PrivateSaveFile::close() { cancelWriting(); }

void PrivateSaveFile::fail(FileError error, int err, const QString& text) {
  cancelWriting();
  m_error = error;
  setErrorString(text.isEmpty() ? ErrnoText(err) : text);
  // Callers that read errno after a failure see the cause too.
  errno = err;
}
