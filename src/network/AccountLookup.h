#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class IrcSession;
struct IrcMessage;

// Which services account someone is logged in to, asked of the server when
// it tells no accounts by itself (no account-tag, extended-join or
// account-notify): "WHO nick %tuhna,<token>" where WHOX is offered, else
// WHOIS and its 330. The answer counts only for the nick!user@host that
// asked, so that a nick taken over between the question and the answer
// gains nothing, and is kept a short while for the next question. Replies
// to our own questions are taken here and never shown.
class AccountLookup {
 public:
  using Answer = std::function<void(const QString& account)>;

  // A question unanswered by then is given up: its answers never come.
  static constexpr qint64 WaitMs = 5000;
  // How long an answer stands for later questions of the same sender.
  static constexpr qint64 KeepMs = 30000;
  // At most this many nicks asked about at once, and questions waiting in
  // all; more are dropped, so that strangers cannot make us send WHOs
  // without end.
  static constexpr int MaxAsked = 8;
  static constexpr int MaxWaiting = 32;
  // The WHOX token that marks our own WHO replies.
  static constexpr const char* Token = "421";

  AccountLookup(IrcSession& session, std::function<qint64()> clock);

  // Calls answer with the account of nick!user@host (empty for none): at
  // once when known from a recent answer, else once the server has told.
  void ask(const QString& nick, const QString& user, const QString& host, Answer answer);
  // True when m is a reply to one of our questions (it is then not shown).
  bool take(const IrcMessage& m);
  // The nick changed hands (NICK, QUIT): what was known of it is stale.
  void forget(const QString& nick);
  // The link closed: nothing is waiting any more.
  void clear();

 private:
  struct Waiter {
    QString user;
    QString host;
    Answer answer;
  };
  struct Question {
    qint64 askedAt = 0;
    bool whox = false;
    // What the server said of whoever holds the nick now.
    QString user;
    QString host;
    QString account;
    QList<Waiter> waiting;
  };
  struct Known {
    QString account;
    qint64 at = 0;
  };

  QString fold(const QString& nick) const;
  QString senderKey(const QString& folded, const QString& user, const QString& host) const {
    return folded + QLatin1Char('!') + user + QLatin1Char('@') + host;
  }
  void giveUpOld(qint64 now);
  void answerAll(const QString& folded);
  int waitingCount() const;

  IrcSession& m_session;
  std::function<qint64()> m_clock;
  // By folded nick.
  QHash<QString, Question> m_asked;
  // By folded nick!user@host.
  QHash<QString, Known> m_known;
  // Nicks whose question was given up: the end of their late reply is ours
  // too.
  QSet<QString> m_late;
};
