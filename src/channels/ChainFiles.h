#pragma once

#include <QString>

struct Ctx;
struct ChanRec;

void cmdSave_Click(Ctx& c);
void cmdLoad_Click(Ctx& c);

// Writes slot's name and chain to path; false (with why) when it could not.
bool SaveChain(Ctx& c, int slot, const QString& path, QString* why = nullptr);
// Creates a slot from the chain file at path and lists it; false (with why)
// when the file was refused and no slot was made.
bool LoadChain(Ctx& c, const QString& path, QString* why = nullptr);

// Before the table is discarded: a recovery copy of every chain with words
// that were never saved, each named in the server pane.
void SaveRecoveryCopies(Ctx& c);
