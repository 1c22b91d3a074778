#include "app/LogImportJob.h"

#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <new>

LogImportJob::LogImportJob(ChannelTable& table, ServerPane& pane, QObject* parent)
    : QObject(parent), m_defaultTable(&table), m_defaultPane(&pane), m_table(&table), m_pane(&pane) {
  m_tick.setInterval(50);
  m_mergeTimer.setSingleShot(true);
  m_mergeTimer.setInterval(0);
  connect(&m_mergeTimer, &QTimer::timeout, this, &LogImportJob::mergeStep);
  connect(&m_tick, &QTimer::timeout, this, [this] {
    if (m_work) emit progress(m_work->done.load(), m_work->total.load());
  });
}

LogImportJob::~LogImportJob() {
  m_merger.reset();
  if (!m_worker) return;
  m_work->cancel = true;
  m_worker->wait();
  delete m_worker;
}

QString LogImportJob::fileFilter() {
  return QStringLiteral("Chat logs (*.log;*.txt;*.weechatlog)|*.log;*.txt;*.weechatlog|All files|*.*");
}

bool LogImportJob::start(int slot, const QStringList& paths, const QString& ownNick) {
  if (!m_defaultTable || !m_defaultPane) return false;
  return start(*m_defaultTable, *m_defaultPane, slot, paths, ownNick);
}

bool LogImportJob::start(ChannelTable& table, ServerPane& pane, int slot, const QStringList& paths,
                         const QString& ownNick) {
  const Channel* chan = table.slot(slot);
  if (m_work || !chan || paths.isEmpty()) return false;
  m_table = &table;
  m_pane = &pane;
  m_slot = slot;
  m_channel = chan->name;
  m_files = paths.size();
  m_work = std::make_shared<Work>();
  // The job keeps the work alive until the worker is through with it.
  Work* work = m_work.get();
  m_worker = QThread::create([work, paths, ownNick] {
    work->result = LogImporter(ownNick).importFiles(
        work->learned, paths,
        [work](qint64 done, qint64 total) {
          work->done = done;
          work->total = total;
          return !work->cancel.load();
        },
        &work->learnedPairs);
  });
  connect(m_worker, &QThread::finished, this, &LogImportJob::workerDone);
  say(QStringLiteral("Importing %1 %2 into the chain of %3...")
          .arg(paths.size())
          .arg(paths.size() == 1 ? QStringLiteral("log") : QStringLiteral("logs"), m_channel));
  m_worker->start();
  m_tick.start();
  return true;
}

void LogImportJob::cancel() {
  if (m_work) m_work->cancel = true;
}

void LogImportJob::workerDone() {
  m_tick.stop();
  m_worker->deleteLater();
  m_worker = nullptr;
  const LogImporter::Result& r = m_work->result;
  emit progress(m_work->total.load(), m_work->total.load());
  if (r.cancelled || (r.ok && m_work->cancel.load())) {
    end(false, QStringLiteral("The import into the chain of %1 was cancelled; the chain is as it was.").arg(m_channel));
  } else if (!r.ok) {
    end(false, QStringLiteral("Nothing was imported into the chain of %1: %2").arg(m_channel, r.why));
  } else if (Channel* chan = target(); !chan) {
    end(false, QStringLiteral("Nothing was imported: the chain of %1 is gone.").arg(m_channel));
  } else {
    m_mergeToBegin = true;
    mergeStep();
  }
}

Channel* LogImportJob::target() {
  // The slot may have been given to another channel while the worker read.
  Channel* chan = m_table ? m_table->slot(m_slot) : nullptr;
  return chan && chan->name == m_channel ? chan : nullptr;
}

void LogImportJob::mergeStep() {
  Channel* chan = target();
  if (!chan) {
    end(false, QStringLiteral("The import into the chain of %1 stopped: the chain is gone.").arg(m_channel));
    return;
  }
  if (chan->brain.held()) {
    // Saved or reloaded on the chain files' worker: the merge goes on once
    // the job lets go, looked for a few times a second.
    m_mergeTimer.start(50);
    return;
  }
  if (m_mergeToBegin) {
    m_mergeToBegin = false;
    if (chan->chain.isEmpty()) {
      chan->chain = std::move(m_work->learned);
      chan->pairs = std::move(m_work->learnedPairs);
    } else {
      emit merging();
      m_merger = std::make_unique<ChainMerger>(m_work->learned, &m_work->learnedPairs);
    }
  }
  if (m_merger) {
    // A few milliseconds at a time, so the window repaints and the socket is
    // read between the steps.
    QElapsedTimer slice;
    slice.start();
    bool done = false;
    try {
      while (!done && slice.elapsed() < 5) done = chan->brain.mergeStep(*m_merger, 1024);
    } catch (const std::bad_alloc&) {
      // What joined so far cannot be taken out again, but it is sound: no
      // link names a word that is not there.
      chan->brain.changed();
      end(false, QStringLiteral("The import into the chain of %1 stopped: there was not enough memory; the chain "
                                "holds what was added so far.")
                     .arg(m_channel));
      return;
    }
    if (!done) {
      m_mergeTimer.start(0);
      return;
    }
  }
  const LogImporter::Result& r = m_work->result;
  if (r.words > 0) chan->brain.changed();
  for (const QString& note : r.notes) say(note);
  end(true, QStringLiteral("Imported %1 lines (%2 words) from %3 %4 into the chain of %5.")
                .arg(r.lines)
                .arg(r.words)
                .arg(m_files)
                .arg(m_files == 1 ? QStringLiteral("log") : QStringLiteral("logs"), m_channel));
}

void LogImportJob::end(bool ok, const QString& line) {
  m_merger.reset();
  m_mergeToBegin = false;
  // A big chain takes a while to free; the window's thread need not wait.
  QThreadPool::globalInstance()->start([work = std::move(m_work)]() mutable { work.reset(); });
  say(line);
  emit finished(ok);
}

void LogImportJob::say(const QString& line) {
  if (m_pane) m_pane->add(line);
}
