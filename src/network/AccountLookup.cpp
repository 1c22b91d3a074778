/*
 * Finds a sender's account by sending one WHO or WHOIS per folded nick and gathering the replies
 * until the numeric that ends them. Further askers about the same nick join the open question, and
 * the result is then cached and handed to each whose user and host match. No timer runs: old
 * questions and cached answers are cleared out when a new question or a numeric reply comes in.
 * Nicks given up on are remembered, so that replies arriving late are still recognised.
 */
#include "network/AccountLookup.h"

#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"
#include "irc/IrcSession.h"

namespace {

// The WHOIS replies that come between a 311 and its 318.
bool IsWhoisLine(int numeric) {
  // 318 and 401 are absent because take handles these two itself, as the end of a WHOIS.
  switch (numeric) {
    case 276:
    case 301:
    case 307:
    case 311:
    case 312:
    case 313:
    case 317:
    case 319:
    case 320:
    case 330:
    case 335:
    case 338:
    case 378:
    case 379:
    case 671:
      return true;
    default:
      return false;
  }
}

}  // namespace

AccountLookup::AccountLookup(IrcSession& session, std::function<qint64()> clock)
    : m_session(session), m_clock(std::move(clock)) {}

QString AccountLookup::fold(const QString& nick) const { return m_session.support().fold(nick); }

int AccountLookup::waitingCount() const {
  int n = 0;
  // Counts askers, not nicks: three askers about one nick add 3 towards MaxWaiting but 1 towards
  // MaxAsked.
  for (const Question& q : m_asked) n += int(q.waiting.size());
  return n;
}

void AccountLookup::giveUpOld(qint64 now) {
  for (auto it = m_asked.begin(); it != m_asked.end();) {
    // The bound is strict: a question 5000 ms old still waits, one of 5001 ms is given up.
    if (now - it->askedAt > WaitMs) {
      if (m_late.size() < MaxAsked) m_late.insert(it.key());
      it = m_asked.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_known.begin(); it != m_known.end();) {
    if (now - it->at > KeepMs)
      it = m_known.erase(it);
    else
      ++it;
  }
}

void AccountLookup::ask(const QString& nick, const QString& user, const QString& host, Answer answer) {
  // Only a name that stands as one parameter goes into a line of ours.
  if (!isPlainWord(nick) || nick.contains(QLatin1Char('%')) || user.isEmpty() || host.isEmpty()) return;
  const qint64 now = m_clock();
  giveUpOld(now);
  const QString folded = fold(nick);
  if (const auto known = m_known.constFind(senderKey(folded, user, host)); known != m_known.constEnd()) {
    answer(known->account);
    return;
  }
  // Checked before a question is created, so no line is sent with nobody waiting for its reply.
  if (waitingCount() >= MaxWaiting) return;
  auto it = m_asked.find(folded);
  if (it == m_asked.end()) {
    if (m_asked.size() >= MaxAsked) return;
    Question q;
    q.askedAt = now;
    // Kept with the question, since take must read the replies by the form that was sent.
    q.whox = m_session.support().whox();
    // The nick is waited for again, so its replies belong to the new question.
    m_late.remove(folded);
    it = m_asked.insert(folded, q);
    // WHOX answers with the token, user, host, nick and account asked for.
    m_session.transmit(q.whox ? IrcCommand::who({nick, QStringLiteral("%tuhna,") + QLatin1String(Token)})
                              : IrcCommand::whois({nick}));
  }
  it->waiting.append({user, host, std::move(answer)});
}

bool AccountLookup::take(const IrcMessage& m) {
  if (m.numeric <= 0 || (m_asked.isEmpty() && m_late.isEmpty())) return false;
  giveUpOld(m_clock());
  if (m.numeric == 354) {
    // Ours by the token, whether still waited for or given up.
    if (m.param(1) != QLatin1String(Token)) return false;
    const auto it = m_asked.find(fold(m.param(4)));
    if (it != m_asked.end() && it->whox) {
      it->user = m.param(2);
      it->host = m.param(3);
      // "0": logged in to no account.
      it->account = m.param(5) == QLatin1String("0") ? QString() : m.param(5);
    }
    return true;
  }
  const QString folded = fold(m.param(1));
  const auto it = m_asked.find(folded);
  if (it == m_asked.end()) {
    const bool end = m.numeric == 315 || m.numeric == 318 || m.numeric == 401;
    // An ending numeric clears the late nick and is taken; other WHOIS lines are taken for as long
    // as the nick is still listed.
    return (end && m_late.remove(folded)) || (IsWhoisLine(m.numeric) && m_late.contains(folded));
  }
  if (it->whox) {
    // The data came with 354, so only the end of the WHO matters here, and WHOIS replies about the
    // same nick are left to be shown.
    if (m.numeric != 315) return false;
    answerAll(folded);
    return true;
  }
  if (m.numeric == 311) {
    it->user = m.param(2);
    it->host = m.param(3);
  } else if (m.numeric == 330) {
    // If no 330 comes, account stays empty, which means not logged in.
    it->account = m.param(2);
  } else if (m.numeric == 318 || m.numeric == 401) {
    answerAll(folded);
  } else if (!IsWhoisLine(m.numeric)) {
    return false;
  }
  return true;
}

void AccountLookup::answerAll(const QString& folded) {
  // Taken out of the table before any answer runs, so a callback may call ask or clear without
  // disturbing this loop.
  const Question q = m_asked.take(folded);
  const qint64 now = m_clock();
  // An empty user means that no 311 or 354 arrived, as after a 401. Nothing is cached then, and
  // the waiters get an empty account, because ask turns away empty users and none can match.
  if (!q.user.isEmpty()) m_known.insert(senderKey(folded, q.user, q.host), {q.account, now});
  for (const Waiter& w : q.waiting) {
    // The holder of the nick now is the one who asked, or the answer is not
    // theirs.
    const bool same = w.user == q.user && w.host.compare(q.host, Qt::CaseInsensitive) == 0;
    w.answer(same ? q.account : QString());
  }
}

void AccountLookup::forget(const QString& nick) {
  // The "!" ends the nick, so forgetting "bob" leaves "bobby!u@h" in place.
  const QString prefix = fold(nick) + QLatin1Char('!');
  for (auto it = m_known.begin(); it != m_known.end();) {
    if (it.key().startsWith(prefix))
      it = m_known.erase(it);
    else
      ++it;
  }
}

void AccountLookup::clear() {
  // Waiting answers are dropped without being called.
  m_asked.clear();
  m_known.clear();
  m_late.clear();
}
