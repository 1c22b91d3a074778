#include "channels/ChainFiles.h"

#include "ai/ChainFormat.h"
#include "ai/Learn.h"
#include "ai/PairFormat.h"
#include "ai/PrivateFiles.h"
#include "channels/ChannelTable.h"
#include "channels/FileChooser.h"
#include "channels/ServerPane.h"
#include "irc/Framing.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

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

bool NeedsRecoveryCopy(const Channel& chan) { return chan.brain.dirty() && chan.chain.wordCount() != 0; }

QString Stamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

}  // namespace

ChainFiles::ChainFiles(ChannelTable& table, ServerPane& pane, FileChooser& files, const DataFolders& folders,
                       QObject* parent)
    : QObject(parent), m_table(table), m_pane(pane), m_files(files), m_folders(folders) {
  // The table lets go of the slot's record right after; the job holds it.
  connect(&m_table, &ChannelTable::aboutToDropChain, this,
          [this](int slot) { keepLater(m_table.share(slot), false, {}); });
  connect(&m_table, &ChannelTable::channelOpened, this, &ChainFiles::reloadChannel);
  m_autosaveTimer.setInterval(AutosaveIntervalMs);
  connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveAllLater(true); });
  m_autosaveTimer.start();
}

QString ChainFiles::fileFilter() { return QStringLiteral("Zibbet chains (*.zbt)|*.zbt|All files|*.*"); }

QString writeFailureText(QFileDevice::FileError error, const QString& deviceText, int savedErrno) {
  // A device that has no text of its own answers with this one.
  static const QString unknown = QFile().errorString();
  if (!deviceText.isEmpty() && deviceText != unknown) return deviceText;
  // A device may drop the text of a failed write and keep only the code, and
  // Qt gives a full disk a code of its own.
  if (error == QFileDevice::ResourceError) return ErrnoText(ENOSPC);
  if (savedErrno != 0) return ErrnoText(savedErrno);
  return QStringLiteral("the file could not be written");
}

QString ChainFiles::chainFolder() const {
  const QString folder = m_folders.chainsFolder();
  makePrivateFolder(folder);
  return folder;
}

void ChainFiles::saveCurrentChain() {
  if (!m_table.current()) {
    m_pane.add(QStringLiteral("There is no channel whose chain could be saved."));
    return;
  }
  const std::optional<QString> path = m_files.chooseSave(chainFolder(), fileFilter());
  if (!path) return;
  const std::shared_ptr<Channel> chan = m_table.share(m_table.currentSlot());
  holdForRefresh(chan);
  // A save file leaves the old file as it was when the write is cancelled.
  writeLater(chan, *path, Write::Cancellable, [chan](bool, const QString&, bool) { releaseChain(*chan); });
}

void ChainFiles::loadChainFile() {
  const std::optional<QString> path = m_files.chooseOpen(chainFolder(), fileFilter());
  if (!path) return;
  loadLater(*path, {});
}

bool ChainFiles::saveChain(int slot, const QString& path, QString* why) {
  bool result = false;
  writeLater(m_table.share(slot), path, Write::Plain, [&result, why](bool ok, const QString& reason, bool) {
    result = ok;
    if (!ok && why) *why = reason;
  });
  waitForJobs();
  return result;
}

void ChainFiles::writeLater(std::shared_ptr<Channel> chan, const QString& path, Write kind, WriteDone done,
                            bool first) {
  writeQuiet(
      std::move(chan), path, kind,
      [this, path, done = std::move(done)](bool ok, const QString& reason, bool skipped) {
        if (!ok) m_pane.add(QStringLiteral("Could not save the chain to %1: %2").arg(path, reason));
        if (done) done(ok, reason, skipped);
      },
      first);
}

namespace {

// What a job's worker and its end share; the job owns it.
struct WriteState {
  QString name;
  QString reason;
  bool ok = false;
  // A keeping job whose words were on disk by the time it began.
  bool skipped = false;
};

}  // namespace

void ChainFiles::writeQuiet(std::shared_ptr<Channel> chan, const QString& path, Write kind, WriteDone done,
                            bool first) {
  if (!chan) {
    if (done) done(false, QStringLiteral("there is no such channel"), false);
    return;
  }
  auto state = std::make_shared<WriteState>();
  ChainJobs::Job job;
  job.caption = QStringLiteral("Saving the chain of %1 to %2").arg(chan->name, path);
  job.cancellable = kind == Write::Cancellable;
  const bool keeping = kind == Write::Keep;
  // Held from here to the end: the worker reads the chain as it is now, and
  // what the channel learns meanwhile waits.
  // The name as it is when the file is asked for: a PART empties it.
  state->name = chan->name;
  job.begin = [chan, state, keeping] {
    chan->brain.hold();
    // Asked for twice (a PART, then its number given out again), a chain is
    // kept once.
    state->skipped = keeping && !NeedsRecoveryCopy(*chan);
  };
  // The worker gets the chain only: the record's other fields stay the
  // window's thread's.
  const Chain* chain = &chan->chain;
  const Pairs* pairs = &chan->pairs;
  job.work = [chain, pairs, path, state](const ChainProgress& progress) {
    if (state->skipped) {
      state->ok = true;
      return;
    }
    PrivateSaveFile file(path);
    PrivateSaveFile pairFile(pairFilePath(path));
    errno = 0;
    // The explicit flush: a failed one must never put an empty file of a full
    // disk in place of the old. The pairs are written whole before the chain
    // goes in place, and go in place after it: a chain file never has a
    // pair file of a newer chain beside it (an older one is refused, as it
    // does not match).
    QString why;
    if (!pairFile.open(QIODevice::WriteOnly)) {
      why = writeFailureText(pairFile.error(), pairFile.errorString(), errno);
    } else if (!writePairFile(pairFile, *chain, *pairs, &why) || !pairFile.flush()) {
      const int err = errno;
      if (why != chainCancelledText()) why = writeFailureText(pairFile.error(), pairFile.errorString(), err);
    } else if (!file.open(QIODevice::WriteOnly)) {
      why = writeFailureText(file.error(), file.errorString(), errno);
    } else if (!writeChainFile(file, state->name, *chain, &why, progress) || !file.flush() || !file.commit()) {
      const int err = errno;
      if (why != chainCancelledText()) why = writeFailureText(file.error(), file.errorString(), err);
      file.cancelWriting();
    } else if (!pairFile.commit()) {
      why = QStringLiteral("the pair file %1: %2")
                .arg(pairFilePath(path), writeFailureText(pairFile.error(), pairFile.errorString(), errno));
    }
    if (!why.isEmpty()) pairFile.cancelWriting();
    state->ok = why.isEmpty();
    state->reason = why;
  };
  const bool saving = kind == Write::Plain || kind == Write::Cancellable;
  job.end = [this, chan, path, state, saving, done = std::move(done)] {
    if (state->ok && !state->skipped) {
      // Words learned while the file was written are in it nowhere.
      chan->brain.saved();
      chan->chainSavedAt = QDateTime::currentDateTime();
      if (saving) dropRecoveryCopy(*chan, path);
    }
    // Told while the chain still holds what the file holds: what it learned
    // meanwhile goes in only after the pane has said how many words went out.
    if (done) done(state->ok, state->reason, state->skipped);
    releaseChain(*chan);
  };
  if (first)
    m_jobs.addFirst(std::move(job));
  else
    m_jobs.add(std::move(job));
}

void ChainFiles::releaseChain(Channel& chan) { chan.brain.release(); }

void ChainFiles::tellPairsRefused(const QString& path, const ChainFile& file) {
  if (file.pairsRefused.isEmpty()) return;
  m_pane.add(QStringLiteral("The pair file %1 was refused (%2); the chain learns its pairs anew.")
                 .arg(pairFilePath(path), file.pairsRefused));
}

void ChainFiles::readPairs(const QString& path, ChainFile& file) {
  const QString pairPath = pairFilePath(path);
  const QFileInfo info(pairPath);
  std::optional<Pairs> pairs;
  // A chain file of its own, or of an older program, learns its pairs
  // from now on.
  if (info.exists()) {
    QFile in(pairPath);
    if (!info.isFile()) {
      file.pairsRefused = QStringLiteral("it is not a regular file");
    } else if (!in.open(QIODevice::ReadOnly)) {
      file.pairsRefused = in.errorString();
    } else {
      pairs = readPairFile(in, file.chain, chainMemoryLimit(), &file.pairsRefused);
    }
  }
  if (pairs) file.pairs = std::move(*pairs);
}

std::optional<ChainFile> ChainFiles::readChain(const QString& path, QString* why, const ChainProgress& progress) {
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
    file = readChainFile(in, chainMemoryLimit(), &reason, progress);
  }
  if (file) readPairs(path, *file);
  if (!file && why) *why = reason;
  return file;
}

void ChainFiles::readLater(const QString& path, const QString& caption, bool cancellable, ReadDone done) {
  struct ReadState {
    std::optional<ChainFile> file;
    QString reason;
  };
  auto state = std::make_shared<ReadState>();
  ChainJobs::Job job;
  job.caption = caption;
  job.cancellable = cancellable;
  job.work = [path, state](const ChainProgress& progress) { state->file = readChain(path, &state->reason, progress); };
  job.end = [state, done = std::move(done)] { done(state->file, state->reason); };
  m_jobs.add(std::move(job));
}

bool ChainFiles::loadChain(const QString& path, QString* why) {
  bool result = false;
  loadLater(path, [&result, why](bool ok, const QString& reason) {
    result = ok;
    if (!ok && why) *why = reason;
  });
  waitForJobs();
  return result;
}

void ChainFiles::loadLater(const QString& path, LoadDone done) {
  readLater(path, QStringLiteral("Loading the chain file %1").arg(path), true,
            [this, path, done = std::move(done)](std::optional<ChainFile>& file, const QString& reason) {
              if (!file) {
                if (reason == chainCancelledText())
                  m_pane.add(QStringLiteral("The load of %1 was cancelled; nothing was changed.").arg(path));
                else
                  m_pane.add(QStringLiteral("Could not load the chain file %1: %2").arg(path, reason));
                if (done) done(false, reason);
                return;
              }
              makeSlot(path, *file);
              if (done) done(true, QString());
            });
}

void ChainFiles::makeSlot(const QString& path, ChainFile& file) {
  const QString entry = file.name + QStringLiteral(" (file)");
  const int slot = m_table.createSlot(entry);
  Channel& chan = *m_table.slot(slot);
  chan.name = file.name;
  chan.chain = std::move(file.chain);
  chan.pairs = std::move(file.pairs);
  tellPairsRefused(path, file);
  chan.aiSource = entry;
  chan.listening = false;
  chan.participating = false;
  chan.percent = 0;
  chan.brain.saved();
  chan.chainSavedAt = QFileInfo(path).lastModified();
  chan.fromFile = true;
  // The panel can only show a slot that exists (show() leaves it alone
  // otherwise); the load itself never changes which one that is.
  m_table.show();
}

QString ChainFiles::recoveryFolder() {
  const QString folder = recoveryPath();
  if (!makePrivateFolder(folder)) {
    m_pane.add(QStringLiteral("Could not make the folder %1 for unsaved chains.").arg(folder));
    return QString();
  }
  return folder;
}

void ChainFiles::keepChain(std::shared_ptr<Channel> chan, const QString& folder, const QString& stamp, WriteDone done,
                           bool first, Write kind) {
  const QString stem = folder + QLatin1Char('/') + FilePart(chan->name) + QLatin1Char('-') + stamp;
  QString path = stem + QStringLiteral(".zbt");
  // Names given to copies still waiting to be written count as taken.
  for (int n = 2; QFileInfo::exists(path) || m_copyNames.contains(path); ++n)
    path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".zbt");
  m_copyNames.insert(path);
  const QString shown = chan->name.isEmpty() ? QStringLiteral("a channel that was left") : chan->name;
  const QString line = kind == Write::Copy ? QStringLiteral("The old chain of %1 was kept in %2 (/recovery lists it)")
                                           : QStringLiteral("The unsaved chain of %1 was kept in %2");
  writeLater(
      chan, path, kind,
      [this, path, shown, line, done = std::move(done)](bool ok, const QString& why, bool skipped) {
        m_copyNames.remove(path);
        if (ok && !skipped) m_pane.add(line.arg(shown, path));
        if (done) done(ok, why, skipped);
      },
      first);
}

bool ChainFiles::recoveryCopyLater(std::shared_ptr<Channel> chan, WriteDone done, bool first) {
  if (!chan || !NeedsRecoveryCopy(*chan)) return false;
  const QString folder = recoveryFolder();
  if (folder.isEmpty()) return false;
  keepChain(std::move(chan), folder, Stamp(), std::move(done), first);
  return true;
}

bool ChainFiles::saveRecoveryCopy(int slot) {
  bool kept = false;
  if (!recoveryCopyLater(m_table.share(slot),
                         [&kept](bool ok, const QString&, bool skipped) { kept = ok && !skipped; }))
    return false;
  waitForJobs();
  return kept;
}

void ChainFiles::saveRecoveryCopies() {
  QString folder;
  const QString stamp = Stamp();
  for (int n = 1; n <= m_table.heldCount(); ++n) {
    if (!NeedsRecoveryCopy(*m_table.slot(n))) continue;
    // The folder is made once, and only when there is something to keep.
    if (folder.isEmpty()) folder = recoveryFolder();
    if (folder.isEmpty()) return;
    keepChain(m_table.share(n), folder, stamp, {});
  }
  // The table goes right after this: the copies are written before.
  waitForJobs();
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

namespace {

// A folded name with what a file name cannot hold written as "%" and the
// hex of its UTF-8 bytes rather than dropped, so that "#a/b" and "#a_b"
// (both good channel names) keep files of their own.
QString EscapedName(const QString& folded) {
  QString out;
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
  return out;
}

// The longest start of an escaped name that takes at most bytes bytes of
// UTF-8, ending neither inside a character nor inside a "%" escape. One
// pass: a hostile name may be tens of thousands of characters long.
QString CutEscaped(const QString& escaped, qsizetype bytes) {
  qsizetype used = 0;
  qsizetype i = 0;
  while (i < escaped.size()) {
    const char16_t u = escaped[i].unicode();
    qsizetype len = 1;
    qsizetype size = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    if (u == '%') {
      len = 3;
      size = 3;
    } else if (QChar::isHighSurrogate(u)) {
      // EscapedName leaves no surrogate unpaired.
      len = 2;
      size = 4;
    }
    if (used + size > bytes) break;
    used += size;
    i += len;
  }
  return escaped.left(i);
}

// How channelFileName marks the hash it adds; no escaped name holds it, as
// every "%" there starts two hex digits.
const QLatin1String HashMark("%~");
constexpr int HashChars = 16;

}  // namespace

QString ChainFiles::safeFileName(const QString& name) {
  const QString folded = name.toLower();
  QString out = EscapedName(folded);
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

QString ChainFiles::channelFileName(QByteArrayView wire) {
  // The name's own bytes say how it reads: a line read as ISO-8859-1 for a
  // byte elsewhere in it may hold a UTF-8 name, which is then the channel
  // (and the file) it is when its line was UTF-8 throughout.
  const QString folded = DecodeLine(wire).toLower();
  const QString out = EscapedName(folded);
  // Lowered A to Z alone, whatever the server folds: a chain keeps its file.
  const QByteArray key = channelKey(wire, CaseMapping::Ascii);
  // The readable name alone names the channel when its bytes are the
  // channel's: lowering beyond A to Z (or a name that was not UTF-8) could
  // give two channels one name.
  const QByteArray readable = folded.toUtf8();
  if (!out.isEmpty() && readable == key && out.toUtf8().size() <= MaxNameBytes) return out;
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(HashChars));
  return CutEscaped(out, MaxNameBytes - HashMark.size() - HashChars) + HashMark + hash;
}

QString ChainFiles::autosavePath(const QString& channel, bool latin1) const {
  if (m_network.isEmpty() || channel.isEmpty()) return QString();
  return m_folders.chainsFolder() + QLatin1Char('/') + safeFileName(m_network) + QLatin1Char('/') +
         channelFileName(WireBytes(channel, latin1)) + QStringLiteral(".zbt");
}

QString ChainFiles::autosavePath(const Channel& chan) const { return autosavePath(chan.name, chan.nameLatin1); }

void ChainFiles::autosave(std::shared_ptr<Channel> chan, bool quiet, WriteDone done, bool first) {
  const QString path = autosavePath(*chan);
  QString failure;
  const auto failed = [this, quiet, path](const QString& failure) {
    if (!quiet || m_timerFailures.value(path) != failure) m_pane.add(failure);
    if (quiet) m_timerFailures.insert(path, failure);
  };
  if (path.isEmpty()) {
    if (done) done(false, QString(), false);
    return;
  }
  if (m_refused.contains(path)) {
    failure =
        QStringLiteral("The chain file %1 was refused when %2 was joined and is left as it is.").arg(path, chan->name);
  } else if (const QString folder = QFileInfo(path).path(); !makePrivateFolder(folder)) {
    failure = QStringLiteral("Could not make the folder %1 for the chains.").arg(folder);
  }
  if (!failure.isEmpty()) {
    failed(failure);
    if (done) done(false, failure, false);
    return;
  }
  const QString name = chan->name;
  writeQuiet(
      chan, path, Write::Keep,
      [this, chan, name, path, quiet, failed, done = std::move(done)](bool ok, const QString& why, bool skipped) {
        if (!ok) {
          failed(QStringLiteral("Could not save the chain to %1: %2").arg(path, why));
        } else if (!skipped) {
          m_timerFailures.remove(path);
          if (!quiet)
            m_pane.add(
                QStringLiteral("The chain of %1 (%2) was saved to %3").arg(name, Words(chan->chain.wordCount()), path));
        }
        if (done) done(ok, why, skipped);
      },
      first);
}

bool ChainFiles::keepLater(std::shared_ptr<Channel> chan, bool quiet, KeepDone done) {
  if (!chan || !NeedsRecoveryCopy(*chan)) {
    if (done) done(true);
    return false;
  }
  const auto copy = [this, chan, quiet, done](bool first) {
    // The timer leaves recovery copies to the moments a chain goes: one every
    // few minutes while a folder stays unwritable would pile them up.
    if (quiet || !recoveryCopyLater(
                     chan,
                     [done](bool ok, const QString&, bool) {
                       if (done) done(ok);
                     },
                     first)) {
      if (done) done(false);
    }
  };
  if (!IsChannelSlot(*chan)) {
    copy(false);
    return true;
  }
  // A failed autosave is followed at once by the copy, before other work.
  autosave(chan, quiet, [copy, done](bool ok, const QString&, bool) {
    if (ok) {
      if (done) done(true);
    } else {
      copy(true);
    }
  });
  return true;
}

bool ChainFiles::keepSlot(int slot, bool quiet) {
  bool kept = true;
  if (keepLater(m_table.share(slot), quiet, [&kept](bool ok) { kept = ok; })) waitForJobs();
  return kept;
}

void ChainFiles::autosaveAllLater(bool quiet) {
  for (int n = 1; n <= m_table.heldCount(); ++n) {
    const Channel& chan = *m_table.slot(n);
    if (quiet && !IsChannelSlot(chan)) continue;
    keepLater(m_table.share(n), quiet, {});
  }
}

void ChainFiles::autosaveAll(bool quiet) {
  autosaveAllLater(quiet);
  waitForJobs();
}

void ChainFiles::holdForRefresh(const std::shared_ptr<Channel>& chan) {
  // Both files get the same chain: what is learned until the second is
  // through waits.
  chan->brain.hold();
  if (IsChannelSlot(*chan) && NeedsRecoveryCopy(*chan)) autosave(chan, true, {});
}

void ChainFiles::reloadChannel(int slot) {
  const std::shared_ptr<Channel> chan = m_table.share(slot);
  if (!chan || !IsChannelSlot(*chan)) return;
  const QString path = autosavePath(*chan);
  // A job still waiting may be the one that writes the file (the channel
  // left and joined again at once), so the read waits in line behind it.
  if (path.isEmpty() || (!QFileInfo::exists(path) && !m_jobs.busy())) return;
  // Until the file is in, what the channel learns waits for it.
  chan->brain.hold();
  const QString name = chan->name;
  readLater(path, QStringLiteral("Loading the chain of %1").arg(name), false,
            [this, chan, name, path](std::optional<ChainFile>& file, const QString& why) {
              if (!file && !QFileInfo::exists(path)) {
                // Nothing was kept of it after all: a fresh chain.
                chan->brain.saved();
              } else if (!file) {
                m_refused.insert(path);
                m_pane.add(QStringLiteral("The chain file %1 of %2 was refused (%3); it is left as it is and %2 "
                                          "starts with an empty chain.")
                               .arg(path, name, why));
              } else {
                m_refused.remove(path);
                chan->chain = std::move(file->chain);
                chan->pairs = std::move(file->pairs);
                tellPairsRefused(path, *file);
                chan->brain.saved();
                m_pane.add(QStringLiteral("The chain of %1 continues from %2 (%3).")
                               .arg(name, path, Words(chan->chain.wordCount())));
              }
              releaseChain(*chan);
            });
}

bool ChainFiles::saveSlotTo(int slot, const QString& path) {
  const std::shared_ptr<Channel> chan = m_table.share(slot);
  if (!chan) return false;
  const bool toAutosave = path.isEmpty();
  const QString target = toAutosave ? (IsChannelSlot(*chan) ? autosavePath(*chan) : QString()) : expandHome(path);
  if (target.isEmpty()) {
    m_pane.add(QStringLiteral("%1 has no autosave file; name one: /save FILE").arg(chan->name));
    return false;
  }
  if (toAutosave) {
    // Asked for by name: the operator's word overrides a refused file.
    m_refused.remove(target);
    makePrivateFolder(QFileInfo(target).path());
  } else {
    holdForRefresh(chan);
  }
  const QString name = chan->name;
  // A file of the operator's choice may be cancelled: QSaveFile leaves what
  // was there. The channel's own file is its keeping, so that one runs through.
  const Write kind = toAutosave ? Write::Plain : Write::Cancellable;
  writeLater(chan, target, kind, [this, chan, name, target, toAutosave](bool ok, const QString&, bool) {
    if (ok)
      m_pane.add(
          QStringLiteral("The chain of %1 (%2) was saved to %3").arg(name, Words(chan->chain.wordCount()), target));
    if (!toAutosave) releaseChain(*chan);
  });
  return true;
}

bool ChainFiles::replaceChain(int slot, const QString& path) {
  const std::shared_ptr<Channel> chan = m_table.share(slot);
  if (!chan) return false;
  const QString source = expandHome(path);
  const QString name = chan->name;
  readLater(source, QStringLiteral("Loading the chain file %1").arg(source), true,
            [this, chan, name, source](std::optional<ChainFile>& file, const QString& why) {
              if (!file) {
                m_pane.add(QStringLiteral("Could not load the chain file %1: %2; the chain of %3 is left as it was.")
                               .arg(source, why, name));
                return;
              }
              auto loaded = std::make_shared<ChainFile>(std::move(*file));
              // The old chain is kept first; it is replaced only once it is.
              const auto swap = [this, chan, name, source, loaded](bool kept) {
                if (!kept) {
                  m_pane.add(QStringLiteral("The chain of %1 could not be kept, so it was not replaced.").arg(name));
                  return;
                }
                chan->chain = std::move(loaded->chain);
                chan->pairs = std::move(loaded->pairs);
                tellPairsRefused(source, *loaded);
                // A channel's autosave file still holds the old chain; the
                // next autosave puts the new one there.
                if (IsChannelSlot(*chan))
                  chan->brain.changed();
                else
                  chan->brain.saved();
                // A copy this chain was loaded from holds the old one now.
                chan->recoveryCopy.clear();
                m_pane.add(QStringLiteral("The chain of %1 was replaced by %2 (%3).")
                               .arg(name, source, Words(chan->chain.wordCount())));
              };
              // A channel's own file is no place to keep the old chain: the
              // next autosave writes the new one over it. A loaded file's
              // chain not changed since is in that file still.
              if (chan->chain.wordCount() == 0 || (!IsChannelSlot(*chan) && !chan->brain.dirty())) {
                swap(true);
                return;
              }
              const QString folder = recoveryFolder();
              if (folder.isEmpty()) {
                swap(false);
                return;
              }
              keepChain(
                  chan, folder, Stamp(), [swap](bool ok, const QString&, bool) { swap(ok); }, false, Write::Copy);
            });
  return true;
}

QStringList ChainFiles::recoveryCopies() const {
  QStringList out;
  const QFileInfoList found =
      QDir(recoveryPath()).entryInfoList({QStringLiteral("*.zbt")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& info : found) out.append(info.absoluteFilePath());
  return out;
}

QString ChainFiles::recoveryPath() const {
  const QString folder = m_folders.recoveryFolder();
  return m_recoveryName.isEmpty() ? folder : folder + QLatin1Char('/') + safeFileName(m_recoveryName);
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
  if (!QFileInfo(path).isFile()) {
    m_pane.add(QStringLiteral("Could not load the chain file %1: %2").arg(path, QStringLiteral("it is not there")));
    return false;
  }
  const QString copy = QFileInfo(path).absoluteFilePath();
  if (const int slot = slotOfRecoveryCopy(copy)) {
    m_pane.add(QStringLiteral("The recovery copy %1 is loaded already, as %2.").arg(path, m_table.slot(slot)->name));
    return false;
  }
  loadLater(path, [this, path, copy](bool ok, const QString&) {
    if (!ok) return;
    Channel& chan = *m_table.slot(m_table.count());
    // The copy stays until the chain is saved somewhere: until then it is
    // the only place the chain is kept.
    chan.recoveryCopy = copy;
    m_pane.add(QStringLiteral("The recovery copy %1 was loaded (%2); it is kept until the chain is saved.")
                   .arg(path, Words(chan.chain.wordCount())));
  });
  return true;
}

int ChainFiles::slotOfRecoveryCopy(const QString& path) const {
  if (path.isEmpty()) return 0;
  for (int n = 1; n <= m_table.heldCount(); ++n)
    if (m_table.slot(n)->recoveryCopy == path) return n;
  return 0;
}

void ChainFiles::dropRecoveryCopy(Channel& chan, const QString& savedTo) {
  if (chan.recoveryCopy.isEmpty()) return;
  const QString copy = std::exchange(chan.recoveryCopy, QString());
  // Saved over the copy itself: it is the saved file now.
  if (QFileInfo(savedTo).absoluteFilePath() == copy) return;
  QFile::remove(pairFilePath(copy));
  if (QFile::remove(copy))
    m_pane.add(QStringLiteral("The recovery copy %1 was removed: the chain is saved in %2.").arg(copy, savedTo));
  else if (QFileInfo::exists(copy))
    m_pane.add(QStringLiteral("Could not remove the recovery copy %1.").arg(copy));
}

bool ChainFiles::deleteRecoveryCopy(const QString& path) {
  QFile file(path);
  if (!file.remove()) {
    m_pane.add(QStringLiteral("Could not delete the recovery copy %1: %2").arg(path, file.errorString()));
    return false;
  }
  QFile::remove(pairFilePath(path));
  m_pane.add(QStringLiteral("The recovery copy %1 was deleted.").arg(path));
  // A chain still open from it is kept again when it goes.
  if (const int slot = slotOfRecoveryCopy(QFileInfo(path).absoluteFilePath())) {
    Channel& chan = *m_table.slot(slot);
    chan.recoveryCopy.clear();
    if (chan.chain.wordCount() != 0) chan.brain.changed();
  }
  return true;
}
