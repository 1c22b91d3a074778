#include "irc/ReconnectPolicy.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {
// The jitter adds up to half the base wait, so the base stops doubling where
// base and jitter together reach the ceiling.
constexpr double JitterShare = 0.5;
constexpr qint64 MaxBaseMs = qint64(ReconnectPolicy::MaxDelayMs / (1 + JitterShare));
}  // namespace

ReconnectPolicy::ReconnectPolicy(Draw draw) : m_draw(std::move(draw)) {
  if (!m_draw) m_draw = [] { return QRandomGenerator::global()->generateDouble(); };
}

qint64 ReconnectPolicy::nextDelayMs() {
  qint64 base = m_firstDelayMs;
  for (int i = 0; i < m_attempts && base < MaxBaseMs; ++i) base *= 2;
  base = std::min(base, MaxBaseMs);
  if (m_attempts < 1000) ++m_attempts;
  // A draw outside [0, 1) (or NaN) from a faulty source must not stretch
  // the wait.
  double u = m_draw();
  if (!(u >= 0.0)) u = 0.0;
  if (u > 1.0) u = 1.0;
  return std::min(MaxDelayMs, base + qint64(double(base) * JitterShare * u));
}

void ReconnectPolicy::connected(qint64 nowMs) { m_connectedAt = nowMs; }

void ReconnectPolicy::disconnected(qint64 nowMs) {
  if (m_connectedAt >= 0 && nowMs - m_connectedAt >= StableAfterMs) reset();
  m_connectedAt = -1;
}

void ReconnectPolicy::reset() {
  m_attempts = 0;
  m_connectedAt = -1;
}
