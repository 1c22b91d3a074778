#pragma once

#include "irc/CaseMapping.h"

#include <QString>
#include <QStringList>

// The people trusted to tend the bot from IRC on one network: services
// accounts (as the server vouches for them) and, for networks without
// services, nick!user@host masks. A nick alone is never enough: anyone can
// take a free nick, so an owner is known by account or by mask, and keeps
// the rights across their own nick change.
class OwnerList {
 public:
  // "account:NAME" or a bare NAME is a services account; "nick!user@host"
  // (wildcards * and ?) a mask. False, and why, for anything else (a mask
  // whose user and host are both "*" trusts a nick alone, and is refused).
  bool add(const QString& owner, QString* why = nullptr);
  // False when no entry for that owner is kept.
  bool remove(const QString& owner);
  // The entries as kept: "account:NAME" or the mask.
  const QStringList& entries() const { return m_entries; }
  void setEntries(const QStringList& entries);
  bool isEmpty() const { return m_entries.isEmpty(); }
  // Some owner is known by services account.
  bool hasAccounts() const;

  // Whether the sender is an owner: account is the services account the
  // server says they are logged in to (empty when not, or not known).
  bool trusts(const QString& nick, const QString& user, const QString& host, const QString& account,
              CaseMapping mapping) const;

  // The entry an owner as typed stands for ("account:name" for an account), or empty
  // when it is none; why says what is wrong.
  static QString normalize(const QString& owner, QString* why = nullptr);

 private:
  QStringList m_entries;
};
