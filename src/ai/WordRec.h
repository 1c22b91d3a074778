#pragma once

#include "ai/LinkList.h"

#include <QString>

// One entry of a chain's word table.
struct WordRec {
  QString Word;
  // Positions (from 1) of the words seen to follow this one, with repeats.
  LinkList Links;

  qint32 LinkCount() const { return Links.size(); }
};
