#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// One received IRC line, taken apart.
struct IrcMessage {
  // IRCv3 message tags ("@k=v;k2 ..." before the rest of the line), values
  // unescaped; empty when the line has none.
  QHash<QString, QString> tags;
  // The line's source (its prefix) as sent, without the colon: a server's
  // name or "nick!user@host" (or part of it); empty when the line has none.
  QString source;
  // The source is a server's: it has neither "!" nor "@".
  bool fromServer = false;
  // A user's source taken apart; empty on server lines.
  QString srcNick;
  QString srcUser;
  QString srcHost;
  // The command word: "PRIVMSG", "001", "CAP", ... On server lines it is the
  // word the numeric is read from.
  QString command;
  // On server lines the number the first word begins with; 0 otherwise.
  int numeric = 0;
  // On server lines the nick the server addresses (ours), the word after the
  // numeric; empty otherwise.
  QString target;
  // Parameter i (from 1) is params[i - 1]. On server lines the addressed nick
  // is not a parameter (see target), so parameter 1 is the word after it.
  QStringList params;
  // The line was not UTF-8 and was read as ISO-8859-1 (see DecodeLine): a
  // name in it is, to the server, the bytes of its characters' codes.
  bool latin1 = false;

  qsizetype paramCount() const { return params.size(); }
  // Parameter i (from 1), or the empty text when the line has none there.
  QString param(qsizetype i) const { return i >= 1 && i <= params.size() ? params[i - 1] : QString(); }
};

IrcMessage parseLine(const QString& line);

// When the server says the line happened: its "time" tag (server-time),
// "2027-01-03T18:55:00.123Z", in UTC; invalid when the line has none or its
// value is no such time.
QDateTime serverTime(const IrcMessage& m);

// The value of a message tag as sent, with its escapes undone: "\:" is ";",
// "\s" a blank, "\\" a backslash, "\r" and "\n" CR and LF, any other escaped
// character itself; a lone backslash at the end is dropped.
QString unescapeTagValue(QStringView value);
