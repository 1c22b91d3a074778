#pragma once

#include "irc/CaseMapping.h"

#include <QString>
#include <QStringList>

#include <optional>

// The nicks to try when the server refuses ours during registration (433,
// 432, 437), and when to ask for the configured one back afterwards.
//
// The candidates are the configured alternatives, then nick_, nick__ and the
// nick with a digit appended, at most MaxTries of them in all, each different
// from the nick and from each other under IRC's case rules. Once the server
// has said its NICKLEN, every candidate fits it: a suffix replaces the end of
// a long nick instead of being cut off, so candidates stay distinct.
class NickFallback {
 public:
  static constexpr int MaxTries = 5;

  explicit NickFallback(const QString& nick, const QStringList& alternatives = {});

  // The configured nick, cut to NICKLEN when the server said one (as the
  // server cuts it).
  QString wanted() const { return m_nickLen > 0 ? m_nick.left(m_nickLen) : m_nick; }
  // The next nick to try, or nothing once MaxTries have been given.
  std::optional<QString> next();
  // Nicks given by next() since the last restart().
  int tries() const { return m_tries; }
  // Starts the candidates over, for a new connection.
  void restart() { m_tries = 0; }

  // From 005 NICKLEN; 0 or less forgets the limit.
  void setNickLen(int len);
  // From 005 CASEMAPPING: which candidates count as the same nick.
  void setCaseMapping(CaseMapping mapping) { m_mapping = mapping; }

  // Whether to send NICK wanted() now that someone left it: we hold
  // currentNick, and holderNick (not us) quit.
  bool shouldReclaimOnQuit(const QString& currentNick, const QString& quitterNick) const;
  // The same when oldNick changed to newNick.
  bool shouldReclaimOnNick(const QString& currentNick, const QString& oldNick, const QString& newNick) const;

  bool sameNick(const QString& a, const QString& b) const { return ircFold(a, m_mapping) == ircFold(b, m_mapping); }

 private:
  QStringList candidates() const;

  QString m_nick;
  QStringList m_alternatives;
  int m_nickLen = 0;
  CaseMapping m_mapping = CaseMapping::Rfc1459;
  int m_tries = 0;
};
