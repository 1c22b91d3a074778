#pragma once

#include <QFileDevice>
#include "ai/ChainFormat.h"
#include "channels/ChainJobs.h"
#include "channels/DataFolders.h"

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct Channel;

class ChannelTable;
class FileChooser;
class ServerPane;

// The chain files: saving a slot's chain, loading one as a slot of its own,
// the autosave file every channel's chain is kept in, and the recovery copies
// of chains that could not be kept there.
//
// An autosave marks a slot's brain saved just as a manual save does: the
// flag means "these words are on disk nowhere", which is what decides
// whether a chain needs keeping before it goes.
//
// The reading and writing run on a worker (jobs()), one file at a time; the
// lines in the server pane are said when a file is through. The forms that
// return what became of the file wait for it; the window's buttons, the
// console, the timer and the table's signals do not.
class ChainFiles : public QObject {
  Q_OBJECT

 public:
  ChainFiles(ChannelTable& table, ServerPane& pane, FileChooser& files, const DataFolders& folders,
             QObject* parent = nullptr);

  // The filter the dialogs get: "Caption (*.ext)|*.ext|...".
  static QString fileFilter();
  const DataFolders& folders() const { return m_folders; }
  FileChooser& fileChooser() { return m_files; }

  // The jobs run for the files, for progress and waiting.
  ChainJobs& jobs() { return m_jobs; }
  // Returns once every file asked for is through.
  void waitForJobs() { m_jobs.waitForJobs(); }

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

  // The network the channels' chains are kept under: the server host as the
  // operator gave it. Until one is set, chains get recovery copies instead.
  void setNetwork(const QString& host) { m_network = host; }
  const QString& network() const { return m_network; }
  // A name (the network's) as one part of a file's path, readable and never
  // empty: letter case folded; "/", "\", "%", control and format
  // characters and a leading dot (so never "." or "..") written as "%" and
  // hex; at most 200 bytes (a long name keeps a short hash of the whole so
  // that two long names stay apart).
  static QString safeFileName(const QString& name);
  // A channel's part of its file's path, from the bytes its name came as: a
  // different file for every channel the server tells apart (channelKey).
  // The readable name is safeFileName's, and that alone when it says which
  // channel it is; a name whose bytes it does not give back (one that was
  // not UTF-8, or had letters other than A to Z lowered) or that had to be
  // cut gets "%~" and a short hash of the bytes after it, which no readable
  // name holds.
  static QString channelFileName(QByteArrayView wire);
  // <chains>/<network>/<channel>.zbt, for a channel named in a line read
  // as ISO-8859-1 when latin1; empty while no network is set.
  QString autosavePath(const QString& channel, bool latin1 = false) const;
  // The autosave file of chan's channel, by its name as the server sent it.
  QString autosavePath(const Channel& chan) const;

  // Keeps slot's chain in its autosave file when it holds unsaved words; a
  // loaded-file slot, an emptied one, or a failed autosave gets a recovery
  // copy instead. quiet leaves a successful autosave out of the server pane.
  // True when the words are on disk afterwards (or there were none to keep).
  bool keepSlot(int slot, bool quiet = false);
  // keepSlot for every slot held: the timer, a disconnect, the quit.
  void autosaveAll(bool quiet = false);
  // autosaveAll without waiting for the files.
  void autosaveAllLater(bool quiet = false);
  // The timer that keeps every dirty chain every few minutes.
  QTimer& autosaveTimer() { return m_autosaveTimer; }
  static constexpr int AutosaveIntervalMs = 5 * 60 * 1000;

  // Reads the chain file at path; nothing (with why) when it is refused.
  static std::optional<ChainFile> readChain(const QString& path, QString* why, const ChainProgress& progress = {});
  // The pairs of the chain file at path into file: from the pair file
  // beside it, or learned from now on when there is none or it is refused
  // (file says why).
  static void readPairs(const QString& path, ChainFile& file);
  // Our JOIN opened slot: its chain continues from the autosave file.
  void reloadChannel(int slot);

  // The console's /save: slot's chain to path, or to its autosave file when
  // path is empty. Says in the server pane what happened, when it did; true
  // when the save was begun.
  bool saveSlotTo(int slot, const QString& path);
  // The console's /load: slot's chain is replaced by the file's, after the
  // old one was kept in a recovery copy (a channel's own file would get the
  // new chain with the next autosave); a refused file leaves it as it was.
  // True when the load was begun.
  bool replaceChain(int slot, const QString& path);

  // The recovery copies waiting in the recovery folder, full paths by name.
  QStringList recoveryCopies() const;
  // Where this table's recovery copies go: the recovery folder itself, or
  // (for a further network, so that its copies come back to it) a folder
  // of that name in it.
  void setRecoveryName(const QString& name) { m_recoveryName = name; }
  QString recoveryPath() const;
  // At start: lists the recovery copies, says so in one server-pane line and
  // announces them (once) so that a window can offer them.
  void offerRecoveryCopies();
  // A recovery copy as a slot of its own, as Load does. The copy stays until
  // the chain is saved to a file, so that the chain survives a program that
  // ends first, and no second copy is made of it unless it changes. True
  // when the load was begun; a copy loaded already is refused.
  bool loadRecoveryCopy(const QString& path);
  // A chain loaded from the copy is counted unsaved again.
  bool deleteRecoveryCopy(const QString& path);
  // The held slot whose chain the recovery copy at path (a full path)
  // holds; 0 for none.
  int slotOfRecoveryCopy(const QString& path) const;

 signals:
  // Recovery copies are waiting (full paths); sent once, at start.
  void recoveryCopiesFound(const QStringList& paths);

 private:
  // skipped: a keeping write found the words on disk already when it began.
  using WriteDone = std::function<void(bool ok, const QString& why, bool skipped)>;
  // Plain; may be cancelled (the old file stays); keeps a chain only while
  // it holds unsaved words; a copy of the chain as it is, which is no save
  // of it either.
  enum class Write { Plain, Cancellable, Keep, Copy };
  using KeepDone = std::function<void(bool kept)>;
  using LoadDone = std::function<void(bool ok, const QString& why)>;
  using ReadDone = std::function<void(std::optional<ChainFile>& file, const QString& why)>;

  QString recoveryFolder();
  // The jobs behind the forms above. Each holds the slot's record, so a slot
  // emptied or given out again meanwhile still has its chain written; first
  // puts the job before those waiting.
  void writeQuiet(std::shared_ptr<Channel> chan, const QString& path, Write kind, WriteDone done, bool first = false);
  // writeQuiet, saying a failure in the server pane.
  void writeLater(std::shared_ptr<Channel> chan, const QString& path, Write kind, WriteDone done, bool first = false);
  void readLater(const QString& path, const QString& caption, bool cancellable, ReadDone done);
  void loadLater(const QString& path, LoadDone done);
  void makeSlot(const QString& path, ChainFile& file);
  // A recovery copy in folder: of unsaved words (Keep), or of the chain
  // whatever it holds (Copy), as the old chain of a /load.
  void keepChain(std::shared_ptr<Channel> chan, const QString& folder, const QString& stamp, WriteDone done,
                 bool first = false, Write kind = Write::Keep);
  // False (and no job) when there is nothing to copy or no folder for it.
  bool recoveryCopyLater(std::shared_ptr<Channel> chan, WriteDone done, bool first = false);
  void autosave(std::shared_ptr<Channel> chan, bool quiet, WriteDone done, bool first = false);
  // False when nothing needed keeping (done has heard so already).
  bool keepLater(std::shared_ptr<Channel> chan, bool quiet, KeepDone done);
  // Says in the server pane that the pair file beside path was refused, when
  // it was.
  void tellPairsRefused(const QString& path, const ChainFile& file);
  // A job let go of chan's chain: the lines learned meanwhile go in.
  static void releaseChain(Channel& chan);
  // chan's chain was saved to savedTo: the recovery copy that held it goes.
  void dropRecoveryCopy(Channel& chan, const QString& savedTo);
  // A manual save elsewhere marks the brain saved, so the autosave file is
  // brought up to date first; otherwise a rejoin would continue an older
  // chain than the one just saved. Holds chan until the caller's save
  // releases it, so that both files hold the same chain.
  void holdForRefresh(const std::shared_ptr<Channel>& chan);

  ChannelTable& m_table;
  ServerPane& m_pane;
  FileChooser& m_files;
  DataFolders m_folders;
  QString m_network;
  QString m_recoveryName;
  QTimer m_autosaveTimer;
  // Autosave files refused when their channel was joined: left as they are,
  // never written over with the new chain.
  QSet<QString> m_refused;
  bool m_offered = false;
  // The last failure the timer reported for each file, so that a folder
  // that stays unwritable is not reported every few minutes.
  QHash<QString, QString> m_timerFailures;
  // Recovery copies named but not yet written.
  QSet<QString> m_copyNames;
  // Last: the jobs end (and are waited for) before anything they use goes.
  ChainJobs m_jobs;
};

// "~" and "~/..." as the home folder, as a shell would read a typed path.
QString expandHome(const QString& path);

// Why a write failed, in words: the device's own text, or when that was lost
// ("Unknown error"), what its error code or errno says.
QString writeFailureText(QFileDevice::FileError error, const QString& deviceText, int savedErrno);
