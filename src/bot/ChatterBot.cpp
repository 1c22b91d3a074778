#include "bot/ChatterBot.h"

#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"
#include "irc/SendQueue.h"

#include <cstring>

namespace {

// The message and one blank, lower-cased. Most chat is plain ASCII, which is
// lowered here directly; Unicode's tables are used only when needed.
QString LowerWorkingText(const QString& text) {
  QString work;
  work.reserve(text.size() + 1);
  work.append(text);
  work.append(QLatin1Char(' '));
  char16_t* data = reinterpret_cast<char16_t*>(work.data());
  const qsizetype n = work.size();
  // Four units at a time: a lane from 'A' to 'Z' gets 0x20 added.
  constexpr quint64 Lanes = 0x0001000100010001ull;
  qsizetype i = 0;
  for (; n - i >= 4; i += 4) {
    quint64 v;
    std::memcpy(&v, data + i, sizeof v);
    if (v & (Lanes * 0xff80)) return std::move(work).toLower();
    const quint64 upper = ((v + Lanes * (0x80 - 'A')) & ~(v + Lanes * (0x80 - 'Z' - 1))) & (Lanes * 0x80);
    v += upper >> 2;
    std::memcpy(data + i, &v, sizeof v);
  }
  for (; i < n; ++i) {
    const char16_t u = data[i];
    if (u >= 0x80) return std::move(work).toLower();
    if (u >= 'A' && u <= 'Z') data[i] = char16_t(u + ('a' - 'A'));
  }
  return work;
}

// A size as an operator reads it.
QString SizeText(qint64 bytes) {
  if (bytes >= 1000000000) return QString::number(double(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
  if (bytes >= 1000000) return QString::number(bytes / 1000000) + QStringLiteral(" MB");
  return QString::number(bytes / 1000) + QStringLiteral(" kB");
}

}  // namespace

qsizetype privmsgTextBudget(const QString& target) {
  // The queue sends a PRIVMSG whole while it fits with its CR LF in what it
  // leaves free for the relay prefix; anything longer it splits.
  const qsizetype head = QStringLiteral("PRIVMSG ").size() + target.toUtf8().size() + QStringLiteral(" :").size();
  return SendQueue::MaxWireBytes - SendQueue::RelayPrefixReserve - 2 - head;
}

ChatterBot::ChatterBot(ChannelTable& table, IrcSession& session, ServerPane& pane, Random& rng, QObject* parent)
    : QObject(parent), m_table(table), m_session(session), m_pane(pane), m_rng(rng) {}

void ChatterBot::channelMessage(const QString& sender, const QString& channel, const QString& text) {
  m_rng.reseed();
  const QString work = LowerWorkingText(text);
  const int slot = m_table.find(channel);
  if (!slot) return;
  Channel& chan = *m_table.slot(slot);
  // Only learning reads the rewritten text, so a channel that does not listen
  // skips the pass.
  if (chan.listening) {
    const QString rewritten = replaceNicks(work, chan.nickRuns);
    if (learnText(chan.chain, rewritten) > 0) {
      chan.chainDirty = true;
      const qint64 bytes = qint64(chan.chain.memoryBytes());
      const bool over = bytes > m_chainWarnBytes;
      if (over && !chan.chainOverWarnBytes) {
        m_pane.add(QStringLiteral("The chain of %1 has grown past %2: it takes %3.")
                       .arg(chan.name, SizeText(m_chainWarnBytes), SizeText(bytes)));
      }
      chan.chainOverWarnBytes = over;
    }
  }
  replyDecision(slot, sender);
}

void ChatterBot::replyDecision(int slot, const QString& sender) {
  const Channel* chan = m_table.slot(slot);
  if (!chan) return;
  // Drawn for every message, so the draws that follow do not depend on the
  // channel's settings.
  const int roll = drawIndex(m_rng, 100);
  if (roll > chan->percent || !chan->participating) return;
  const int source = chan->aiSource;
  if (source < 1 || source > m_table.count()) return;
  const Chain& chain = m_table.slot(source)->chain;
  if (chain.wordCount() == 0) return;
  // A reply that could only wait behind a backlog is not made, nor logged as
  // said.
  if (!m_session.replyWanted()) return;
  const QString start = randomStartWord(chain, m_rng);
  makeReply(chain, start, sender, slot);
}

void ChatterBot::makeReply(const Chain& chain, const QString& start, const QString& nick, int slot) {
  const Channel* chan = m_table.slot(slot);
  const qsizetype budget = chan ? privmsgTextBudget(chan->name) : NoByteLimit;
  const std::optional<QString> sentence = makeSentence(chain, start, nick, true, m_rng, budget);
  if (!sentence) {
    m_pane.add(QStringLiteral("Sorry, word not in AI datbase."));
    return;
  }
  if (!chan) return;
  const OutgoingMessage line = IrcCommand::privmsg(chan->name, *sentence, SendKind::Reply);
  m_table.appendLog(slot, QStringLiteral("<") + m_session.nick() + QStringLiteral("> ") + *sentence);
  // Last: a send that fails may close the connection, and closing discards
  // the channel table.
  m_session.transmit(line);
}
