#include "channels/ChainFiles.h"

#include "ai/ChainFormat.h"
#include "channels/ChannelTable.h"
#include "channels/FileChooser.h"
#include "channels/ServerPane.h"

#include <QCryptographicHash>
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
  connect(&m_table, &ChannelTable::aboutToDropChain, this, [this](int slot) { keepSlot(slot); });
  connect(&m_table, &ChannelTable::channelOpened, this, &ChainFiles::reloadChannel);
  m_autosaveTimer.setInterval(AutosaveIntervalMs);
  connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveAll(true); });
  m_autosaveTimer.start();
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
  refreshAutosave(m_table.currentSlot());
  saveChain(m_table.currentSlot(), *path);
}

void ChainFiles::loadChainFile() {
  const std::optional<QString> path = m_files.chooseOpen(chainFolder(), fileFilter());
  if (!path) return;
  loadChain(*path);
}

bool ChainFiles::saveChain(int slot, const QString& path, QString* why) {
  QString reason;
  if (!writeChain(slot, path, &reason)) {
    m_pane.add(QStringLiteral("Could not save the chain to %1: %2").arg(path, reason));
    if (why) *why = reason;
    return false;
  }
  return true;
}

bool ChainFiles::writeChain(int slot, const QString& path, QString* why) {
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
    *why = reason;
    return false;
  }
  chan->chainDirty = false;
  chan->chainSavedAt = QDateTime::currentDateTime();
  return true;
}

std::optional<ChainFile> ChainFiles::readChain(const QString& path, QString* why) {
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
  if (!file && why) *why = reason;
  return file;
}

bool ChainFiles::loadChain(const QString& path, QString* why) {
  QString reason;
  std::optional<ChainFile> file = readChain(path, &reason);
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
  chan.chainSavedAt = QFileInfo(path).lastModified();
  chan.fromFile = true;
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

namespace {

// How many bytes of UTF-8 a file-name part may take; file systems allow 255.
constexpr int MaxNameBytes = 200;

bool IsChannelSlot(const Channel& chan) { return !chan.fromFile && !chan.name.isEmpty(); }

QString Words(int n) { return n == 1 ? QStringLiteral("1 word") : QStringLiteral("%1 words").arg(n); }

}  // namespace

QString expandHome(const QString& path) {
  if (path == QLatin1String("~")) return QDir::homePath();
  if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

QString ChainFiles::safeFileName(const QString& name) {
  const QString folded = name.toLower();
  QString out;
  // Written as "%" and the hex of their UTF-8 bytes rather than dropped, so
  // that "#a/b" and "#a_b" (both good channel names) keep files of their own.
  const auto escape = [&out](QStringView chars) {
    for (const char byte : chars.toUtf8()) out += QStringLiteral("%%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
  };
  for (qsizetype i = 0; i < folded.size(); ++i) {
    const QChar ch = folded[i];
    // A surrogate pair is one character and stays whole.
    const qsizetype len = ch.isHighSurrogate() && i + 1 < folded.size() && folded[i + 1].isLowSurrogate() ? 2 : 1;
    const QStringView one = QStringView(folded).mid(i, len);
    const QChar::Category cat = QChar::category(one.toUcs4().value(0));
    const bool control = ch.unicode() < 0x20 || cat == QChar::Other_Control || cat == QChar::Other_Format ||
                         (len == 1 && ch.isSurrogate());
    // A leading dot would hide the file, and "." or ".." would name a folder.
    if (control || ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char('%') ||
        (ch == QLatin1Char('.') && out.isEmpty()))
      escape(one);
    else
      out += one;
    i += len - 1;
  }
  if (out.toUtf8().size() > MaxNameBytes) {
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(folded.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    const int room = MaxNameBytes - 1 - int(hash.size());
    while (out.toUtf8().size() > room) {
      out.chop(1);
      // Never half a surrogate pair.
      if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    }
    out += QLatin1Char('~') + hash;
  }
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString ChainFiles::autosavePath(const QString& channel) const {
  if (m_network.isEmpty() || channel.isEmpty()) return QString();
  return m_folders.chainsFolder() + QLatin1Char('/') + safeFileName(m_network) + QLatin1Char('/') +
         safeFileName(channel) + QStringLiteral(".zbt");
}

bool ChainFiles::autosave(int slot, bool quiet) {
  Channel& chan = *m_table.slot(slot);
  const QString path = autosavePath(chan.name);
  if (path.isEmpty()) return false;
  QString failure;
  if (m_refused.contains(path)) {
    failure =
        QStringLiteral("The chain file %1 was refused when %2 was joined and is left as it is.").arg(path, chan.name);
  } else if (const QString folder = QFileInfo(path).path(); !QDir().mkpath(folder)) {
    failure = QStringLiteral("Could not make the folder %1 for the chains.").arg(folder);
  } else if (QString why; !writeChain(slot, path, &why)) {
    failure = QStringLiteral("Could not save the chain to %1: %2").arg(path, why);
  }
  if (!failure.isEmpty()) {
    if (!quiet || m_timerFailures.value(path) != failure) m_pane.add(failure);
    if (quiet) m_timerFailures.insert(path, failure);
    return false;
  }
  m_timerFailures.remove(path);
  if (!quiet)
    m_pane.add(
        QStringLiteral("The chain of %1 (%2) was saved to %3").arg(chan.name, Words(chan.chain.wordCount()), path));
  return true;
}

bool ChainFiles::keepSlot(int slot, bool quiet) {
  Channel* chan = m_table.slot(slot);
  if (!chan || !NeedsRecoveryCopy(*chan)) return true;
  if (IsChannelSlot(*chan) && autosave(slot, quiet)) return true;
  // The timer leaves recovery copies to the moments a chain goes: one every
  // few minutes while a folder stays unwritable would pile them up.
  if (quiet) return false;
  return saveRecoveryCopy(slot);
}

void ChainFiles::autosaveAll(bool quiet) {
  for (int n = 1; n <= m_table.heldCount(); ++n) {
    const Channel& chan = *m_table.slot(n);
    if (quiet && !IsChannelSlot(chan)) continue;
    keepSlot(n, quiet);
  }
}

void ChainFiles::refreshAutosave(int slot) {
  const Channel* chan = m_table.slot(slot);
  if (chan && IsChannelSlot(*chan) && NeedsRecoveryCopy(*chan)) autosave(slot, true);
}

void ChainFiles::reloadChannel(int slot) {
  Channel* chan = m_table.slot(slot);
  if (!chan || !IsChannelSlot(*chan)) return;
  const QString path = autosavePath(chan->name);
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  QString why;
  std::optional<ChainFile> file = readChain(path, &why);
  if (!file) {
    m_refused.insert(path);
    m_pane.add(QStringLiteral("The chain file %1 of %2 was refused (%3); it is left as it is and %2 starts with an "
                              "empty chain.")
                   .arg(path, chan->name, why));
    return;
  }
  m_refused.remove(path);
  chan->chain = std::move(file->chain);
  chan->chainDirty = false;
  m_pane.add(
      QStringLiteral("The chain of %1 continues from %2 (%3).").arg(chan->name, path, Words(chan->chain.wordCount())));
}

bool ChainFiles::saveSlotTo(int slot, const QString& path) {
  Channel* chan = m_table.slot(slot);
  if (!chan) return false;
  const bool toAutosave = path.isEmpty();
  const QString target = toAutosave ? (IsChannelSlot(*chan) ? autosavePath(chan->name) : QString()) : expandHome(path);
  if (target.isEmpty()) {
    m_pane.add(QStringLiteral("%1 has no autosave file; name one: /save FILE").arg(chan->name));
    return false;
  }
  if (toAutosave) {
    // Asked for by name: the operator's word overrides a refused file.
    m_refused.remove(target);
    QDir().mkpath(QFileInfo(target).path());
  } else {
    refreshAutosave(slot);
  }
  if (!saveChain(slot, target)) return false;
  m_pane.add(
      QStringLiteral("The chain of %1 (%2) was saved to %3").arg(chan->name, Words(chan->chain.wordCount()), target));
  return true;
}

bool ChainFiles::replaceChain(int slot, const QString& path) {
  Channel* chan = m_table.slot(slot);
  if (!chan) return false;
  const QString source = expandHome(path);
  QString why;
  std::optional<ChainFile> file = readChain(source, &why);
  if (!file) {
    m_pane.add(QStringLiteral("Could not load the chain file %1: %2; the chain of %3 is left as it was.")
                   .arg(source, why, chan->name));
    return false;
  }
  if (!keepSlot(slot)) {
    m_pane.add(QStringLiteral("The chain of %1 could not be kept, so it was not replaced.").arg(chan->name));
    return false;
  }
  chan->chain = std::move(file->chain);
  // A channel's autosave file still holds the old chain; the next autosave
  // puts the new one there.
  chan->chainDirty = IsChannelSlot(*chan);
  m_pane.add(QStringLiteral("The chain of %1 was replaced by %2 (%3).")
                 .arg(chan->name, source, Words(chan->chain.wordCount())));
  return true;
}

QStringList ChainFiles::recoveryCopies() const {
  QStringList out;
  const QFileInfoList found =
      QDir(m_folders.recoveryFolder()).entryInfoList({QStringLiteral("*.zbt")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& info : found) out.append(info.absoluteFilePath());
  return out;
}

void ChainFiles::offerRecoveryCopies() {
  if (m_offered) return;
  m_offered = true;
  const QStringList copies = recoveryCopies();
  if (copies.isEmpty()) return;
  m_pane.add(copies.size() == 1
                 ? QStringLiteral("1 recovery copy of an unsaved chain is waiting; /recovery lists it.")
                 : QStringLiteral("%1 recovery copies of unsaved chains are waiting; /recovery lists them.")
                       .arg(copies.size()));
  emit recoveryCopiesFound(copies);
}

bool ChainFiles::loadRecoveryCopy(const QString& path) {
  if (!loadChain(path)) return false;
  Channel& chan = *m_table.slot(m_table.count());
  // Its file goes now, so the chain is on disk nowhere else.
  chan.chainDirty = true;
  m_pane.add(QStringLiteral("The recovery copy %1 was loaded (%2).").arg(path, Words(chan.chain.wordCount())));
  if (!QFile::remove(path)) m_pane.add(QStringLiteral("Could not remove the recovery copy %1.").arg(path));
  return true;
}

bool ChainFiles::deleteRecoveryCopy(const QString& path) {
  QFile file(path);
  if (!file.remove()) {
    m_pane.add(QStringLiteral("Could not delete the recovery copy %1: %2").arg(path, file.errorString()));
    return false;
  }
  m_pane.add(QStringLiteral("The recovery copy %1 was deleted.").arg(path));
  return true;
}
