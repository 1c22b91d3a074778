/*
 * Keeps the offered capabilities with their values, and the set of those turned on. Tokens pass
 * through nameOf() and valueOf(); offer() and withdraw() change the offer and its character count
 * together, and acknowledge() turns on only names already offered, so offers must be recorded
 * before their ACK. Changes are announced by signals after the state is updated.
 */
#include "irc/Capabilities.h"

#include <algorithm>

const QStringList& Capabilities::wanted() {
  static const QStringList names{
      QStringLiteral("multi-prefix"),
      QStringLiteral("away-notify"),
      QStringLiteral("account-notify"),
      QStringLiteral("extended-join"),
      QStringLiteral("server-time"),
      QStringLiteral("message-tags"),
      QStringLiteral("chghost"),
      QStringLiteral("cap-notify"),
      QStringLiteral("batch"),
      QStringLiteral("userhost-in-names"),
      QStringLiteral("setname"),
      QStringLiteral("invite-notify"),
      // Who sent a line, by services account: what owners are known by.
      QStringLiteral("account-tag"),
  };
  return names;
}

QString Capabilities::nameOf(const QString& token) {
  const QStringView t = QStringView(token).mid(token.startsWith(QLatin1Char('-')) ? 1 : 0);
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  return (eq < 0 ? t : t.left(eq)).toString();
}

// Splits at the first "=", so "sts=port=6697" gives "port=6697"; "name" and "name=" both give an
// empty value.
QString Capabilities::valueOf(const QString& token) {
  const qsizetype eq = token.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : token.mid(eq + 1);
}

void Capabilities::reset() {
  m_offered.clear();
  m_offeredChars = 0;
  m_enabled.clear();
}

void Capabilities::offer(const QStringList& tokens) {
  for (const QString& token : tokens) {
    const QString name = nameOf(token);
    if (name.isEmpty() || token.startsWith(QLatin1Char('-'))) continue;
    const QString value = valueOf(token);
    const auto held = m_offered.constFind(name);
    if (held != m_offered.constEnd() && *held == value) continue;
    // A new name costs name, one separator and value; a known one only the difference in value
    // length. "sasl=PLAIN" counts 4 + 1 + 5 = 10, and a later "sasl=PLAIN,EXTERNAL" adds 14 - 5 =
    // 9.
    const qsizetype grows = value.size() - (held == m_offered.constEnd() ? -name.size() - 1 : held->size());
    // A changed value that does not fit leaves the old one in place, and shorter tokens after it
    // may still fit.
    if (m_offeredChars + grows > MaxOfferedChars) continue;
    m_offeredChars += grows;
    m_offered.insert(name, value);
    emit capabilityOffered(name, value);
  }
}

void Capabilities::withdraw(const QStringList& names) {
  for (const QString& token : names) {
    const QString name = nameOf(token);
    const auto held = m_offered.find(name);
    if (held == m_offered.end()) continue;
    // Gives back what offer() counted; held must be read before the erase invalidates it.
    m_offeredChars -= name.size() + 1 + held->size();
    m_offered.erase(held);
    setEnabled(name, false);
    emit capabilityWithdrawn(name);
  }
}

void Capabilities::acknowledge(const QStringList& tokens) {
  for (const QString& token : tokens) {
    const QString name = nameOf(token);
    // Only what was offered can be on: an ACK of anything else is a server's
    // mistake, and must not grow the set past the offer's bounds.
    if (!name.isEmpty() && m_offered.contains(name)) setEnabled(name, !token.startsWith(QLatin1Char('-')));
  }
}

void Capabilities::setEnabled(const QString& name, bool on) {
  // Repeated ACKs emit nothing.
  if (m_enabled.contains(name) == on) return;
  if (on)
    m_enabled.insert(name);
  else
    m_enabled.remove(name);
  emit enabledChanged(name, on);
}

QStringList Capabilities::enabled() const {
  QStringList names(m_enabled.begin(), m_enabled.end());
  // QSet has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

QStringList Capabilities::toRequest(const QStringList& names) const {
  QStringList out;
  for (const QString& want : wanted())
    if (names.contains(want) && isOffered(want) && !isEnabled(want)) out.append(want);
  return out;
}
