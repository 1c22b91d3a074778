#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Where remembered settings live: keys with "/" between groups, values that
// are texts, numbers, switches or lists of texts. The program uses the INI
// file; tests use a fake that records every write.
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
  // What went wrong with the file since the last call, one line each for
  // the operator.
  virtual QStringList takeNotes() { return {}; }
  // Where the settings are, as a message names them.
  virtual QString where() const { return QStringLiteral("the settings"); }
};

// The INI file under the user's config folder (or the folder the program
// was told). It names accounts and servers and holds channel keys, so it is
// written as a new file that only its owner may read, then put in place;
// the folders made for it are the owner's alone. A path that holds no
// regular file, or a file that cannot be read as settings, is never written:
// the settings are kept in memory, and a note says why.
class IniSettingsStore : public SettingsStore {
 public:
  // Larger than any settings file the program writes.
  static constexpr qint64 MaxFileBytes = qint64(64) << 20;

  explicit IniSettingsStore(const QString& path);
  ~IniSettingsStore() override;

  QVariant value(const QString& key, const QVariant& fallback = {}) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  QStringList childGroups(const QString& group) const override;
  QStringList childKeys(const QString& group) const override;
  void sync() override;
  QStringList takeNotes() override;
  QString where() const override { return m_path; }

  const QString& path() const { return m_path; }
  // False once the file was found to be one that is not to be written.
  bool writesFile() const { return !m_memoryOnly; }

  // The file as last read or written, to tell when another hand changed it.
  struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    bool operator==(const FileId& o) const {
      return device == o.device && inode == o.inode && size == o.size && mtimeSec == o.mtimeSec &&
             mtimeNsec == o.mtimeNsec;
    }
  };

 private:
  // Reads the file; false (with a note) when it is not to be used.
  bool read(QMap<QString, QVariant>* into);
  bool write();
  void keepInMemory(const QString& why);
  void note(const QString& line);

  QString m_path;
  QMap<QString, QVariant> m_values;
  // Keys set or removed, and groups removed, since the last write: what is
  // laid over the file when another hand changed it meanwhile.
  QSet<QString> m_touched;
  QStringList m_removedGroups;
  bool m_dirty = false;
  bool m_memoryOnly = false;
  // Past the first read: what a later trouble keeps in memory is more than
  // the command line's options.
  bool m_started = false;
  std::optional<FileId> m_seen;
  QStringList m_notes;
  // The last write failure told, so that each is told once.
  QString m_writeTrouble;
};
