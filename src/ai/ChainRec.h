#pragma once

#include "ai/LinkList.h"
#include "ai/WordRec.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// A channel's first-order word-succession table.
//
// Words can be appended straight to Words (their text must not change once
// there); the index from word to position catches up on its next use. Chains
// built by learning hold every word once; a chain read from a file may hold a
// word more than once, and then the lookups answer as a scan in position order
// would.
struct ChainRec {
  std::vector<WordRec> Words;  // position p lives at Words[p - 1]

  qint32 WordCount() const { return qint32(Words.size()); }

  // Position of the first entry equal to word, or 0.
  qint32 Find(QStringView word) const;
  // Position of the first entry equal to word that has links, or 0.
  qint32 FindWithLinks(QStringView word) const;
  // Find, appending the word when it is not there yet.
  qint32 FindOrAppend(QStringView word);
  // Appends an entry without looking for an equal one, as a chain file does.
  qint32 Append(const QString& word);
  // The position whose links a walk that reached position pos draws from: the
  // first copy with links of that word, or 0 when it has none.
  qint32 WalkFrom(qint32 pos) const;
  // Whether some word is held more than once.
  bool HasDuplicates() const;

 private:
  struct IndexSlot {
    qint32 Pos = 0;  // 0 marks a free slot
    quint32 Hash = 0;
  };

  void Sync() const {
    if (m_indexed != qint32(Words.size())) SyncSlow();
  }
  void SyncSlow() const;
  void Index(qint32 pos) const;
  void Rehash(std::size_t size) const;
  qint32 Probe(QStringView word, quint32 hash) const;
  void Reserve(std::size_t count);

  // Open addressing over the first copy of every word.
  mutable std::vector<IndexSlot> m_slots;
  mutable qint32 m_indexed = 0;
  mutable qint32 m_used = 0;
  // Later copies of a word, by the position of its first copy, in position order.
  mutable QHash<qint32, QList<qint32>> m_copies;
};
