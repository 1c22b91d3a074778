#pragma once

#include <QString>

#include <vector>

// One entry of a chain's word table.
struct WordRec {
  QString Word;
  // Positions (from 1) of the words seen to follow this one, with repeats.
  std::vector<qint32> Links;

  qint32 LinkCount() const { return qint32(Links.size()); }
};

// A channel's first-order word-succession table.
struct ChainRec {
  std::vector<WordRec> Words;  // position p lives at Words[p - 1]

  qint32 WordCount() const { return qint32(Words.size()); }
};
