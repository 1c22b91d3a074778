#pragma once

#include <QFileDevice>
#include "channels/DataFolders.h"

#include <QObject>
#include <QString>

class ChannelTable;
class FileChooser;
class ServerPane;

// The chain files: saving a slot's chain, loading one as a slot of its own,
// and the recovery copies of chains that learned words nobody saved.
class ChainFiles : public QObject {
  Q_OBJECT

 public:
  ChainFiles(ChannelTable& table, ServerPane& pane, FileChooser& files, const DataFolders& folders,
             QObject* parent = nullptr);

  // The filter the dialogs get: "Caption (*.ext)|*.ext|...".
  static QString fileFilter();
  const DataFolders& folders() const { return m_folders; }
  FileChooser& fileChooser() { return m_files; }

  // The Save button: the current slot's chain to a file the operator picks.
  void saveCurrentChain();
  // The Load button: a file the operator picks as a slot of its own.
  void loadChainFile();

  // Writes slot's name and chain to path; false (with why) when it could not.
  bool saveChain(int slot, const QString& path, QString* why = nullptr);
  // Creates a slot from the chain file at path and lists it; false (with why)
  // when the file was refused and no slot was made.
  bool loadChain(const QString& path, QString* why = nullptr);

  // The folder the Save and Load dialogs start in: the chains folder, made
  // when missing (the program's own folder may not be writable, and what is
  // saved there is lost with the next install).
  QString chainFolder() const;

  // Before slot's chain goes (our PART, a KICK of us, its number given out
  // again): a recovery copy when it holds words never saved, named in the
  // server pane. True when a copy was written.
  bool saveRecoveryCopy(int slot);
  // Before the table is discarded: a recovery copy of every chain with words
  // that were never saved, each named in the server pane.
  void saveRecoveryCopies();

 private:
  QString recoveryFolder();
  void keepChain(int slot, const QString& folder, const QString& stamp);

  ChannelTable& m_table;
  ServerPane& m_pane;
  FileChooser& m_files;
  DataFolders m_folders;
};

// Why a write failed, in words: the device's own text, or when that was lost
// ("Unknown error"), what its error code or errno says.
QString writeFailureText(QFileDevice::FileError error, const QString& deviceText, int savedErrno);
