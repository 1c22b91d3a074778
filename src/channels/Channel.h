#pragma once

#include "ai/Chain.h"
#include "channels/LineLog.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// One channel slot: a channel we are in, one we left, or a loaded chain file.
struct Channel {
  QString name;        // empty marks a slot emptied by our own PART or a KICK
  QStringList people;  // roster entries as the server sent them, append-only
  LineLog log;
  bool listening = false;
  bool participating = false;
  int aiSource = 0;  // the slot whose chain answers here
  int percent = 0;
  Chain chain;
  // The chain holds words that were learned or loaded and never saved since.
  bool chainDirty = false;
  // When the chain was last written to (or read from) a chain file; invalid
  // while it never was.
  QDateTime chainSavedAt;

  // Lower-cased runs that name a member: every entry, and every entry with
  // its "@" or "+" mark taken off. Lets the placeholder pass test a word
  // without walking the roster.
  QSet<QString> nickRuns;

  // Adds a roster entry; an empty one is no member and is left out.
  void addPerson(const QString& entry);
};
