#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class Chain;
struct Channel;

// What /stats says of a channel's chain, a line each: its size, its file,
// what it learned and answered, its most linked words. fileBytes: the size
// of its file on disk, -1 when it has none. now: the local time to count
// "today" and "ago" from.
QStringList chainStatsText(const Channel& chan, qint64 fileBytes, const QDateTime& now);

// What /inspect WORD says: the word's successors with their shares, and the
// words it follows, as the chain inspector's chart has them; where names the
// chain ("the chain of #goats").
QStringList wordInspectText(const Chain& chain, const QString& word, const QString& where);

// "1.2 MB", "345 bytes": sizes as the operator reads them.
QString sizeText(qint64 bytes);
