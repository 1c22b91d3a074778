#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringView>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Where the lines of the logs on disk go: files appended to, by path. The
// disk's own (DiskFiles); a test puts in one that fails.
class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // Appends bytes to the file at path, made with its folders when missing.
  // False, and why (naming the file or folder), when they could not be
  // written.
  virtual bool append(const QString& path, const QByteArray& bytes, QString* why) = 0;
  // Lets go of the files not written to in the last few calls of this.
  virtual void closeIdle() {}
};

// The files as the disk holds them, private from their first byte (folders
// 0700, files 0600) and kept open between batches, a few dozen at most.
class DiskFiles : public LogFiles {
 public:
  bool append(const QString& path, const QByteArray& bytes, QString* why) override;
  void closeIdle() override;

 private:
  struct Open {
    std::unique_ptr<QFile> file;
    qint64 lastUse = 0;
  };
  std::map<QString, Open> m_open;
  qint64 m_turn = 0;
};

// The channels' logs on disk: <folder>/<network>/<channel>/YYYY-MM-DD.log,
// one file per local day, the names made safe as the chain files' are. The
// lines are laid out as HexChat lays out its logs, so that the log import
// reads them back as the channel learned them: "Jan 03 18:54:46 <bob>\ttext"
// for what a member said, "*\t" before an event or an action.
//
// Lines are handed over in the receive path, which only queues them; a
// thread of its own writes them a batch at a time, a second after they came
// at the latest. A log that cannot be written (a full disk, a folder that
// cannot be made) is said once in failed(), and said again only after logs
// could be written again; its lines are dropped meanwhile.
class DiskLog : public QObject {
  Q_OBJECT

 public:
  // How long a line may wait before it is written, and how many lines wake
  // the writer sooner.
  static constexpr int FlushMs = 1000;
  static constexpr std::size_t BatchLines = 4096;
  // Lines held for a writer that fell behind (a slow disk); past this, new
  // lines are dropped and counted, so that memory stays bounded.
  static constexpr std::size_t MaxPendingLines = 200000;

  // files: where the lines go; the disk when none.
  explicit DiskLog(const QString& folder, std::unique_ptr<LogFiles> files = nullptr, QObject* parent = nullptr);
  // Writes what was handed over, then ends the writer.
  ~DiskLog() override;

  // A line (or several, separated by CR LF) of channel's log on network, as
  // the log shows it, shown at at (which stamps it and picks its day in
  // local time). channel is named as a line read as ISO-8859-1 named it when
  // latin1. A network without a name keeps no log.
  void append(const QString& network, const QString& channel, bool latin1, const QString& text, const QDateTime& at);
  // Returns once every line handed over so far is written (or dropped).
  void flush();
  // Where the lines go from now on (what was handed over before goes first
  // to the files of before).
  void setFiles(std::unique_ptr<LogFiles> files);

  const QString& folder() const { return m_folder; }
  // The file of channel's lines of the local day of at.
  QString pathFor(const QString& network, const QString& channel, bool latin1, const QDateTime& at) const;
  // A log line as the file holds it after its time stamp.
  static QString fileText(QStringView line);

 signals:
  // A log could not be written, in words for the server pane. Sent from the
  // writer's thread.
  void failed(const QString& text);

 private:
  struct Entry {
    QString network;
    QString channel;
    QString text;
    qint64 msecs = 0;  // UTC
    bool latin1 = false;
  };

  void run();
  void write(const std::vector<Entry>& batch, std::size_t dropped);
  QString channelFolder(const Entry& e);
  // Milliseconds since the epoch as a local wall clock's reading would be.
  qint64 localMsecs(qint64 utc);

  const QString m_folder;

  // Handed between the threads, under m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::vector<Entry> m_pending;
  quint64 m_handed = 0;
  quint64 m_written = 0;
  std::size_t m_dropped = 0;
  bool m_flushWanted = false;
  bool m_stop = false;

  // The writer's own; setFiles takes m_filesMutex, which a batch holds.
  std::mutex m_filesMutex;
  std::unique_ptr<LogFiles> m_files;
  QHash<QString, QString> m_channelFolders;
  // Files begun in this run (each starts with a line saying so), and those
  // whose last write failed.
  QSet<QString> m_begun;
  QSet<QString> m_failing;
  bool m_droppedSaid = false;
  qint64 m_hourStart = -1;
  qint64 m_hourOffset = 0;

  std::thread m_thread;
};
