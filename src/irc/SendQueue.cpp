#include "irc/SendQueue.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The command word of a line given as text (plain Send, a raw line): lines
// built by IrcCommand carry theirs and never come here.
struct RawCommand {
  QByteArray Prefix;  // ":source " when the line has one, else empty
  QByteArray Word;    // upper-cased
  qsizetype End = 0;  // index just after the command word
};

RawCommand CommandOfRaw(const QByteArray& line) {
  RawCommand c;
  qsizetype at = 0;
  if (line.startsWith(':')) {
    const qsizetype sp = line.indexOf(' ');
    if (sp < 0) return c;
    at = sp + 1;
    c.Prefix = line.left(at);
  }
  qsizetype end = line.indexOf(' ', at);
  if (end < 0) end = line.size();
  c.Word = line.mid(at, end - at).toUpper();
  c.End = end;
  return c;
}

// A raw PRIVMSG <target> [:]<text>, taken apart for splitting.
std::optional<SendQueue::PrivmsgParts> PartsOfRaw(const QByteArray& line, const RawCommand& cmd) {
  const qsizetype targetStart = cmd.End + 1;
  const qsizetype targetEnd = line.indexOf(' ', targetStart);
  if (targetStart >= line.size() || targetEnd <= targetStart) return std::nullopt;
  SendQueue::PrivmsgParts parts;
  parts.Head = cmd.Prefix + "PRIVMSG " + line.mid(targetStart, targetEnd - targetStart);
  parts.Text = line.mid(targetEnd + 1);
  if (parts.Text.startsWith(':')) parts.Text.remove(0, 1);
  return parts;
}

// A PRIVMSG built by IrcCommand: one target and the text.
std::optional<SendQueue::PrivmsgParts> PartsOf(const OutgoingMessage& m) {
  if (m.middle.size() != 1 || !m.hasTrailing) return std::nullopt;
  const QByteArray target = cleanField(m.middle.first());
  if (target.isEmpty()) return std::nullopt;
  return SendQueue::PrivmsgParts{"PRIVMSG " + target, cleanField(m.trailing)};
}

bool IsUrgent(const QByteArray& word) { return word == "PONG" || word == "QUIT"; }

// Cuts text into pieces of at most budget bytes, handing each to each: at
// the last blank that fits, or, where one word alone is longer, at the last
// UTF-8 character boundary that fits. The blank at a cut is dropped.
template <class Each>
void CutText(QByteArrayView rest, qsizetype budget, Each&& each) {
  bool any = false;
  while (rest.size() > budget) {
    const qsizetype blank = rest.lastIndexOf(' ', budget);
    any = true;
    if (blank > 0) {
      each(rest.first(blank));
      rest = rest.sliced(blank + 1);
      continue;
    }
    qsizetype cut = budget;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = budget;
    each(rest.first(cut));
    rest = rest.sliced(cut);
  }
  if (!rest.isEmpty() || !any) each(rest);
}

// How the pieces of a long PRIVMSG are made: each is Head, a piece of Text
// of at most Budget bytes, and Close.
struct SplitPlan {
  QByteArray Head;
  QByteArray Close;
  QByteArray Text;
  qsizetype Budget = 0;
};

std::optional<SplitPlan> PlanSplit(const SendQueue::PrivmsgParts& parts) {
  SplitPlan plan;
  plan.Text = parts.Text;
  // An action keeps its CTCP framing in every piece.
  QByteArray open;
  if (plan.Text.startsWith("\x01"
                           "ACTION ")) {
    open =
        "\x01"
        "ACTION ";
    plan.Close = "\x01";
    plan.Text.remove(0, open.size());
    if (plan.Text.endsWith('\x01')) plan.Text.chop(1);
  }
  plan.Head = parts.Head + " :" + open;
  plan.Budget = SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - plan.Head.size() - plan.Close.size();
  // Room for at least one character of any width.
  if (plan.Text.startsWith('\x01') || plan.Budget < 4) return std::nullopt;
  return plan;
}

}  // namespace

SendQueue::SendQueue(Connection& inner, Clock clock, QObject* parent)
    : Connection(parent), m_inner(inner), m_clock(std::move(clock)) {
  if (!m_clock) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
  }
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this] { Pump(m_clock()); });
  connect(&m_inner, &Connection::Connected, this, &Connection::Connected);
  connect(&m_inner, &Connection::DataArrived, this, &Connection::DataArrived);
  connect(&m_inner, &Connection::Closed, this, [this] {
    Reset();
    emit Closed();
  });
  connect(&m_inner, &Connection::Error, this, [this](const QString& reason) {
    Reset();
    emit Error(reason);
  });
}

void SendQueue::ConnectTo(const QString& host, quint16 port, bool tls) {
  Reset();
  m_inner.ConnectTo(host, port, tls);
}

void SendQueue::Close() {
  Reset();
  m_inner.Close();
}

void SendQueue::Reset() {
  m_partial.clear();
  m_normal.clear();
  m_replies.clear();
  m_replyUnderway = false;
  // A new connection starts with the whole burst allowance.
  m_busyUntil = 0;
  m_timer.stop();
}

void SendQueue::Send(const QString& text, SendKind kind) {
  m_partial += SanitizeOutgoing(text);
  TakeLines(kind);
  Pump(m_clock());
}

void SendQueue::TakeLines(SendKind kind) {
  qsizetype from = 0;
  const qint64 now = m_clock();
  for (;;) {
    const qsizetype end = m_partial.indexOf("\r\n", from);
    if (end < 0) break;
    const QByteArray line = m_partial.mid(from, end - from);
    from = end + 2;

    const RawCommand cmd = CommandOfRaw(line);
    std::optional<PrivmsgParts> parts;
    if (cmd.Word == "PRIVMSG" && !FitsWhole(line, cmd.Word)) parts = PartsOfRaw(line, cmd);
    Take(Fit(line, cmd.Word, parts), IsUrgent(cmd.Word), kind, now);
  }
  m_partial.remove(0, from);
}

void SendQueue::sendMessage(const OutgoingMessage& m) {
  TakeMessage(m);
  Pump(m_clock());
}

void SendQueue::sendMessages(const QList<OutgoingMessage>& ms) {
  for (const OutgoingMessage& m : ms) TakeMessage(m);
  Pump(m_clock());
}

void SendQueue::TakeMessage(const OutgoingMessage& m) {
  const QByteArray line = m.wireLine();
  // A raw line is judged by its text; behind an unfinished line sent as text
  // the message completes nothing but keeps its place.
  if (m.isRaw() || !m_partial.isEmpty()) {
    m_partial += line + "\r\n";
    TakeLines(m.kind);
    return;
  }
  const QByteArray word = m.command.toUpper();
  std::optional<PrivmsgParts> parts;
  if (word == "PRIVMSG" && !FitsWhole(line, word)) parts = PartsOf(m);
  Take(Fit(line, word, parts), IsUrgent(word), m.kind, m_clock());
}

void SendQueue::Take(const QList<QByteArray>& pieces, bool urgent, SendKind kind, qint64 now) {
  if (pieces.isEmpty()) return;
  if (urgent) {
    for (const QByteArray& p : pieces) Transmit(p, now, true);
    return;
  }
  if (kind == SendKind::Reply && Waiting() > MaxReplyBacklog) {
    DropReply();
    return;
  }
  Enqueue(kind == SendKind::Reply ? m_replies : m_normal, pieces);
}

void SendQueue::Enqueue(std::deque<Piece>& queue, const QList<QByteArray>& pieces) {
  for (qsizetype i = 0; i < pieces.size(); ++i) queue.push_back({pieces[i], i + 1 < pieces.size()});
}

bool SendQueue::FitsWhole(const QByteArray& line, const QByteArray& word) {
  return line.size() + 2 <= (word == "PRIVMSG" ? MaxWireBytes - RelayPrefixReserve : MaxWireBytes);
}

QList<QByteArray> SendQueue::Fit(const QByteArray& line, const QByteArray& word,
                                 const std::optional<PrivmsgParts>& parts) {
  if (FitsWhole(line, word)) return {line};
  if (const std::optional<SplitPlan> plan = parts ? PlanSplit(*parts) : std::nullopt) {
    QList<QByteArray> lines;
    CutText(plan->Text, plan->Budget, [&lines, &plan](QByteArrayView piece) {
      QByteArray line = plan->Head;
      line.append(piece).append(plan->Close);
      lines.append(line);
    });
    return lines;
  }
  Tell(QStringLiteral("A %1 line of %2 bytes was not sent: a server accepts at most %3 bytes in a line.")
           .arg(QString::fromUtf8(word.left(32)))
           .arg(line.size() + 2)
           .arg(MaxWireBytes));
  return {};
}

qsizetype SendQueue::LinesFor(const OutgoingMessage& m) {
  // Judged as TakeMessage and TakeLines judge it.
  const QByteArray line = m.wireLine();
  const RawCommand cmd = m.isRaw() ? CommandOfRaw(line) : RawCommand{};
  const QByteArray word = m.isRaw() ? cmd.Word : m.command.toUpper();
  if (FitsWhole(line, word)) return 1;
  std::optional<SplitPlan> plan;
  if (word == "PRIVMSG") {
    if (const std::optional<PrivmsgParts> parts = m.isRaw() ? PartsOfRaw(line, cmd) : PartsOf(m))
      plan = PlanSplit(*parts);
  }
  if (!plan) return 0;
  qsizetype count = 0;
  CutText(plan->Text, plan->Budget, [&count](QByteArrayView) { ++count; });
  return count;
}

bool SendQueue::ReplyWanted() {
  if (Waiting() <= MaxReplyBacklog) return true;
  DropReply();
  Report(m_clock());
  Schedule(m_clock());
  return false;
}

void SendQueue::DropReply() {
  ++m_unreported;
  ++m_droppedTotal;
}

bool SendQueue::MaySendAt(qint64 now) const { return m_busyUntil - now <= (BurstLines - 1) * PaceMs; }

void SendQueue::Transmit(const QByteArray& line, qint64 now, bool urgent) {
  const qint64 paced = std::max(m_busyUntil, now) + PaceMs;
  if (urgent) {
    // A flood of PINGs must not silence us: their PONGs take what is left of
    // the burst, but never hold the other lines back beyond it.
    m_busyUntil = std::max(m_busyUntil, std::min(paced, now + (BurstLines - 1) * PaceMs));
  } else {
    m_busyUntil = paced;
  }
  m_inner.Send(QString::fromUtf8(line + "\r\n"));
}

std::optional<qint64> SendQueue::NextDue() const {
  if (!m_replyUnderway && !m_normal.empty()) return m_busyUntil - (BurstLines - 1) * PaceMs;
  // A generated line leaves the last line of the burst to the operator and
  // to CTCP answers, so that neither waits behind the bot's talk.
  if (!m_replies.empty()) return m_busyUntil - (BurstLines - (m_replyUnderway ? 1 : 2)) * PaceMs;
  return std::nullopt;
}

void SendQueue::Pump(qint64 nowMs) {
  for (std::optional<qint64> due = NextDue(); due && *due <= nowMs; due = NextDue()) {
    std::deque<Piece>& from = !m_replyUnderway && !m_normal.empty() ? m_normal : m_replies;
    const Piece piece = std::move(from.front());
    from.pop_front();
    if (&from == &m_replies) m_replyUnderway = piece.More;
    Transmit(piece.Bytes, nowMs);
  }
  Report(nowMs);
  Schedule(nowMs);
}

void SendQueue::Report(qint64 now) {
  if (m_unreported == 0) return;
  if (m_reportedOnce && now - m_lastReport < ReportEveryMs) return;
  Tell(m_unreported == 1 ? QStringLiteral("1 generated reply was dropped to stay within the server's flood limits.")
                         : QStringLiteral("%1 generated replies were dropped to stay within the server's flood limits.")
                               .arg(m_unreported));
  m_unreported = 0;
  m_lastReport = now;
  m_reportedOnce = true;
}

void SendQueue::Schedule(qint64 now) {
  std::optional<qint64> wake = NextDue();
  if (m_unreported > 0) {
    const qint64 due = m_lastReport + ReportEveryMs;
    wake = wake ? std::min(*wake, due) : due;
  }
  if (!wake) {
    m_timer.stop();
    return;
  }
  m_timer.start(int(std::clamp<qint64>(*wake - now, 0, ReportEveryMs)));
}

void SendQueue::Tell(const QString& text) {
  if (m_notify) m_notify(text);
}
