/*
 * Runs queued jobs one at a time, each on a thread made for it. add and addFirst queue a job, next
 * starts it, and workDone ends it and calls next again until the queue is empty. The worker shares
 * just the cancel flag and the last percentage with the owner's thread, both atomic.
 */
#include "channels/ChainJobs.h"

#include <QThread>

ChainJobs::ChainJobs(QObject* parent) : QObject(parent) {}

ChainJobs::~ChainJobs() { waitForJobs(); }

void ChainJobs::add(Job job) {
  m_waiting.push_back(std::move(job));
  if (!m_running) next();
}

void ChainJobs::addFirst(Job job) {
  m_waiting.push_front(std::move(job));
  if (!m_running) next();
}

void ChainJobs::cancel() {
  if (m_running && m_current.cancellable) m_cancel = true;
}

void ChainJobs::next() {
  if (m_running) return;
  if (m_waiting.empty()) {
    emit idle();
    return;
  }
  m_current = std::move(m_waiting.front());
  m_waiting.pop_front();
  m_running = true;
  m_cancel = false;
  m_lastShare = -1;
  const quint64 id = ++m_id;
  if (m_current.begin) m_current.begin();
  emit started(m_current.caption, m_current.cancellable);
  auto work = m_current.work;
  m_thread = QThread::create([this, work] {
    const ChainProgress progress = [this](qint64 done, qint64 total) {
      // Told per piece; heard at most once per percent.
      const int share = total > 0 ? int(done * 100 / total) : 0;
      if (m_lastShare.exchange(share) != share) emit progressed(done, total);
      return !m_cancel.load();
    };
    if (work) work(progress);
  });
  connect(m_thread, &QThread::finished, this, [this, id] { workDone(id); });
  m_thread->start();
}

void ChainJobs::workDone(quint64 id) {
  // waitForJobs may have ended this job already.
  if (!m_running || id != m_id) return;
  m_thread->wait();
  delete m_thread;
  m_thread = nullptr;
  // Moved out before end runs, because end may add a job, which starts at once and fills
  // m_current.
  Job job = std::move(m_current);
  m_current = Job();
  m_running = false;
  if (job.end) job.end();
  emit finished();
  next();
}

void ChainJobs::waitForJobs() {
  while (m_running) {
    m_thread->wait();
    // The finished signal is not delivered while this thread blocks, so the job is ended here;
    // that starts the next one, and the loop drains the queue.
    workDone(m_id);
  }
}
