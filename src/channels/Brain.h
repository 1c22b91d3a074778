#pragma once

#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Pairs.h"

#include <QString>
#include <QStringList>

// When one channel's chain may change, and whether it holds words no file
// has: the one place that decides. A chain-file job holds it while it reads
// (or is to replace) the chain; while held, lines to learn wait here and go
// in, in order, when the last hold ends, and forgetting is refused. Reading
// the chain stays free. It knows no IRC and no files.
class ChainMerger;

class Brain {
 public:
  // The pairs go with the chain: whatever is learned or forgotten changes
  // both.
  Brain(Chain& chain, Pairs& pairs) : m_chain(chain), m_pairs(pairs) {}
  Brain(const Brain&) = delete;
  Brain& operator=(const Brain&) = delete;

  // A file job starts reading the chain (or is to replace it).
  void hold() { ++m_holds; }
  // A job is through; the last one lets the waiting lines in.
  void release();
  bool held() const { return m_holds > 0; }
  // Lines waiting for the holds to end.
  qsizetype waitingLines() const { return m_waiting.size(); }

  // A line to learn, as the learning pass takes it: learned now, or kept
  // until the holds end. Returns the links it added now.
  qint64 learn(const QString& text);
  // learn, with the separators of text found already (learnText).
  qint64 learn(const QString& text, const WordEnds* ends);
  // The chain was changed in place (words merged from logs, a chain put in
  // its place): it holds words no file has.
  void changed() { m_dirty = true; }
  // The chain was written to (or read from) a file: what it holds is there,
  // but for lines still waiting.
  void saved() { m_dirty = !m_waiting.isEmpty(); }
  // Whether it holds words never saved since they were learned or loaded.
  bool dirty() const { return m_dirty; }

  // Takes the word (or, with containing, every word holding text) out of the
  // chain, and says in words what came of it; where names the chain ("the
  // chain of #goats"). Refused while held, so that no window or command ever
  // waits on a big file.
  QString forget(const QString& text, bool containing, const QString& where);

  // An import's merge, a step at a time (ChainMerger::step), into the chain
  // and its pairs. True once it is through; the chain then holds words no
  // file has.
  bool mergeStep(ChainMerger& merger, qint32 budget);

 private:
  Chain& m_chain;
  Pairs& m_pairs;
  int m_holds = 0;
  QStringList m_waiting;
  bool m_dirty = false;
};
