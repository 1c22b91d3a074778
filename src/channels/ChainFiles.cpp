#include "channels/ChainFiles.h"

#include "ai/ChainFormat.h"
#include "channels/Panel.h"
#include "channels/Roster.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/FileChooser.h"
#include "core/Panes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

// Where unsaved chains are kept, made when missing; empty (after a line in the
// server pane) when there is no such folder to be had.
QString RecoveryFolder(Ctx& c) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) return QString();
  const QString folder = base + QStringLiteral("/recovery");
  if (!QDir().mkpath(folder)) {
    AddServerText(c, QStringLiteral("Could not make the folder %1 for unsaved chains.").arg(folder));
    return QString();
  }
  return folder;
}

bool NeedsRecoveryCopy(const ChanRec& chan) { return chan.ChainDirty && chan.Chain.wordCount() != 0; }

// Writes the recovery copy of slot into folder and names it in the server pane.
void KeepChain(Ctx& c, int slot, const QString& folder, const QString& stamp) {
  const ChanRec& chan = *c.S.Slot(slot);
  const QString stem = folder + QLatin1Char('/') + FilePart(chan.Name) + QLatin1Char('-') + stamp;
  QString path = stem + QStringLiteral(".zbt");
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".zbt");
  if (SaveChain(c, slot, path)) {
    const QString shown = chan.Name.isEmpty() ? QStringLiteral("a channel that was left") : chan.Name;
    AddServerText(c, QStringLiteral("The unsaved chain of %1 was kept in %2").arg(shown, path));
  }
}

QString Stamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

}  // namespace

QString WriteFailureText(QFileDevice::FileError error, const QString& deviceText, int savedErrno) {
  // A device that has no text of its own answers with this one.
  static const QString unknown = QFile().errorString();
  if (!deviceText.isEmpty() && deviceText != unknown) return deviceText;
  // QSaveFile drops the text of a failed write when it closes its temporary
  // file, but keeps the code, and Qt gives a full disk a code of its own.
  if (error == QFileDevice::ResourceError) return ErrnoText(ENOSPC);
  if (savedErrno != 0) return ErrnoText(savedErrno);
  return QStringLiteral("the file could not be written");
}

QString ChainFolder(const AppState& s) {
  // Installed under a prefix the user cannot write, the program's folder
  // would only refuse every save.
  if (QFileInfo(s.AppPath).isWritable()) return s.AppPath;
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString folder = base + QStringLiteral("/chains");
  if (base.isEmpty() || !QDir().mkpath(folder)) return s.AppPath;
  return folder;
}

void cmdSave_Click(Ctx& c) {
  if (!c.S.Slot(c.S.CurChan)) {
    AddServerText(c, QStringLiteral("There is no channel whose chain could be saved."));
    return;
  }
  const std::optional<QString> path = c.Files.ChooseSave(ChainFolder(c.S), c.S.FileFilter);
  if (!path) return;
  SaveChain(c, c.S.CurChan, *path);
}

void cmdLoad_Click(Ctx& c) {
  const std::optional<QString> path = c.Files.ChooseOpen(ChainFolder(c.S), c.S.FileFilter);
  if (!path) return;
  LoadChain(c, *path);
}

bool SaveChain(Ctx& c, int slot, const QString& path, QString* why) {
  ChanRec* chan = c.S.Slot(slot);
  QString reason;
  if (!chan) {
    reason = QStringLiteral("there is no channel %1").arg(slot);
  } else {
    const QByteArray bytes = chainFileBytes(chan->Name, chan->Chain);
    // Written beside the target and renamed over it, so a failure leaves the
    // old file as it was.
    QSaveFile file(path);
    errno = 0;
    // The explicit flush: commit() does not look at a failed flush of its
    // buffer, and would put an empty file of a full disk in place of the old.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
      const int err = errno;
      reason = WriteFailureText(file.error(), file.errorString(), err);
      file.cancelWriting();
    }
  }
  if (!reason.isEmpty()) {
    AddServerText(c, QStringLiteral("Could not save the chain to %1: %2").arg(path, reason));
    if (why) *why = reason;
    return false;
  }
  chan->ChainDirty = false;
  return true;
}

bool LoadChain(Ctx& c, const QString& path, QString* why) {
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
    AddServerText(c, QStringLiteral("Could not load the chain file %1: %2").arg(path, reason));
    if (why) *why = reason;
    return false;
  }
  const QString entry = file->name + QStringLiteral(" (file)");
  const int slot = CreateSlot(c, entry);
  ChanRec& chan = *c.S.Slot(slot);
  chan.Name = file->name;
  chan.Chain = std::move(file->chain);
  chan.AI = slot;
  chan.Listen = 0;
  chan.Participate = 0;
  chan.Percent = 0;
  chan.ChainDirty = false;
  // The panel can only show a slot that exists; the load itself never
  // changes which one that is.
  if (c.S.CurChan >= 1 && c.S.CurChan <= c.S.ChanCount) UpdateChan(c);
  return true;
}

bool SaveRecoveryCopy(Ctx& c, int slot) {
  const ChanRec* chan = c.S.Slot(slot);
  if (!chan || !NeedsRecoveryCopy(*chan)) return false;
  const QString folder = RecoveryFolder(c);
  if (folder.isEmpty()) return false;
  KeepChain(c, slot, folder, Stamp());
  return !chan->ChainDirty;
}

void SaveRecoveryCopies(Ctx& c) {
  QString folder;
  const QString stamp = Stamp();
  for (size_t i = 0; i < c.S.Chans.size(); ++i) {
    if (!NeedsRecoveryCopy(c.S.Chans[i])) continue;
    // The folder is made once, and only when there is something to keep.
    if (folder.isEmpty()) folder = RecoveryFolder(c);
    if (folder.isEmpty()) return;
    KeepChain(c, int(i) + 1, folder, stamp);
  }
}
