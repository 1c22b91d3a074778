#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What the program writes is its owner's alone, whatever the umask: chains
// hold a channel's chatter (a keyed channel's too), and the data folder a
// password when there is no keyring. Folders it makes are 0700 and files it
// writes 0600 from their first byte.

// Makes the folder path and every missing folder above it, each 0700. A folder
// that was there already keeps the mode its owner gave it. False (with why)
// when one could not be made or something that is not a folder is in the way.
bool makePrivateFolder(const QString& path, QString* why = nullptr);

// Opens file (named already) for appending, unbuffered, made 0600 when it
// is new; one that was there keeps its mode. False (with why) when it could
// not be opened.
bool openPrivateAppend(QFile& file, QString* why = nullptr);

// A file written whole or not at all, like QSaveFile, that nobody else can
// open at any moment: what is written goes to a new file of mode 0600 (one
// without a name where the file system has them, else one of a new name of its
// own), and commit() puts it in place of the file at path. A file that was
// there is replaced by one of mode 0600, whatever mode it had. A symbolic link
// at path is followed, and what it points to is replaced.
class PrivateSaveFile : public QFile {
 public:
  explicit PrivateSaveFile(const QString& path);
  // Drops what was written unless it was committed.
  ~PrivateSaveFile() override;

  // For writing only: mode must be WriteOnly.
  bool open(OpenMode mode) override;
  // Puts what was written in place of the file. False, with error() and
  // errorString() saying why, when any write failed; the file at path is
  // then as it was.
  bool commit();
  // Drops what was written; the file at path stays as it was.
  void cancelWriting();
  // Why the last step failed: a write's error as the file gives it, or one of
  // the steps of its own (the device's error() has no way to be told those).
  FileError error() const { return m_error != NoError ? m_error : QFile::error(); }

 private:
  // What is written goes nowhere but through commit().
  void close() override;
  // Drops what was written and keeps why: text, or err's own when it is empty.
  void fail(FileError error, int err, const QString& text = QString());

  FileError m_error = NoError;

  QByteArray m_target;
  // The temporary file's name; empty while it has none.
  QByteArray m_temp;
  bool m_unnamed = false;
};
