#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Where remembered settings live: keys with "/" between groups, values that
// QSettings can hold. The program uses the INI file; tests use a fake that
// records every write.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual QVariant value(const QString& key, const QVariant& fallback = {}) const = 0;
  virtual void setValue(const QString& key, const QVariant& value) = 0;
  // Removes the key and every key under it.
  virtual void remove(const QString& key) = 0;
  // The names of the groups directly under group ("" for the top).
  virtual QStringList childGroups(const QString& group) const = 0;
  // The names of the keys directly under group.
  virtual QStringList childKeys(const QString& group) const = 0;
  // Writes what changed (the INI file) and takes in changes made by others.
  virtual void sync() = 0;
};

// The INI file under the user's config folder (or the folder the program
// was told), mode 0600: it names accounts and servers.
class IniSettingsStore : public SettingsStore {
 public:
  explicit IniSettingsStore(const QString& path);
  ~IniSettingsStore() override;

  QVariant value(const QString& key, const QVariant& fallback = {}) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  QStringList childGroups(const QString& group) const override;
  QStringList childKeys(const QString& group) const override;
  void sync() override;

  const QString& path() const { return m_path; }

 private:
  struct Impl;
  QString m_path;
  Impl* m_impl;
};
