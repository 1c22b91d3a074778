/*
 * Holds one record for each folded nick, so spellings that fold alike share it, while the record
 * itself keeps the spelling last given to touch() or rename().
 */
#include "network/Members.h"

void Members::setCaseMapping(CaseMapping mapping) {
  if (mapping == m_mapping) return;
  m_mapping = mapping;
  const QHash<QString, Member> held = m_members;
  m_members.clear();
  // Old keys may not match the new folding; nicks that now fold alike end as one record.
  for (const Member& m : held) m_members.insert(key(m.nick), m);
}

const Members::Member* Members::find(const QString& nick) const {
  const auto it = m_members.constFind(key(nick));
  return it == m_members.constEnd() ? nullptr : &*it;
}

Members::Member& Members::touch(const QString& nick) {
  Member& m = m_members[key(nick)];
  m.nick = nick;
  return m;
}

void Members::rename(const QString& from, const QString& to) {
  const auto it = m_members.find(key(from));
  if (it == m_members.end()) {
    m_members.remove(key(to));
    return;
  }
  Member m = *it;
  m_members.erase(it);
  m.nick = to;
  m_members.insert(key(to), m);
}

void Members::remove(const QString& nick) { m_members.remove(key(nick)); }
