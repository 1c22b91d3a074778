#pragma once

#include "irc/Connection.h"

#include <QByteArray>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

// Sits between the core and the real connection and keeps what we send
// within what IRC servers tolerate: ngircd throttles a client after a few
// quick lines and drops one that sends a line over 512 bytes; InspIRCd
// without fake lag disconnects a client after 8 quick lines.
//
// Sent text is cut into whole lines (a send without a line end waits for the
// rest of its line). Up to BurstLines lines go out at once, then one every
// PaceMs. What the operator sends goes ahead of waiting generated replies
// (the pieces of one split line stay together); otherwise lines keep the
// order sent; a generated reply goes only while the burst keeps a line for
// them, so an operator's line or a CTCP answer need not wait behind the
// bot's talk. PONG and QUIT never wait: they go out at once, ahead of any
// waiting line; they use the burst allowance but never push the other lines
// back further than it reaches. A generated reply that would wait behind more
// than MaxReplyBacklog lines is dropped, since it would arrive long after what
// it answers; ReplyWanted lets the word-chain AI skip making such a reply.
// Drops are counted in the server pane at most once every ReportEveryMs. No
// line goes out longer than MaxWireBytes with its CR LF: a long PRIVMSG is
// split at blanks into several, any other long line is refused with a line in
// the server pane. Closing or opening the connection forgets what still waits.
class SendQueue : public Connection {
  Q_OBJECT

 public:
  static constexpr int BurstLines = 5;
  static constexpr qint64 PaceMs = 2000;
  static constexpr int MaxReplyBacklog = 10;
  static constexpr qsizetype MaxWireBytes = 512;
  // The server puts ":nick!user@host " before a PRIVMSG it passes on and cuts
  // what no longer fits in 512 bytes (ngircd marks the cut with "[CUT]"), so
  // the pieces of a split PRIVMSG leave room for that prefix.
  static constexpr qsizetype RelayPrefixReserve = 120;
  static constexpr qint64 ReportEveryMs = 60000;

  // Milliseconds on a clock that never goes back.
  using Clock = std::function<qint64()>;
  // Receives the texts the operator should see in the server pane.
  using Notify = std::function<void(const QString&)>;

  // Without a clock the queue uses a monotonic clock of its own.
  explicit SendQueue(Connection& inner, Clock clock = {}, QObject* parent = nullptr);

  void SetNotify(Notify notify) { m_notify = std::move(notify); }

  void ConnectTo(const QString& host, quint16 port, bool tls) override;
  void SetClientCertificate(const QString& certFile, const QString& keyFile) override {
    m_inner.SetClientCertificate(certFile, keyFile);
  }
  void SetPinnedCertificate(const QByteArray& sha256) override { m_inner.SetPinnedCertificate(sha256); }
  void Send(const QString& text, SendKind kind = SendKind::Normal) override;
  void sendMessage(const OutgoingMessage& m) override;
  void sendMessages(const QList<OutgoingMessage>& ms) override;
  int State() const override { return m_inner.State(); }
  void Close() override;
  bool ReplyWanted() override;
  void PauseReading(bool paused) override { m_inner.PauseReading(paused); }

  // Sends what is due at nowMs. A timer calls this in the running program;
  // tests call it with their own clock.
  void Pump(qint64 nowMs);

  // Lines waiting to go out.
  qsizetype Waiting() const { return qsizetype(m_normal.size() + m_replies.size()); }
  // Replies dropped since the connection was opened.
  qint64 DroppedReplies() const { return m_droppedTotal; }

  // How many lines the queue puts on the wire for m: one for a line that
  // fits, the pieces of a long PRIVMSG, none for a line it refuses.
  static qsizetype LinesFor(const OutgoingMessage& m);

  // A PRIVMSG too long for one line, as its pieces repeat it: Head is
  // everything before " :" ("PRIVMSG #chan", with a raw line's prefix), Text
  // the text after it.
  struct PrivmsgParts {
    QByteArray Head;
    QByteArray Text;
  };

 private:
  // Text sent through Send, cut into whole lines and judged by each line's
  // command word.
  void TakeLines(SendKind kind);
  // A message built by IrcCommand, judged by its fields.
  void TakeMessage(const OutgoingMessage& m);
  // Sends urgent pieces now, drops a reply that would wait too long, queues
  // the rest.
  void Take(const QList<QByteArray>& pieces, bool urgent, SendKind kind, qint64 now);
  static bool FitsWhole(const QByteArray& line, const QByteArray& word);
  // The line, or the several lines a long PRIVMSG (given its parts) becomes;
  // empty when the line is refused.
  QList<QByteArray> Fit(const QByteArray& line, const QByteArray& word, const std::optional<PrivmsgParts>& parts);
  void Transmit(const QByteArray& line, qint64 now, bool urgent = false);
  void DropReply();
  bool MaySendAt(qint64 now) const;
  // When the next waiting line may go; nothing when none waits.
  std::optional<qint64> NextDue() const;
  void Reset();
  void Report(qint64 now);
  void Schedule(qint64 now);
  void Tell(const QString& text);

  Connection& m_inner;
  Clock m_clock;
  Notify m_notify;
  QTimer m_timer;

  // A line without CR LF; More marks a piece of a split line whose next
  // piece follows it.
  struct Piece {
    QByteArray Bytes;
    bool More = false;
  };
  void Enqueue(std::deque<Piece>& queue, const QList<QByteArray>& pieces);

  QByteArray m_partial;
  std::deque<Piece> m_normal;
  std::deque<Piece> m_replies;
  // A split reply has begun to go out; its other pieces go before anything
  // the operator sends meanwhile.
  bool m_replyUnderway = false;
  // The pacing budget: a line may go when this lies no more than
  // (BurstLines - 1) * PaceMs ahead of now; every line sent moves it PaceMs on.
  qint64 m_busyUntil = 0;

  qint64 m_unreported = 0;
  qint64 m_droppedTotal = 0;
  qint64 m_lastReport = 0;
  bool m_reportedOnce = false;
};
