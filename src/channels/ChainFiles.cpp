#include "channels/ChainFiles.h"

#include "ai/ChainFormat.h"
#include "channels/ChannelTable.h"
#include "channels/FileChooser.h"
#include "channels/ServerPane.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {

// A channel name as part of a file name: letters, digits, "-" and "_".
QString FilePart(const QString& name) {
  QString out;
  for (const QChar ch : name) {
    if (out.size() >= 48) break;
    if ((ch.unicode() < 128 && ch.isLetterOrNumber()) || ch == QLatin1Char('-') || ch == QLatin1Char('_')) {
      out += ch;
    } else if (!out.isEmpty() && !out.endsWith(QLatin1Char('_'))) {
      out += QLatin1Char('_');
    }
  }
  while (out.endsWith(QLatin1Char('_'))) out.chop(1);
  return out.isEmpty() ? QStringLiteral("chain") : out;
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool NeedsRecoveryCopy(const Channel& chan) { return chan.chainDirty && chan.chain.wordCount() != 0; }

QString Stamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

}  // namespace

ChainFiles::ChainFiles(ChannelTable& table, ServerPane& pane, FileChooser& files, const DataFolders& folders,
                       QObject* parent)
    : QObject(parent), m_table(table), m_pane(pane), m_files(files), m_folders(folders) {
  connect(&m_table, &ChannelTable::aboutToDropChain, this, &ChainFiles::saveRecoveryCopy);
}

QString ChainFiles::fileFilter() { return QStringLiteral("Zibbet chains (*.zbt)|*.zbt|All files|*.*"); }

QString writeFailureText(QFileDevice::FileError error, const QString& deviceText, int savedErrno) {
  // A device that has no text of its own answers with this one.
  static const QString unknown = QFile().errorString();
  if (!deviceText.isEmpty() && deviceText != unknown) return deviceText;
  // QSaveFile drops the text of a failed write when it closes its temporary
  // file, but keeps the code, and Qt gives a full disk a code of its own.
  if (error == QFileDevice::ResourceError) return ErrnoText(ENOSPC);
  if (savedErrno != 0) return ErrnoText(savedErrno);
  return QStringLiteral("the file could not be written");
}

QString ChainFiles::chainFolder() const {
  const QString folder = m_folders.chainsFolder();
  QDir().mkpath(folder);
  return folder;
}

void ChainFiles::saveCurrentChain() {
  if (!m_table.current()) {
    m_pane.add(QStringLiteral("There is no channel whose chain could be saved."));
    return;
  }
  const std::optional<QString> path = m_files.chooseSave(chainFolder(), fileFilter());
  if (!path) return;
  saveChain(m_table.currentSlot(), *path);
}

void ChainFiles::loadChainFile() {
  const std::optional<QString> path = m_files.chooseOpen(chainFolder(), fileFilter());
  if (!path) return;
  loadChain(*path);
}

bool ChainFiles::saveChain(int slot, const QString& path, QString* why) {
  Channel* chan = m_table.slot(slot);
  QString reason;
  if (!chan) {
    reason = QStringLiteral("there is no channel %1").arg(slot);
  } else {
    const QByteArray bytes = chainFileBytes(chan->name, chan->chain);
    // Written beside the target and renamed over it, so a failure leaves the
    // old file as it was.
    QSaveFile file(path);
    errno = 0;
    // The explicit flush: commit() does not look at a failed flush of its
    // buffer, and would put an empty file of a full disk in place of the old.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
      const int err = errno;
      reason = writeFailureText(file.error(), file.errorString(), err);
      file.cancelWriting();
    }
  }
  if (!reason.isEmpty()) {
    m_pane.add(QStringLiteral("Could not save the chain to %1: %2").arg(path, reason));
    if (why) *why = reason;
    return false;
  }
  chan->chainDirty = false;
  chan->chainSavedAt = QDateTime::currentDateTime();
  return true;
}

bool ChainFiles::loadChain(const QString& path, QString* why) {
  QString reason;
  std::optional<ChainFile> file;
  QFile in(path);
  const QFileInfo info(path);
  if (info.isDir()) {
    reason = QStringLiteral("it is a folder");
  } else if (info.exists() && !info.isFile()) {
    // Asked before opening: opening a FIFO waits for a writer, and a device
    // such as /dev/zero never ends.
    reason = QStringLiteral("it is not a regular file");
  } else if (!in.open(QIODevice::ReadOnly)) {
    reason = in.errorString().isEmpty() ? QStringLiteral("the file could not be opened") : in.errorString();
  } else {
    file = readChainFile(in, chainMemoryLimit(), &reason);
  }
  if (!file) {
    m_pane.add(QStringLiteral("Could not load the chain file %1: %2").arg(path, reason));
    if (why) *why = reason;
    return false;
  }
  const QString entry = file->name + QStringLiteral(" (file)");
  const int slot = m_table.createSlot(entry);
  Channel& chan = *m_table.slot(slot);
  chan.name = file->name;
  chan.chain = std::move(file->chain);
  chan.aiSource = slot;
  chan.listening = false;
  chan.participating = false;
  chan.percent = 0;
  chan.chainDirty = false;
  chan.chainSavedAt = info.lastModified();
  // The panel can only show a slot that exists (show() leaves it alone
  // otherwise); the load itself never changes which one that is.
  m_table.show();
  return true;
}

QString ChainFiles::recoveryFolder() {
  const QString folder = m_folders.recoveryFolder();
  if (!QDir().mkpath(folder)) {
    m_pane.add(QStringLiteral("Could not make the folder %1 for unsaved chains.").arg(folder));
    return QString();
  }
  return folder;
}

void ChainFiles::keepChain(int slot, const QString& folder, const QString& stamp) {
  const Channel& chan = *m_table.slot(slot);
  const QString stem = folder + QLatin1Char('/') + FilePart(chan.name) + QLatin1Char('-') + stamp;
  QString path = stem + QStringLiteral(".zbt");
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".zbt");
  if (saveChain(slot, path)) {
    const QString shown = chan.name.isEmpty() ? QStringLiteral("a channel that was left") : chan.name;
    m_pane.add(QStringLiteral("The unsaved chain of %1 was kept in %2").arg(shown, path));
  }
}

bool ChainFiles::saveRecoveryCopy(int slot) {
  const Channel* chan = m_table.slot(slot);
  if (!chan || !NeedsRecoveryCopy(*chan)) return false;
  const QString folder = recoveryFolder();
  if (folder.isEmpty()) return false;
  keepChain(slot, folder, Stamp());
  return !chan->chainDirty;
}

void ChainFiles::saveRecoveryCopies() {
  QString folder;
  const QString stamp = Stamp();
  for (int n = 1; n <= m_table.heldCount(); ++n) {
    if (!NeedsRecoveryCopy(*m_table.slot(n))) continue;
    // The folder is made once, and only when there is something to keep.
    if (folder.isEmpty()) folder = recoveryFolder();
    if (folder.isEmpty()) return;
    keepChain(n, folder, stamp);
  }
}
