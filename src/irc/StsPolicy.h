#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// What a server's sts capability value says ("port=6697,duration=86400";
// keys it does not know are passed over).
struct StsValue {
  // Where to reconnect with TLS; what a plain-text connection acts on.
  std::optional<int> port;
  // How long, in seconds, to connect to this host with TLS alone; what a TLS
  // connection acts on (0 ends the policy).
  std::optional<qint64> duration;

  static StsValue parse(const QString& value);
};

// The strict transport policies the program knows, one per host name: until
// a policy expires, that host is reached with TLS on the policy's port, and
// never in plain text. Kept in a store (the program's settings) under
// sts/<host>, so a later run keeps them; times are on a wall clock, as the
// program does not run for the whole of a policy.
class StsPolicies {
 public:
  struct Policy {
    int port = 0;
    // Seconds since the epoch.
    qint64 expires = 0;
    // The duration the server last gave, for rescheduling.
    qint64 duration = 0;
  };
  // The settings seam: read a key (an invalid value when absent), write one,
  // remove one.
  struct Store {
    std::function<QVariant(const QString&)> read;
    std::function<void(const QString&, const QVariant&)> write;
    std::function<void(const QString&)> remove;
  };
  // Seconds since the epoch.
  using Clock = std::function<qint64()>;

  explicit StsPolicies(Store store, Clock clock = {});
  void setClock(Clock clock);

  // The live policy for host; one that has expired is forgotten.
  std::optional<Policy> find(const QString& host);
  // A policy for host from now on, for duration seconds; 0 removes it.
  void set(const QString& host, int port, qint64 duration);
  void remove(const QString& host);
  // A connection to host under a policy ends: the policy runs for its whole
  // duration from now, so a long connection does not outlive it.
  void reschedule(const QString& host);

  static QString keyOf(const QString& host);

 private:
  Store m_store;
  Clock m_clock;
};
