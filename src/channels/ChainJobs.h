#pragma once

#include "ai/ChainFormat.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>

class QThread;

// Runs long chain-file work (reading, parsing, writing) on a thread of its
// own, one job at a time, in the order asked. A job's begin and end run on
// the thread the queue lives on, so that whatever they touch in the table is
// touched by that thread only; the next job begins only after the last one
// ended there, so a job's end never races its successor's read.
class ChainJobs : public QObject {
  Q_OBJECT

 public:
  struct Job {
    // What the progress shows ("Saving the chain of #a...").
    QString caption;
    // Cancelling it loses nothing (a load, a manual save to a new file).
    bool cancellable = false;
    // On the queue's thread, just before the work starts.
    std::function<void()> begin;
    // On the worker. progress returns false when the job is to stop.
    std::function<void(const ChainProgress& progress)> work;
    // On the queue's thread, after the work.
    std::function<void()> end;
  };

  explicit ChainJobs(QObject* parent = nullptr);
  ~ChainJobs() override;

  void add(Job job);
  // Runs before everything waiting (a fallback of the job that just ended).
  void addFirst(Job job);
  bool busy() const { return m_running || !m_waiting.empty(); }
  // Blocks until every job, those their ends add included, has ended.
  void waitForJobs();
  // Asks the running job to stop when it may be cancelled.
  void cancel();

 signals:
  // A job began; shown with its caption until finished.
  void started(const QString& caption, bool cancellable);
  // Sent from the worker (so queued to listeners on other threads) as the
  // job moves on: done of total.
  void progressed(qint64 done, qint64 total);
  void finished();
  // Nothing runs or waits any more.
  void idle();

 private:
  void next();
  void workDone(quint64 id);

  std::deque<Job> m_waiting;
  Job m_current;
  bool m_running = false;
  QThread* m_thread = nullptr;
  quint64 m_id = 0;
  std::atomic<bool> m_cancel{false};
  std::atomic<int> m_lastShare{-1};
};
