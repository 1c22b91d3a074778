#pragma once

#include "channels/DataFolders.h"

#include <QString>

#include <memory>
#include <optional>

// Where the SASL password is kept between runs: the desktop keyring when one
// answers, otherwise a file only the user can read under the data folder.
// Never the settings file. The password is held in memory once read, so a
// connect does not wait on the keyring again.
class PasswordStore {
 public:
  enum class Kind { Keyring, File };

  virtual ~PasswordStore() = default;

  virtual Kind kind() const = 0;
  // For the connect dialog: where the password is kept, in words.
  virtual QString where() const = 0;
  // The kept password, or nothing when none is kept (or it cannot be read).
  virtual std::optional<QString> read() = 0;
  // Keeps password in place of any earlier one; false (why says why, never
  // with the password) when it could not be kept.
  virtual bool write(const QString& password, QString* why = nullptr) = 0;
  // Forgets the kept password.
  virtual void clear() = 0;

  // The keyring when a secret service answers on the session bus within a
  // moment, otherwise the file under folders' data folder.
  static std::unique_ptr<PasswordStore> open(const DataFolders& folders);
};

// The file <data>/sasl-password, mode 0600 from its first byte, replaced
// atomically.
class FilePasswordStore : public PasswordStore {
 public:
  explicit FilePasswordStore(const QString& path) : m_path(path) {}

  Kind kind() const override { return Kind::File; }
  QString where() const override;
  std::optional<QString> read() override;
  bool write(const QString& password, QString* why = nullptr) override;
  void clear() override;

  const QString& path() const { return m_path; }
  static QString pathIn(const DataFolders& folders) { return folders.data + QStringLiteral("/sasl-password"); }

 private:
  QString m_path;
  std::optional<QString> m_cached;
  bool m_loaded = false;
};

// Whether a secret service is running on the session bus. Asks with a short
// timeout, and never starts a bus: without DBUS_SESSION_BUS_ADDRESS there is
// none.
bool keyringRunning();

// The first line of a password file the operator names (read at each
// connect, never copied), or nothing when it cannot be read.
std::optional<QString> readPasswordFile(const QString& path, QString* why = nullptr);
