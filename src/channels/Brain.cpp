/*
 * Decides when a channel's chain and its pairs may change, so that a file job reads a steady
 * chain. While a hold is in force, learn only queues the text and forget refuses; the last release
 * learns the queue in order. Each path that adds or takes out words also marks the chain dirty.
 */
#include "channels/Brain.h"

#include "ai/Learn.h"
#include "ai/LogImport.h"

namespace {

QString Counted(qint64 n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

}  // namespace

void Brain::release() {
  if (m_holds > 0) m_holds -= 1;
  if (m_holds > 0) return;
  const QStringList waiting = std::move(m_waiting);
  m_waiting.clear();
  for (const QString& text : waiting)
    if (learnText(m_chain, text, &m_pairs) > 0) m_dirty = true;
}

qint64 Brain::learn(const QString& text) { return learn(text, nullptr); }

qint64 Brain::learn(const QString& text, const WordEnds* ends) {
  if (held()) {
    m_waiting.append(text);
    // A queued line is in no file yet, so it counts as unsaved already. Its ends are not kept with
    // it; release learns from the text alone.
    m_dirty = true;
    return 0;
  }
  const qint64 links = ends ? learnText(m_chain, text, *ends, &m_pairs) : learnText(m_chain, text, &m_pairs);
  if (links > 0) m_dirty = true;
  return links;
}

QString Brain::forget(const QString& text, bool containing, const QString& where) {
  if (held()) return "Nothing was forgotten: " + where + " is being saved or loaded; try again when it is through.";
  // The pairs go first, while the chain they are handed still has the words.
  m_pairs.remove(m_chain, text, containing);
  const Chain::Removal gone = m_chain.remove(text, containing);
  // The predecessors of the words that stay are counted again; forgetting is
  // rare, and the index then matches the chain whatever was taken out.
  if (gone.words) m_pairs.chainChanged(m_chain);
  if (!gone.words) return (containing ? "No word holds \"" : "No word \"") + text + "\" in " + where + ".";
  m_dirty = true;
  return "Forgot " + Counted(gone.words, "word", "words") + " and " + Counted(gone.links, "link", "links") + " from " +
         where + ".";
}

bool Brain::mergeStep(ChainMerger& merger, qint32 budget) {
  const bool done = merger.step(m_chain, budget, &m_pairs);
  m_dirty = true;
  return done;
}
