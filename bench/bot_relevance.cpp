// How often a reply shares a word with the message it answers, other than the
// chain's 100 most frequent, with start words drawn from the message's words
// (on topic) and drawn over the whole chain. A chain learns nine fortunes in
// ten of the fortunes corpus; every line of the tenth is a message answered
// once each way. Prints both shares.
//
//   build/bench/bot_relevance [seed]
#include "FortuneLines.h"
#include "SeededRandom.h"
#include "ai/Chain.h"
#include "ai/Learn.h"
#include "ai/Placeholders.h"
#include "ai/Random.h"
#include "ai/Sentence.h"
#include "bot/ReplyRules.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// The words of a text as learning cuts them.
QSet<QString> WordsOf(const QString& text) {
  QSet<QString> out;
  for (QString w : text.toLower().split(QRegularExpression(QStringLiteral("[ \n]")), Qt::SkipEmptyParts)) {
    w.remove(QRegularExpression(QStringLiteral("[\r.,?!\"\x01]")));
    if (w.endsWith(QLatin1Char(':'))) w.chop(1);
    if (!w.isEmpty()) out.insert(w);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const quint64 seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20261222;
  const std::vector<QStringList> fortunes = FortuneTexts();
  Chain chain;
  QStringList heldOut;
  for (std::size_t i = 0; i < fortunes.size(); ++i) {
    if (i % 10 == 0) {
      heldOut += fortunes[i];
      continue;
    }
    for (const QString& line : fortunes[i]) learnText(chain, replaceNicks((line + QLatin1Char(' ')).toLower(), {}));
  }

  // How often each word was seen: every word seen was linked to once.
  std::vector<qint64> seen(std::size_t(chain.wordCount()) + 1, 0);
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos)
    for (const qint32 to : chain.links(pos)) ++seen[std::size_t(to)];
  std::vector<qint32> order;
  for (qint32 pos = 1; pos <= chain.wordCount(); ++pos)
    if (chain.wordAt(pos) != QLatin1String(".")) order.push_back(pos);
  std::sort(order.begin(), order.end(),
            [&](qint32 a, qint32 b) { return seen[std::size_t(a)] > seen[std::size_t(b)]; });
  QSet<QString> common;
  for (std::size_t i = 0; i < order.size() && i < 100; ++i) common.insert(chain.wordAt(order[i]).toString());

  SeededRandom rng(seed);
  const QString nick = QStringLiteral("bob");
  qint64 messages = 0, answerable = 0, sharedOnTopic = 0, sharedToday = 0, repliesOnTopic = 0, repliesToday = 0;
  // Shared beyond the start word itself, which on topic comes from the message.
  qint64 beyondOnTopic = 0, beyondToday = 0;
  for (const QString& line : heldOut) {
    QSet<QString> wanted = WordsOf(line) - common;
    if (wanted.isEmpty()) continue;
    ++messages;
    bool known = false;
    for (const QString& w : wanted) known = known || chain.findWithLinks(w) != 0;
    answerable += known;
    const QString work = (line + QLatin1Char(' ')).toLower();
    for (const bool onTopic : {true, false}) {
      QString start = onTopic ? topicStartWord(chain, work, rng) : QString();
      if (start.isEmpty()) start = randomStartWord(chain, rng);
      const std::optional<QString> reply = makeSentence(chain, start, nick, true, rng);
      if (!reply) continue;
      (onTopic ? repliesOnTopic : repliesToday) += 1;
      QSet<QString> said = WordsOf(*reply);
      if (said.intersects(wanted)) (onTopic ? sharedOnTopic : sharedToday) += 1;
      for (const QString& w : WordsOf(start)) said.remove(w);
      if (said.intersects(wanted)) (onTopic ? beyondOnTopic : beyondToday) += 1;
    }
  }
  const auto pct = [](qint64 part, qint64 whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
  std::printf("chain: %d words, %lld links; held out: %lld messages with a word beyond the 100 most frequent\n",
              chain.wordCount(), static_cast<long long>(chain.linkCount()), static_cast<long long>(messages));
  std::printf("messages with such a word the chain can start from: %.1f %%\n", pct(answerable, messages));
  std::printf("replies sharing such a word, on topic:   %.1f %% (%lld of %lld replies)\n", pct(sharedOnTopic, messages),
              static_cast<long long>(sharedOnTopic), static_cast<long long>(repliesOnTopic));
  std::printf("replies sharing such a word, random start: %.1f %% (%lld of %lld replies)\n", pct(sharedToday, messages),
              static_cast<long long>(sharedToday), static_cast<long long>(repliesToday));
  std::printf("sharing one beyond the start word: on topic %.1f %%, random start %.1f %%\n",
              pct(beyondOnTopic, messages), pct(beyondToday, messages));
  return 0;
}
