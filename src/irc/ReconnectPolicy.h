#pragma once

#include <QtGlobal>

#include <functional>

// How long to wait before trying again after a connection dropped without the
// operator asking. The first wait is 10 to 15 s; every further one doubles,
// with jitter so that many clients cut off together do not all come back in
// the same second, and never exceeds 10 minutes. A connection that stayed up
// for 5 minutes counts as healthy: the next drop starts from the first wait.
class ReconnectPolicy {
 public:
  static constexpr qint64 FirstDelayMs = 10000;
  static constexpr qint64 MaxDelayMs = 600000;
  static constexpr qint64 StableAfterMs = 300000;

  // A uniform draw in [0, 1); without one the policy uses the system's
  // random generator.
  using Draw = std::function<double()>;

  explicit ReconnectPolicy(Draw draw = {});

  // Tests wait less: the first wait's base (doubling as always from there).
  void setFirstDelayMs(qint64 ms) { m_firstDelayMs = ms > 0 ? ms : FirstDelayMs; }

  // The wait before the next try, in milliseconds; each call counts one try.
  qint64 nextDelayMs();
  // Tries counted since the last reset.
  int attempts() const { return m_attempts; }

  void connected(qint64 nowMs);
  // Starts over when the connection that just ended had been up long enough.
  void disconnected(qint64 nowMs);
  void reset();

 private:
  Draw m_draw;
  qint64 m_firstDelayMs = FirstDelayMs;
  int m_attempts = 0;
  qint64 m_connectedAt = -1;
};
