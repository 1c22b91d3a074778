#pragma once

#include "irc/CaseMapping.h"

#include <QHash>
#include <QString>

// What a server tells of the people in our channels beyond their nicks:
// user and host (JOIN, names with userhost-in-names, CHGHOST, WHO), services
// account (extended-join, account-notify) and real name (extended-join,
// SETNAME, WHO). Kept by nick as the server folds it, for those some roster
// lists: the network forgets a member who leaves the last of them.
class Members {
 public:
  struct Member {
    QString nick;
    QString user;
    QString host;
    // Empty when logged in to no account, or while the server has not said.
    QString account;
    QString realName;
  };

  void setCaseMapping(CaseMapping mapping);
  // The member of that nick, or nullptr.
  const Member* find(const QString& nick) const;
  // The member of that nick, added when new.
  Member& touch(const QString& nick);
  // The member keeps what is known of it under the new nick; one known under
  // that nick before is dropped.
  void rename(const QString& from, const QString& to);
  void remove(const QString& nick);
  void clear() { m_members.clear(); }
  int size() const { return int(m_members.size()); }

 private:
  QString key(const QString& nick) const { return ircFold(nick, m_mapping); }

  QHash<QString, Member> m_members;
  CaseMapping m_mapping = CaseMapping::Rfc1459;
};
