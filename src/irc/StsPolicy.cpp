/*
 * Reads the port and duration out of an sts capability value, and keeps one policy per host in the
 * store it is given, as a list of three strings: port, expiry and duration. No copy is held in
 * memory, so every lookup reads the store again, checks the entry against the clock and drops it
 * when it is malformed or over. Rescheduling goes through that same lookup before it writes, so an
 * expired policy is not brought back.
 */
#include "irc/StsPolicy.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <limits>

namespace {

// Decimal digits alone: "+1", " 1" or "0x1" in a policy is no number of ours.
std::optional<qint64> Digits(const QString& text, qint64 max) {
  // Eighteen digits stay below the qint64 limit of about 9.2e18, so toLongLong cannot overflow.
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const qint64 n = text.toLongLong();
  if (n > max) return std::nullopt;
  return n;
}

// A century: far past any policy a server means, and far from overflowing.
constexpr qint64 MaxDuration = qint64(100) * 365 * 24 * 3600;

}  // namespace

StsValue StsValue::parse(const QString& value) {
  StsValue v;
  for (const QString& token : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype eq = token.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = token.left(eq);
    const QString text = token.mid(eq + 1);
    if (key == QLatin1String("port")) {
      const std::optional<qint64> port = Digits(text, 65535);
      // Digits lets 0 through, so "port=0" is turned down here and leaves port unset, while
      // "duration=0" below is kept because it ends a policy.
      if (port && *port >= 1) v.port = int(*port);
    } else if (key == QLatin1String("duration")) {
      if (const std::optional<qint64> duration = Digits(text, MaxDuration)) v.duration = *duration;
    }
  }
  return v;
}

StsPolicies::StsPolicies(Store store, Clock clock) : m_store(std::move(store)) { setClock(std::move(clock)); }

void StsPolicies::setClock(Clock clock) {
  // An empty clock becomes the system's, so m_clock can be called without a check.
  m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); });
}

QString StsPolicies::keyOf(const QString& host) {
  // Encoded, so a name holding "/" makes no group of its own.
  return QStringLiteral("sts/") + QString::fromLatin1(QUrl::toPercentEncoding(host.trimmed().toLower()));
}

std::optional<StsPolicies::Policy> StsPolicies::find(const QString& host) {
  const QVariant stored = m_store.read(keyOf(host));
  if (!stored.isValid()) return std::nullopt;
  // A list that is too short yields empty strings from value(), which Digits refuses, so it counts
  // as a malformed entry.
  const QStringList fields = stored.toStringList();
  const std::optional<qint64> port = Digits(fields.value(0), 65535);
  const std::optional<qint64> expires = Digits(fields.value(1), std::numeric_limits<qint64>::max() / 2);
  const std::optional<qint64> duration = Digits(fields.value(2), MaxDuration);
  // A hand-edited entry that makes no sense is no policy; an expired one is
  // over.
  if (!port || *port < 1 || !expires || !duration || *expires <= m_clock()) {
    m_store.remove(keyOf(host));
    return std::nullopt;
  }
  return Policy{int(*port), *expires, *duration};
}

void StsPolicies::set(const QString& host, int port, qint64 duration) {
  if (duration <= 0) {
    remove(host);
    return;
  }
  // Capped before it is added to the clock, and so that find accepts the stored duration again.
  duration = qMin(duration, MaxDuration);
  // With the clock at 1000 and a duration of 60, the stored expiry is 1060: find still returns the
  // policy at 1059 and drops it at 1060.
  m_store.write(keyOf(host),
                QStringList{QString::number(port), QString::number(m_clock() + duration), QString::number(duration)});
}

void StsPolicies::remove(const QString& host) {
  if (m_store.read(keyOf(host)).isValid()) m_store.remove(keyOf(host));
}

void StsPolicies::reschedule(const QString& host) {
  if (const std::optional<Policy> p = find(host)) set(host, p->port, p->duration);
}
