#include "bot/ChatterBot.h"

#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "bot/ReplyRules.h"
#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "irc/IrcCommand.h"
#include "irc/IrcSession.h"
#include "irc/SendQueue.h"

namespace {

// Whether ircFold(text, mapping) is folded, without making the fold.
bool FoldsTo(QStringView text, QStringView folded, CaseMapping mapping) {
  if (text.size() != folded.size()) return false;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (ircFoldChar(text[i].unicode(), mapping) != folded[i].unicode()) return false;
  return true;
}

// The nick "$n" stands for in a preview, as in what /say generates.
const QString PreviewNick = QStringLiteral("vorbo");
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
    : QObject(parent), m_table(table), m_session(session), m_pane(pane), m_rng(rng) {
  m_ownClock.start();
}

void ChatterBot::channelMessage(const QString& sender, const QString& channel, const QString& text, const QString& user,
                                const QString& host, bool latin1) {
  m_rng.reseed();
  const int slot = m_table.find(channel, latin1);
  if (!slot) return;
  Channel& chan = *m_table.slot(slot);
  const ChannelOptions& opts = chan.options;
  // An ignored sender is as if absent: not learned, not answered, and no
  // member who spoke in between for the loop limits.
  const ServerSupport& support = m_session.support();
  if (opts.ignores(sender, user, host, support.caseMapping())) return;
  // One date for the line: heard and learned on the same day.
  const qint64 day = today();
  chan.counts.heard(day);

  Loop& loop = loopOf(chan.name);
  if (!FoldsTo(sender, loop.sender, support.caseMapping())) {
    loop.sender = support.fold(sender);
    loop.answered = 0;
  }
  // Commands and CTCP requests are meant for other programs: neither
  // learned nor answered.
  const bool notChat =
      (opts.filterCommands && startsWithCommandPrefix(text)) || (opts.filterCtcp && isCtcpRequest(text));
  // Only learning reads the rewritten text, so a channel that does not listen
  // skips that part of the pass. A URL would come back cut up, so its line
  // is not learned, though it may be answered.
  const bool learns = chan.listening && !notChat;
  m_text.read(text, learns ? &chan.nickRuns : nullptr);
  const QString& work = m_text.work();
  if (learns && !(opts.filterUrls && m_text.holdsUrl())) {
    // While a file job holds the chain, the brain keeps the line for later.
    chan.counts.learned(day);
    if (chan.brain.learn(m_text.rewritten(), m_text.wordEnds()) > 0) {
      const qint64 bytes = qint64(chan.chain.memoryBytes() + chan.pairs.memoryBytes());
      const bool over = bytes > m_chainWarnBytes;
      if (over && !chan.chainOverWarnBytes) {
        m_pane.add(QStringLiteral("The chain of %1 has grown past %2: it takes %3.")
                       .arg(chan.name, SizeText(m_chainWarnBytes), SizeText(bytes)));
      }
      chan.chainOverWarnBytes = over;
    }
  }
  if (notChat) return;
  replyDecision(slot, sender, work);
}

ChatterBot::Loop& ChatterBot::loopOf(const QString& name) {
  const CaseMapping mapping = m_session.support().caseMapping();
  if (m_lastLoop && mapping == m_lastLoopMapping && name == m_lastLoopName) return *m_lastLoop;
  m_lastLoop = &m_loops[ircFold(name, mapping)];
  m_lastLoopName = name;
  m_lastLoopMapping = mapping;
  return *m_lastLoop;
}

qint64 ChatterBot::today() {
  if (m_today) return m_today().toJulianDay();
  const qint64 at = m_ownClock.elapsed();
  if (m_dayReadAtMs < 0 || at - m_dayReadAtMs >= 1000) {
    m_day = QDate::currentDate().toJulianDay();
    m_dayReadAtMs = at;
  }
  return m_day;
}

bool ChatterBot::senderHeld(const QString& channel, const QString& sender) const {
  const int slot = m_table.find(channel);
  if (!slot) return false;
  const Channel& chan = *m_table.slot(slot);
  const ServerSupport& support = m_session.support();
  const auto it = m_loops.constFind(support.fold(chan.name));
  if (it == m_loops.cend()) return false;
  const int limit = chan.options.perSender;
  return limit > 0 && it->sender == support.fold(sender) && it->answered >= limit;
}

void ChatterBot::replyDecision(int slot, const QString& sender, const QString& work) {
  const Channel* chan = m_table.slot(slot);
  if (!chan) return;
  const ChannelOptions& opts = chan->options;
  // Drawn for every message, so the draws that follow do not depend on the
  // channel's settings.
  const int roll = drawIndex(m_rng, 100);
  bool wins = roll <= chan->percent;
  // Named as the server tells nicks apart: "[a]" names "{A}" unless its
  // mapping says they are two nicks. The working text is lowered already.
  if (!wins && opts.named && roll <= opts.namedPercent) {
    const ServerSupport& support = m_session.support();
    wins = namesNick(support.fold(work), support.fold(m_session.nick().toLower()));
  }
  if (!wins || !chan->participating) return;
  const Channel* source = answeringChannel(*chan);
  if (!source) return;
  const Chain& chain = source->chain;
  if (chain.wordCount() == 0) return;
  // Two bots answering each other would go on for ever: a reply too soon
  // after the last one here is dropped, and a run of replies to one sender
  // ends until someone else speaks.
  Loop& loop = loopOf(chan->name);
  const qint64 at = now();
  if (opts.cooldownSeconds > 0 && loop.lastReplyMs >= 0 && at - loop.lastReplyMs < qint64(opts.cooldownSeconds) * 1000)
    return;
  if (opts.perSender > 0 && loop.answered >= opts.perSender) return;
  // A reply that could only wait behind a backlog is not made, nor logged as
  // said.
  if (!m_session.replyWanted()) return;
  const Channel& from = *source;
  bool sent = false;
  if (opts.style == ChannelOptions::Style::Classic) {
    QString start;
    if (opts.onTopic) start = topicStartWord(chain, work, m_rng);
    if (start.isEmpty()) start = randomStartWord(chain, m_rng);
    sent = makeReply(chain, start, sender, slot);
  } else {
    qint32 topic = 0;
    if (opts.onTopic) {
      const QString word = topicStartWord(chain, work, m_rng);
      if (!word.isEmpty()) topic = chain.find(word);
    }
    // The message as it was learned, nicks as placeholders: a reply that
    // says it again is walked anew.
    const QList<quint64> avoid = sentenceHashes(replaceNicks(work, chan->nickRuns));
    const std::optional<QString> sentence =
        makePairSentence(chain, from.pairs, topic, sender, m_rng, privmsgTextBudget(chan->name), avoid);
    if (!sentence) {
      if (!holdsSentence(chain)) m_pane.add(noSentenceText());
      return;
    }
    sent = sendReply(slot, *sentence);
  }
  if (!sent) return;
  if (Channel* here = m_table.slot(slot)) here->counts.replied(today());
  loop.lastReplyMs = at;
  loop.answered += 1;
}

const Channel* ChatterBot::answeringChannel(const Channel& c) const {
  if (!c.aiNetwork.isEmpty()) return m_chainSource ? m_chainSource(c.aiNetwork, c.aiSource) : nullptr;
  return m_table.slot(m_table.aiSlot(c));
}

bool ChatterBot::chooseChain(int slot, const QString& text, QString* why) {
  QString ownWhy;
  if (m_table.setOption(slot, QStringLiteral("ai"), text, &ownWhy)) return true;
  const QString v = text.trimmed();
  const Channel* found = chainOf(v);
  if (!found || !m_table.slot(slot)) {
    if (why) *why = ownWhy;
    return false;
  }
  // This network named by its name is no other network.
  for (int n = 1; n <= m_table.count(); ++n)
    if (m_table.slot(n) == found) return m_table.setOption(slot, QStringLiteral("ai"), m_table.entryOf(n), why);
  const qsizetype slash = v.indexOf(QLatin1Char('/'));
  m_table.setAiOfNetwork(slot, v.left(slash), v.mid(slash + 1));
  return true;
}

const Channel* ChatterBot::chainOf(const QString& text) const {
  // Network names are one word, so the first slash ends one; what follows
  // may hold slashes of its own.
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 1 || !m_chainSource) return nullptr;
  return m_chainSource(text.left(slash), text.mid(slash + 1));
}

QString ChatterBot::noSentenceText() { return QStringLiteral("Sorry, word not in AI database."); }

bool ChatterBot::makeReply(const Chain& chain, const QString& start, const QString& nick, int slot) {
  const Channel* chan = m_table.slot(slot);
  const qsizetype budget = chan ? privmsgTextBudget(chan->name) : NoByteLimit;
  const std::optional<QString> sentence = makeSentence(chain, start, nick, true, m_rng, budget);
  if (!sentence) {
    // A start word that leads nowhere goes unanswered; the operator hears
    // of it only when no word could have led anywhere.
    if (!holdsSentence(chain)) m_pane.add(noSentenceText());
    return false;
  }
  return sendReply(slot, *sentence);
}

bool ChatterBot::sendReply(int slot, const QString& sentence) {
  const Channel* chan = m_table.slot(slot);
  if (!chan) return false;
  // Another bot would take it for a command, a client for one of its own.
  if (replyRefused(sentence)) return false;
  const OutgoingMessage line = IrcCommand::privmsg(chan->name, sentence, SendKind::Reply);
  m_table.appendLog(slot, QStringLiteral("<") + m_session.nick() + QStringLiteral("> ") + sentence);
  // Last: a send that fails may close the connection, and closing discards
  // the channel table.
  m_session.transmit(line);
  return true;
}

std::optional<QString> styledSentence(const Channel& source, ChannelOptions::Style style, const QString& nick,
                                      Random& rng, qsizetype maxUtf8Bytes) {
  if (source.chain.isEmpty()) return std::nullopt;
  if (style == ChannelOptions::Style::Classic)
    return makeSentence(source.chain, randomStartWord(source.chain, rng), nick, false, rng, maxUtf8Bytes);
  return makePairSentence(source.chain, source.pairs, 0, nick, rng, maxUtf8Bytes);
}

bool ChatterBot::makePreview(int source, const QString& start, const QString& target) {
  return makePreview(m_table.slot(source), start, target);
}

bool ChatterBot::makePreview(const Channel* from, const QString& start, const QString& target) {
  m_rng.reseed();
  if (!from || from->chain.wordCount() == 0) return false;
  const qsizetype budget = target.isEmpty() ? NoByteLimit : privmsgTextBudget(target);
  // Walked as replies are where it would be said.
  const int here = target.isEmpty() ? 0 : m_table.find(target);
  const ChannelOptions::Style style = here ? m_table.slot(here)->options.style : from->options.style;
  const std::optional<QString> sentence = start.isEmpty()
                                              ? styledSentence(*from, style, PreviewNick, m_rng, budget)
                                              : makeSentence(from->chain, start, PreviewNick, false, m_rng, budget);
  if (!sentence) return false;
  m_preview = *sentence;
  emit previewChanged(m_preview);
  return true;
}

bool ChatterBot::sendPreview(int slot) {
  const Channel* chan = m_table.slot(slot);
  if (m_preview.isEmpty() || !chan || chan->name.isEmpty() || replyRefused(m_preview)) return false;
  const QString text = m_preview;
  const QString name = chan->name;
  m_preview.clear();
  emit previewChanged(m_preview);
  m_table.appendLog(slot, QStringLiteral("<") + m_session.nick() + QStringLiteral("> ") + text);
  m_session.transmit(IrcCommand::privmsg(name, text));
  return true;
}

void ChatterBot::dropPreview() {
  if (m_preview.isEmpty()) return;
  m_preview.clear();
  emit previewChanged(m_preview);
}
