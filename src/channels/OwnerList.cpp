/*
 * Turns what is typed for an owner into one stored form and matches message senders against the
 * stored list. Adding, removing and bulk loading all go through normalize, so entries are compared
 * in the same shape whichever way they came in. The matching then branches on the account prefix:
 * entries with it are compared with the sender's account, the rest as wildcard masks against
 * nick!user@host.
 */
#include "channels/OwnerList.h"

#include "channels/ChannelOptions.h"

namespace {

const QString AccountPrefix = QStringLiteral("account:");

bool plain(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c.unicode() <= ' ' || c == QLatin1Char(',') || c.unicode() == 0x7f) return false;
  }
  return true;
}

// Whether a wildcard part stands for anything at all.
bool open(QStringView part) {
  for (const QChar c : part) {
    if (c != QLatin1Char('*') && c != QLatin1Char('?')) return false;
  }
  return true;
}

}  // namespace

QString OwnerList::normalize(const QString& owner, QString* why) {
  const QString text = owner.trimmed();
  const auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return QString();
  };
  if (!plain(text)) return refuse(QStringLiteral("an owner is one word: an account name or nick!user@host"));
  const qsizetype bang = text.indexOf(QLatin1Char('!'));
  const qsizetype at = text.indexOf(QLatin1Char('@'));
  if (bang < 0 && at < 0) {
    // The prefix is accepted in any case but put back in lower case, so "ACCOUNT:bob" and "bob"
    // both become "account:bob"; the case-sensitive startsWith checks below depend on that.
    const QString name = text.startsWith(AccountPrefix, Qt::CaseInsensitive) ? text.mid(AccountPrefix.size()) : text;
    if (name.isEmpty() || name.contains(QLatin1Char(':'))) return refuse(QStringLiteral("an account name is one word"));
    return AccountPrefix + name;
  }
  // Each part needs at least one character: "a!b@c" has bang 1 and at 3 and passes, while "a!@c"
  // has at 2, below bang + 2, and fails. A missing "!" or "@" gives -1 and fails here too.
  if (bang < 1 || at < bang + 2 || at == text.size() - 1 || text.indexOf(QLatin1Char('@'), at + 1) >= 0)
    return refuse(QStringLiteral("a mask is nick!user@host"));
  if (open(QStringView(text).mid(bang + 1, at - bang - 1)) && open(QStringView(text).mid(at + 1)))
    return refuse(QStringLiteral("a mask must name a user or a host: a nick alone can be taken by anyone"));
  return text;
}

bool OwnerList::add(const QString& owner, QString* why) {
  const QString entry = normalize(owner, why);
  if (entry.isEmpty()) return false;
  for (const QString& kept : m_entries) {
    // A duplicate counts as success and the spelling stored first stays.
    if (kept.compare(entry, Qt::CaseInsensitive) == 0) return true;
  }
  m_entries.append(entry);
  return true;
}

bool OwnerList::remove(const QString& owner) {
  const QString entry = normalize(owner);
  if (entry.isEmpty()) return false;
  for (qsizetype i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].compare(entry, Qt::CaseInsensitive) == 0) {
      m_entries.removeAt(i);
      return true;
    }
  }
  return false;
}

void OwnerList::setEntries(const QStringList& entries) {
  m_entries.clear();
  // Entries that normalize refuses are dropped without a message.
  for (const QString& entry : entries) add(entry);
}

bool OwnerList::hasAccounts() const {
  for (const QString& entry : m_entries)
    if (entry.startsWith(AccountPrefix)) return true;
  return false;
}

bool OwnerList::trusts(const QString& nick, const QString& user, const QString& host, const QString& account,
                       CaseMapping mapping) const {
  if (nick.isEmpty()) return false;
  const QString who = nick + QLatin1Char('!') + user + QLatin1Char('@') + host;
  const QString folded = account.isEmpty() ? QString() : ircFold(account, mapping);
  for (const QString& entry : m_entries) {
    if (entry.startsWith(AccountPrefix)) {
      // "*" is what extended-join and account-notify say for "logged out".
      if (!folded.isEmpty() && account != QLatin1String("*") &&
          ircFold(QStringView(entry).mid(AccountPrefix.size()).toString(), mapping) == folded)
        return true;
    } else if (!user.isEmpty() && !host.isEmpty() && maskMatches(entry, who, mapping)) {
      return true;
    }
  }
  return false;
}
