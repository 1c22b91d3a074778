#pragma once

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// Answers the client queries other users send us inside a PRIVMSG (VERSION,
// PING, TIME, CLIENTINFO between \x01 marks) with the text of the NOTICE to
// send back to the sender. Queries to a channel, unknown ones and ACTION get
// no answer. At most MaxAnswers answers go out in any WindowMs, all queries
// together, so that a flood of queries cannot flood the server with our
// answers (and get us disconnected); the others are dropped without a word.
class CtcpResponder {
 public:
  static constexpr int MaxAnswers = 5;
  static constexpr qint64 WindowMs = 30000;
  // A PING token is echoed, so it is kept short and printable.
  static constexpr int MaxPingToken = 64;

  // Milliseconds on a clock that never goes back, for the answer budget.
  using Clock = std::function<qint64()>;
  // The local time, for TIME.
  using WallClock = std::function<QDateTime()>;

  explicit CtcpResponder(const QString& version, Clock clock = {}, WallClock wallClock = {});

  // The NOTICE text (with its \x01 marks) to send to sender, or nothing.
  // Nothing, too, when sender is not something a NOTICE can go to.
  std::optional<QString> respond(const QString& sender, const QString& target, const QString& text);

  // Whether text is a client query at all (and so not a line to learn from
  // or answer in the channel).
  static bool isCtcp(const QString& text);

 private:
  std::optional<QString> answer(const QString& text) const;
  bool takeBudget();

  QString m_version;
  Clock m_clock;
  WallClock m_wallClock;
  std::deque<qint64> m_answeredAt;
};
