#include "app/PasswordStore.h"

#include "ai/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#ifdef ZIBBET_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Longest wait for the bus or the keyring: a connect must not hang on them.
constexpr int KeyringWaitMs = 3000;

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes all of data to fd; false on an error.
bool WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

QString FirstLine(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  if (end >= 0) text.truncate(end);
  if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

#ifdef ZIBBET_HAVE_KEYCHAIN

const QString KeyringService = QStringLiteral("zibbet");

// Runs a keyring job to its end, or gives up after KeyringWaitMs.
bool RunJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  bool done = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done] { done = true; });
  limit.start(KeyringWaitMs);
  job.start();
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return done && job.error() == QKeychain::NoError;
}

// The desktop keyring, one entry per data folder so that bots side by side
// keep their own.
class KeyringPasswordStore : public PasswordStore {
 public:
  explicit KeyringPasswordStore(const DataFolders& folders)
      : m_key(QStringLiteral("sasl-password ") + QDir(folders.data).absolutePath()) {}

  Kind kind() const override { return Kind::Keyring; }
  QString where() const override { return QStringLiteral("The password is kept in the desktop keyring."); }

  std::optional<QString> read() override {
    if (m_loaded) return m_cached;
    QKeychain::ReadPasswordJob job(KeyringService);
    job.setKey(m_key);
    job.setInsecureFallback(false);
    if (RunJob(job)) m_cached = job.textData();
    m_loaded = true;
    return m_cached;
  }

  bool write(const QString& password, QString* why) override {
    QKeychain::WritePasswordJob job(KeyringService);
    job.setKey(m_key);
    job.setInsecureFallback(false);
    job.setTextData(password);
    if (!RunJob(job)) {
      if (why) *why = QStringLiteral("the keyring did not take it");
      return false;
    }
    m_cached = password;
    m_loaded = true;
    return true;
  }

  void clear() override {
    QKeychain::DeletePasswordJob job(KeyringService);
    job.setKey(m_key);
    RunJob(job);
    m_cached.reset();
    m_loaded = true;
  }

 private:
  QString m_key;
  std::optional<QString> m_cached;
  bool m_loaded = false;
};

#endif

}  // namespace

bool keyringRunning() {
#ifdef ZIBBET_HAVE_KEYCHAIN
  // Without an address the bus library would try to start a bus of its own.
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty()) return false;
  // A connection of our own for the question, so that the bus named now (not
  // the one of an earlier question) is asked.
  const QString probe = QStringLiteral("zibbet-keyring-probe");
  bool running = false;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, probe);
    if (bus.isConnected()) {
      QDBusMessage ask = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
      ask << QStringLiteral("org.freedesktop.secrets");
      const QDBusReply<bool> owned = bus.call(ask, QDBus::Block, KeyringWaitMs);
      running = owned.isValid() && owned.value();
    }
  }
  QDBusConnection::disconnectFromBus(probe);
  return running;
#else
  return false;
#endif
}

std::unique_ptr<PasswordStore> PasswordStore::open(const DataFolders& folders) {
#ifdef ZIBBET_HAVE_KEYCHAIN
  if (keyringRunning()) return std::make_unique<KeyringPasswordStore>(folders);
#endif
  return std::make_unique<FilePasswordStore>(FilePasswordStore::pathIn(folders));
}

QString FilePasswordStore::where() const {
  return QStringLiteral("No keyring is running: the password is kept in %1, which only you can read.")
      .arg(QDir::toNativeSeparators(m_path));
}

std::optional<QString> FilePasswordStore::read() {
  if (m_loaded) return m_cached;
  m_loaded = true;
  m_cached = readPasswordFile(m_path);
  return m_cached;
}

bool FilePasswordStore::write(const QString& password, QString* why) {
  const QString folder = QFileInfo(m_path).absolutePath();
  if (!makePrivateFolder(folder)) {
    if (why) *why = QStringLiteral("the folder %1 could not be made").arg(folder);
    return false;
  }
  // A new file made with mode 0600 before any byte goes in, then renamed over
  // the old one, so that no reader ever sees a half-written or open file.
  const QByteArray target = QFile::encodeName(m_path);
  const QByteArray temp = target + ".new";
  ::unlink(temp.constData());
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (why) *why = ErrnoText();
    return false;
  }
  // The umask can only take bits away, but the mode must not depend on it.
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, password.toUtf8() + '\n') && ::fsync(fd) == 0;
  if (!ok && why) *why = ErrnoText();
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    if (why) *why = ErrnoText();
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.constData());
    return false;
  }
  m_cached = password;
  m_loaded = true;
  return true;
}

void FilePasswordStore::clear() {
  QFile::remove(m_path);
  m_cached.reset();
  m_loaded = true;
}

std::optional<QString> readPasswordFile(const QString& path, QString* why) {
  QFile file(path);
  const QFileInfo info(path);
  if (!info.isFile()) {
    if (why) *why = QStringLiteral("it is not a regular file");
    return std::nullopt;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    if (why) *why = file.errorString();
    return std::nullopt;
  }
  // A password is one short line; a large file is not a password file.
  return FirstLine(file.read(4096));
}
