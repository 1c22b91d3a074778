#pragma once

#include <QString>
#include <QStringList>

// One received IRC line, taken apart.
struct IrcMsg {
  // The prefix is a server name: the line starts with ":" and a blank comes
  // before any "!".
  bool FromServer = false;
  QString SrcNick;
  QString SrcUser;
  QString SrcHost;
  // On server lines the number the first word begins with; 0 otherwise.
  int Numeric = 0;
  // On server lines the nick the server addresses (ours), the word after the
  // numeric; empty otherwise.
  QString Target;
  QString Command;
  // Parameter i (from 1) is Params[i - 1]. On server lines the addressed nick
  // is not a parameter (see Target), so parameter 1 is the word after it.
  QStringList Params;

  qsizetype ParamCount() const { return Params.size(); }
  // Parameter i (from 1), or the empty text when the line has none there.
  QString Param(qsizetype i) const { return i >= 1 && i <= Params.size() ? Params[i - 1] : QString(); }
};

IrcMsg ParseLine(const QString& line);
