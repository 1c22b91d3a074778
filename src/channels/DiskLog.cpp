#include "channels/DiskLog.h"

#include "ai/PrivateFiles.h"
#include "channels/ChainFiles.h"
#include "irc/Framing.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <chrono>
#include <new>
#include <utility>

namespace {

// Files left open at most, and for how many of the writer's turns (a second
// each, about) a file not written to stays open.
constexpr int MaxOpenFiles = 32;
constexpr qint64 IdleTurns = 120;
constexpr qint64 HourMs = 3600 * 1000;
// The folder cache is cleared when it grows past this (queries with many
// nicks would grow it for ever).
constexpr qsizetype MaxCachedFolders = 1024;

const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void TwoDigits(QByteArray& out, int n) {
  out += char('0' + n / 10);
  out += char('0' + n % 10);
}

// HexChat's "Jan 03 18:54:46 " for a local wall-clock reading.
void Stamp(QByteArray& out, const QDateTime& local) {
  const QDate d = local.date();
  const QTime t = local.time();
  out += Months[d.month() - 1];
  out += ' ';
  TwoDigits(out, d.day());
  out += ' ';
  TwoDigits(out, t.hour());
  out += ':';
  TwoDigits(out, t.minute());
  out += ':';
  TwoDigits(out, t.second());
  out += ' ';
}

QString DayFile(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"); }

QString FolderOf(const QString& folder, const QString& network, const QString& channel, bool latin1) {
  return folder + QLatin1Char('/') + ChainFiles::safeFileName(network) + QLatin1Char('/') +
         ChainFiles::channelFileName(WireBytes(channel, latin1));
}

}  // namespace

bool DiskFiles::append(const QString& path, const QByteArray& bytes, QString* why) {
  auto it = m_open.find(path);
  if (it == m_open.end()) {
    if (m_open.size() >= MaxOpenFiles) {
      auto oldest = m_open.begin();
      for (auto o = m_open.begin(); o != m_open.end(); ++o)
        if (o->second.lastUse < oldest->second.lastUse) oldest = o;
      m_open.erase(oldest);
    }
    if (!makePrivateFolder(QFileInfo(path).path(), why)) return false;
    auto file = std::make_unique<QFile>(path);
    if (!openPrivateAppend(*file, why)) return false;
    it = m_open.emplace(path, Open{std::move(file), 0}).first;
  }
  Open& open = it->second;
  open.lastUse = m_turn;
  if (open.file->write(bytes) == bytes.size()) return true;
  if (why) *why = path + QStringLiteral(": ") + open.file->errorString();
  // Opened afresh next time: the folder may be back, or the disk have room.
  m_open.erase(it);
  return false;
}

void DiskFiles::closeIdle() {
  ++m_turn;
  for (auto it = m_open.begin(); it != m_open.end();)
    it = m_turn - it->second.lastUse > IdleTurns ? m_open.erase(it) : std::next(it);
}

DiskLog::DiskLog(const QString& folder, std::unique_ptr<LogFiles> files, QObject* parent)
    : QObject(parent), m_folder(folder), m_files(files ? std::move(files) : std::make_unique<DiskFiles>()) {
  m_thread = std::thread([this] { run(); });
}

DiskLog::~DiskLog() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

void DiskLog::append(const QString& network, const QString& channel, bool latin1, const QString& text,
                     const QDateTime& at) {
  if (network.isEmpty() || channel.isEmpty()) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending.size() >= MaxPendingLines) {
      ++m_dropped;
      return;
    }
    try {
      m_pending.push_back(Entry{network, channel, text, at.toMSecsSinceEpoch(), latin1});
    } catch (const std::bad_alloc&) {
      ++m_dropped;
      return;
    }
    ++m_handed;
    wake = m_pending.size() == BatchLines;
  }
  if (wake) m_wake.notify_one();
}

void DiskLog::flush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  const quint64 target = m_handed;
  m_flushWanted = true;
  m_wake.notify_one();
  m_done.wait(lock, [&] { return m_written >= target; });
}

void DiskLog::setFiles(std::unique_ptr<LogFiles> files) {
  flush();
  std::lock_guard<std::mutex> lock(m_filesMutex);
  m_files = std::move(files);
}

QString DiskLog::pathFor(const QString& network, const QString& channel, bool latin1, const QDateTime& at) const {
  return FolderOf(m_folder, network, channel, latin1) + QLatin1Char('/') + DayFile(at.toLocalTime().date());
}

QString DiskLog::fileText(QStringView line) {
  // "<nick> text": a nick holds no blank, so the first "> " ends it.
  if (line.startsWith(QLatin1Char('<'))) {
    const qsizetype close = line.indexOf(QLatin1String("> "));
    if (close > 1) {
      QString out = line.left(close + 1).toString();
      out += QLatin1Char('\t');
      out += line.mid(close + 2);
      return out;
    }
  }
  if (line.startsWith(QLatin1String("* "))) {
    QString out = QStringLiteral("*\t");
    out += line.mid(2);
    return out;
  }
  return line.toString();
}

void DiskLog::run() {
  std::vector<Entry> batch;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait_for(lock, std::chrono::milliseconds(FlushMs),
                    [this] { return m_stop || m_flushWanted || m_pending.size() >= BatchLines; });
    // The writer's emptied batch goes back, so the queue keeps its room.
    batch.swap(m_pending);
    const quint64 upTo = m_handed;
    const std::size_t dropped = std::exchange(m_dropped, 0);
    const bool stop = m_stop;
    m_flushWanted = false;
    lock.unlock();
    try {
      write(batch, dropped);
    } catch (const std::bad_alloc&) {
      // Memory ran out: the batch's lines are lost, the program goes on.
    }
    batch.clear();
    lock.lock();
    m_written = upTo;
    m_done.notify_all();
    if (stop && m_pending.empty()) return;
  }
}

QString DiskLog::channelFolder(const Entry& e) {
  QString key = e.network;
  key += QLatin1Char(e.latin1 ? '\1' : '\0');
  key += e.channel;
  if (const auto it = m_channelFolders.constFind(key); it != m_channelFolders.constEnd()) return *it;
  if (m_channelFolders.size() >= MaxCachedFolders) m_channelFolders.clear();
  return *m_channelFolders.insert(key, FolderOf(m_folder, e.network, e.channel, e.latin1));
}

qint64 DiskLog::localMsecs(qint64 utc) {
  // Zones change their offset on an hour of UTC, so one look-up of the zone
  // serves a whole hour of lines.
  const qint64 hour = utc - ((utc % HourMs) + HourMs) % HourMs;
  if (hour != m_hourStart) {
    m_hourStart = hour;
    m_hourOffset = qint64(QDateTime::fromMSecsSinceEpoch(hour, Qt::LocalTime).offsetFromUtc()) * 1000;
  }
  return utc + m_hourOffset;
}

void DiskLog::write(const std::vector<Entry>& batch, std::size_t dropped) {
  std::lock_guard<std::mutex> files(m_filesMutex);
  // Each file's lines of the batch go in one write, in the order they came.
  QList<QString> order;
  QHash<QString, QByteArray> bytes;
  for (const Entry& e : batch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(localMsecs(e.msecs), Qt::UTC);
    const QString path = channelFolder(e) + QLatin1Char('/') + DayFile(local.date());
    auto it = bytes.find(path);
    if (it == bytes.end()) {
      it = bytes.insert(path, QByteArray());
      order.append(path);
    }
    QByteArray& out = *it;
    if (!m_begun.contains(path)) {
      m_begun.insert(path);
      out += "**** BEGIN LOGGING AT " +
             QLocale::c().toString(local, QStringLiteral("ddd MMM d HH:mm:ss yyyy")).toUtf8() + '\n';
    }
    qsizetype from = 0;
    for (;;) {
      const qsizetype end = e.text.indexOf(QLatin1String("\r\n"), from);
      QString line = fileText(QStringView(e.text).mid(from, end < 0 ? -1 : end - from));
      // One line of the log is one line of the file.
      line.replace(QLatin1Char('\n'), QLatin1Char(' '));
      Stamp(out, local);
      out += line.toUtf8();
      out += '\n';
      if (end < 0) break;
      from = end + 2;
    }
  }
  for (const QString& path : std::as_const(order)) {
    QString why;
    if (m_files->append(path, bytes.value(path), &why)) {
      m_failing.remove(path);
      continue;
    }
    // A full disk fails every log at once, a folder in the way one of them
    // for good: either is said once.
    if (m_failing.isEmpty())
      emit failed(QStringLiteral("Could not write a log: %1. Lines of logs that cannot be written are dropped; this "
                                 "is not said again until they can be written.")
                      .arg(why.isEmpty() ? path : why));
    m_failing.insert(path);
  }
  m_files->closeIdle();
  if (dropped > 0 && !m_droppedSaid)
    emit failed(QStringLiteral("The disk fell behind the logs: %1 lines were not written.").arg(dropped));
  m_droppedSaid = dropped > 0;
}
