#pragma once

#include "ai/LinkList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

// A channel's first-order word-succession table: words by position (from 1),
// each with the positions of the words seen to follow it, with repeats.
//
// The index from text to position is private and changes together with the
// words, so a lookup never misses a word that is there. Chains built by
// learning hold every word once; a chain read from a file may hold a word more
// than once, and then the lookups answer as a scan in position order would.
class Chain {
 public:
  qint32 wordCount() const { return qint32(m_words.size()); }
  bool isEmpty() const { return m_words.empty(); }
  // 1 <= pos <= wordCount() for these.
  const QString& wordAt(qint32 pos) const { return m_words[std::size_t(pos) - 1].text; }
  const LinkList& links(qint32 pos) const { return m_words[std::size_t(pos) - 1].links; }
  // Every link of every word.
  qint64 linkCount() const;

  // Position of the first entry equal to word, or 0.
  qint32 find(QStringView word) const;
  // Position of the first entry equal to word that has links, or 0.
  qint32 findWithLinks(QStringView word) const;
  // find, appending the word when it is not there yet.
  qint32 findOrAppend(QStringView word);
  // Appends an entry without looking for an equal one, as a chain file does.
  qint32 append(const QString& word);
  // Records that the entry at to followed the one at from. Only from must
  // exist: a chain file names words further down, and its reader checks
  // every link once the whole file is in.
  void addLink(qint32 from, qint32 to) { m_words[std::size_t(from) - 1].links.push_back(to); }
  // Records that successor followed predecessor, both lower-cased first.
  void addLink(const QString& predecessor, const QString& successor);
  // The links of the entry at pos, for a reader to fill in place.
  LinkList& linksForFilling(qint32 pos) { return m_words[std::size_t(pos) - 1].links; }

  // The position whose links a walk that reached position pos draws from: the
  // first copy with links of that word, or 0 when it has none.
  qint32 walkFrom(qint32 pos) const;
  // Whether some word is held more than once.
  bool hasDuplicates() const { return !m_copies.isEmpty(); }

  // Room for words entries in all, so a reader that knows its count fills
  // the table without ever growing it.
  void reserve(qint32 words);
  void clear();

  // What one entry takes inside the table, its text and links aside.
  static std::size_t entryBytes();
  // The table's entries and the links they hold outside themselves.
  std::size_t memoryBytes() const;

 private:
  struct Word {
    QString text;
    LinkList links;
  };
  struct IndexSlot {
    qint32 pos = 0;  // 0 marks a free slot
    quint32 hash = 0;
  };

  qint32 push(QString word);
  void index(qint32 pos);
  void rehash(std::size_t size);
  qint32 probe(QStringView word, quint32 hash) const;
  void grow(std::size_t words);

  std::vector<Word> m_words;  // position p lives at m_words[p - 1]
  // Open addressing over the first copy of every word.
  std::vector<IndexSlot> m_slots;
  qint32 m_used = 0;
  // Later copies of a word, by the position of its first copy, in position order.
  QHash<qint32, QList<qint32>> m_copies;
};
