#include "irc/NickFallback.h"

NickFallback::NickFallback(const QString& nick, const QStringList& alternatives)
    : m_nick(nick), m_alternatives(alternatives) {}

void NickFallback::setNickLen(int len) { m_nickLen = len > 0 ? len : 0; }

QStringList NickFallback::candidates() const {
  QStringList out;
  const QString nick = wanted();
  QStringList folded{ircFold(nick, m_mapping)};
  const auto add = [&](const QString& candidate) {
    if (out.size() >= MaxTries || candidate.isEmpty()) return;
    const QString f = ircFold(candidate, m_mapping);
    if (folded.contains(f)) return;
    folded.append(f);
    out.append(candidate);
  };
  for (const QString& alt : m_alternatives) add(m_nickLen > 0 ? alt.left(m_nickLen) : alt);
  // A suffix takes the place of the nick's end when the nick is long, and is
  // skipped when even that leaves nothing of the nick.
  const auto withSuffix = [&](const QString& suffix) {
    const qsizetype keep = m_nickLen > 0 ? qMin(nick.size(), m_nickLen - suffix.size()) : nick.size();
    if (keep < 1) return;
    add(nick.left(keep) + suffix);
  };
  withSuffix(QStringLiteral("_"));
  withSuffix(QStringLiteral("__"));
  for (int digit = 1; digit <= 9 && out.size() < MaxTries; ++digit) withSuffix(QString::number(digit));
  return out;
}

std::optional<QString> NickFallback::next() {
  const QStringList all = candidates();
  // Once the list is used up, further calls leave m_tries unchanged.
  if (m_tries >= all.size()) return std::nullopt;
  return all[m_tries++];
}

bool NickFallback::shouldReclaimOnQuit(const QString& currentNick, const QString& quitterNick) const {
  return !sameNick(currentNick, wanted()) && sameNick(quitterNick, wanted());
}

bool NickFallback::shouldReclaimOnNick(const QString& currentNick, const QString& oldNick,
                                       const QString& newNick) const {
  // A holder who only changes the case of the nick still holds it.
  return !sameNick(currentNick, wanted()) && sameNick(oldNick, wanted()) && !sameNick(newNick, wanted());
}
