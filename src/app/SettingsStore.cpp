/*
 * Keeps settings in an INI file by handing each call to a QSettings object held in Impl. sync()
 * writes the changes out and then sets the file's mode.
 */
#include "app/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

struct IniSettingsStore::Impl {
  explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) {}
  QSettings settings;
};

IniSettingsStore::IniSettingsStore(const QString& path) : m_path(path), m_impl(nullptr) {
  // The folder is made before QSettings gets a path inside it, so m_impl starts null and is filled
  // afterwards.
  QDir().mkpath(QFileInfo(path).absolutePath());
  m_impl = new Impl(path);
}

IniSettingsStore::~IniSettingsStore() {
  sync();
  delete m_impl;
}

QVariant IniSettingsStore::value(const QString& key, const QVariant& fallback) const {
  return m_impl->settings.value(key, fallback);
}

void IniSettingsStore::setValue(const QString& key, const QVariant& value) { m_impl->settings.setValue(key, value); }

void IniSettingsStore::remove(const QString& key) { m_impl->settings.remove(key); }

QStringList IniSettingsStore::childGroups(const QString& group) const {
  QSettings& s = m_impl->settings;
  // The group is a prefix on the shared object: without the matching endGroup(), later lookups of
  // "server/host" would search below it.
  if (!group.isEmpty()) s.beginGroup(group);
  const QStringList groups = s.childGroups();
  if (!group.isEmpty()) s.endGroup();
  return groups;
}

QStringList IniSettingsStore::childKeys(const QString& group) const {
  QSettings& s = m_impl->settings;
  if (!group.isEmpty()) s.beginGroup(group);
  const QStringList keys = s.childKeys();
  if (!group.isEmpty()) s.endGroup();
  return keys;
}

void IniSettingsStore::sync() {
  m_impl->settings.sync();
  // QSettings writes through a new file; it names servers and accounts, so
  // it is the user's alone.
  if (QFileInfo::exists(m_path)) QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
