#pragma once

#include "ai/Chain.h"
#include "core/LineLog.h"
#include "irc/LineFramer.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// One channel slot.
struct ChanRec {
  QString Name;        // empty marks a slot emptied by our own PART or a KICK
  QStringList People;  // roster entries as the server sent them, append-only
  LineLog Log;
  int Listen = 0;
  int Participate = 0;
  int AI = 0;
  ::Chain Chain;
  int Percent = 0;

  // Lower-cased runs that name a member: every entry, and every entry with
  // its "@" or "+" mark taken off. Lets the placeholder pass test a word
  // without walking the roster.
  QSet<QString> NickRuns;
  // The chain holds words that were learned or loaded and never saved since.
  bool ChainDirty = false;

  qsizetype PeopleCount() const { return People.size(); }
  // Adds a roster entry; an empty one is no member and is left out.
  void AddPerson(const QString& entry);
};

// Everything the program knows, in one record passed by reference.
struct AppState {
  // Connection parameters, set together on every connect.
  QString ServerHost;
  int ServerPort = 0;
  QString Nick;
  QString RealName;
  QString UserName;
  QString HostName;
  bool UseTls = false;

  QString CrLf = QStringLiteral("\r\n");
  // Received bytes not yet cut into lines.
  LineFramer Framer;

  // Slots live at Chans[slot - 1]. The table can hold one slot more than
  // ChanCount: an emptied last slot stays until the next slot is created.
  std::vector<ChanRec> Chans;
  int ChanCount = 0;
  int CurChan = 1;

  QString AppPath;
  QString FileFilter;
  bool Quitting = false;

  // The slot with that number, or nullptr when the table holds none.
  ChanRec* Slot(int slot);
  const ChanRec* Slot(int slot) const;
  // The slot CurChan names, or nullptr.
  ChanRec* Current() { return Slot(CurChan); }
};

// Slot number of the first slot 1..ChanCount whose name equals name, letter
// case ignored; 0 when there is none, and always for an empty name (which
// only emptied slots carry).
int FindChan(const AppState& s, const QString& name);

// Creates slot ChanCount + 1 as a fresh, empty record and returns its number.
// A number given out again starts empty as well.
int NewSlot(AppState& s);

// Empties a slot (our own PART or a KICK of ourselves).
void EmptySlot(AppState& s, int slot);
