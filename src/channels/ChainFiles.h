#pragma once

#include <QFileDevice>
#include <QString>

struct Ctx;
struct ChanRec;
struct AppState;

void cmdSave_Click(Ctx& c);
void cmdLoad_Click(Ctx& c);

// Writes slot's name and chain to path; false (with why) when it could not.
bool SaveChain(Ctx& c, int slot, const QString& path, QString* why = nullptr);
// Creates a slot from the chain file at path and lists it; false (with why)
// when the file was refused and no slot was made.
bool LoadChain(Ctx& c, const QString& path, QString* why = nullptr);

// The folder the Save and Load dialogs start in: the program's own when it
// may be written, else "chains" in the user's data folder (made when missing).
QString ChainFolder(const AppState& s);

// Why a write failed, in words: the device's own text, or when that was lost
// ("Unknown error"), what its error code or errno says.
QString WriteFailureText(QFileDevice::FileError error, const QString& deviceText, int savedErrno);

// Before slot's chain goes (our PART, a KICK of us, its number given out
// again): a recovery copy when it holds words never saved, named in the server
// pane. True when a copy was written.
bool SaveRecoveryCopy(Ctx& c, int slot);

// Before the table is discarded: a recovery copy of every chain with words
// that were never saved, each named in the server pane.
void SaveRecoveryCopies(Ctx& c);
