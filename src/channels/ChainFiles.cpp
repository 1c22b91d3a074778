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

}  // namespace

void cmdSave_Click(Ctx& c) {
  if (!c.S.Slot(c.S.CurChan)) {
    AddServerText(c, QStringLiteral("There is no channel whose chain could be saved."));
    return;
  }
  const std::optional<QString> path = c.Files.ChooseSave(c.S.AppPath, c.S.FileFilter);
  if (!path) return;
  SaveChain(c, c.S.CurChan, *path);
}

void cmdLoad_Click(Ctx& c) {
  const std::optional<QString> path = c.Files.ChooseOpen(c.S.AppPath, c.S.FileFilter);
  if (!path) return;
  LoadChain(c, *path);
}

bool SaveChain(Ctx& c, int slot, const QString& path, QString* why) {
  ChanRec* chan = c.S.Slot(slot);
  QString reason;
  if (!chan) {
    reason = QStringLiteral("there is no channel %1").arg(slot);
  } else {
    const QByteArray bytes = ChainFileBytes(chan->Name, chan->Chain);
    // Written beside the target and renamed over it, so a failure leaves the
    // old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      reason = file.errorString();
      if (reason.isEmpty()) reason = QStringLiteral("the file could not be written");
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
    file = ReadChainFile(in, ChainMemoryLimit(), &reason);
  }
  if (!file) {
    AddServerText(c, QStringLiteral("Could not load the chain file %1: %2").arg(path, reason));
    if (why) *why = reason;
    return false;
  }
  const QString entry = file->Name + QStringLiteral(" (file)");
  const int slot = CreateSlot(c, entry);
  ChanRec& chan = *c.S.Slot(slot);
  chan.Name = file->Name;
  chan.Chain = std::move(file->Chain);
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

void SaveRecoveryCopies(Ctx& c) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) return;
  const QString folder = base + QStringLiteral("/recovery");
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  bool made = false;
  for (size_t i = 0; i < c.S.Chans.size(); ++i) {
    const ChanRec& chan = c.S.Chans[i];
    if (!chan.ChainDirty || chan.Chain.WordCount() == 0) continue;
    if (!made) {
      if (!QDir().mkpath(folder)) {
        AddServerText(c, QStringLiteral("Could not make the folder %1 for unsaved chains.").arg(folder));
        return;
      }
      made = true;
    }
    const QString stem = folder + QLatin1Char('/') + FilePart(chan.Name) + QLatin1Char('-') + stamp;
    QString path = stem + QStringLiteral(".zbt");
    for (int n = 2; QFileInfo::exists(path); ++n)
      path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".zbt");
    if (SaveChain(c, int(i) + 1, path)) {
      const QString shown = chan.Name.isEmpty() ? QStringLiteral("a channel that was left") : chan.Name;
      AddServerText(c, QStringLiteral("The unsaved chain of %1 was kept in %2").arg(shown, path));
    }
  }
}
