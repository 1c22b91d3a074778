#pragma once

#include "ai/Chain.h"
#include "ai/LogImport.h"
#include "ai/Pairs.h"
#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

class ChainMerger;
class QThread;

// Teaches a slot's chain from chat logs on a worker thread. The worker
// learns into a chain of its own; only when every file is through does that
// chain join the slot's, on this object's thread, so the slot's chain is never
// touched from two threads and a cancel or a failure leaves it as it was
// (memory running out while they join leaves what joined so far). The
// server pane says how it went, and how many lines were too long to read.
class LogImportJob : public QObject {
  Q_OBJECT

 public:
  LogImportJob(ChannelTable& table, ServerPane& pane, QObject* parent = nullptr);
  // Cancels a running import and waits for its worker. A merge half done is
  // left so: the chain holds the words and links added so far.
  ~LogImportJob() override;

  // The filter the file dialog gets.
  static QString fileFilter();

  // Starts teaching slot's chain from paths, skipping the lines ownNick
  // said; false (and nothing started) while another import runs or when
  // there is no such slot.
  bool start(int slot, const QStringList& paths, const QString& ownNick);
  // The same on another table (a further network's), telling its pane how
  // it goes. A table that goes meanwhile takes the import with it.
  bool start(ChannelTable& table, ServerPane& pane, int slot, const QStringList& paths, const QString& ownNick);
  // The table the running (or last) import teaches.
  ChannelTable* table() const { return m_table; }
  // Asks the worker to stop; finished follows.
  void cancel();
  // From start until finished, the merge into the slot's chain included.
  bool running() const { return m_work != nullptr; }
  int slot() const { return m_slot; }

 signals:
  // Bytes read of all files so far and their total, a few times a second.
  void progress(qint64 done, qint64 total);
  // Every log is read; what they taught now joins the slot's chain, in
  // steps between the window's other work. There is no cancelling now.
  void merging();
  // The import is over: taught, failed or cancelled (the pane says which).
  void finished(bool ok);

 private:
  // What the worker and this thread share.
  struct Work {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    Chain learned;
    Pairs learnedPairs;
    LogImporter::Result result;
  };

  void workerDone();
  void mergeStep();
  // Whether the slot still holds the chain the import was started for.
  Channel* target();
  void end(bool ok, const QString& line);
  void say(const QString& line);

  QPointer<ChannelTable> m_defaultTable;
  QPointer<ServerPane> m_defaultPane;
  QPointer<ChannelTable> m_table;
  QPointer<ServerPane> m_pane;
  QThread* m_worker = nullptr;
  std::shared_ptr<Work> m_work;
  std::unique_ptr<ChainMerger> m_merger;
  // Every log is read; what they taught joins the chain at the first merge
  // step that finds the chain free of chain file jobs.
  bool m_mergeToBegin = false;
  QTimer m_tick;
  QTimer m_mergeTimer;
  int m_slot = 0;
  QString m_channel;
  qsizetype m_files = 0;
};
