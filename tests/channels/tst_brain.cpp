// One chain's life: held while a file job reads it, lines waiting meanwhile,
// whether it holds unsaved words, and forgetting.
#include "ChainDump.h"
#include "ai/Learn.h"
#include "channels/Brain.h"

#include <QTest>

class TestBrain : public QObject {
  Q_OBJECT

 private slots:
  void linesWaitForTheLastHold();
  void savedKeepsWaitingLinesDirty();
  void forget_data();
  void forget();
};

void TestBrain::linesWaitForTheLastHold() {
  Chain chain;
  Pairs pairs;
  Brain brain(chain, pairs);
  brain.hold();
  brain.hold();
  QCOMPARE(brain.learn(QStringLiteral("goats rule. ")), qint64(0));
  QCOMPARE(brain.learn(QStringLiteral("goats eat. ")), qint64(0));
  QCOMPARE(chain.wordCount(), 0);
  QCOMPARE(brain.waitingLines(), qsizetype(2));
  QVERIFY(brain.dirty());
  brain.release();
  QCOMPARE(chain.wordCount(), 0);
  brain.release();
  QVERIFY(!brain.held());
  QCOMPARE(brain.waitingLines(), qsizetype(0));
  // In the order they came, as if learned then.
  Chain direct;
  learnText(direct, u"goats rule. ");
  learnText(direct, u"goats eat. ");
  QCOMPARE(LinkDump(chain), LinkDump(direct));
  // A release too many is no hold taken away from a later job.
  brain.release();
  brain.hold();
  QVERIFY(brain.held());
}

void TestBrain::savedKeepsWaitingLinesDirty() {
  Chain chain;
  Pairs pairs;
  Brain brain(chain, pairs);
  QVERIFY(brain.learn(QStringLiteral("goats rule. ")) > 0);
  QVERIFY(brain.dirty());
  brain.hold();
  brain.learn(QStringLiteral("more words. "));
  // The save read the chain before the waiting line: that one is still
  // unsaved.
  brain.saved();
  QVERIFY(brain.dirty());
  brain.release();
  brain.saved();
  QVERIFY(!brain.dirty());
  brain.changed();
  QVERIFY(brain.dirty());
}

void TestBrain::forget_data() {
  QTest::addColumn<bool>("held");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("containing");
  QTest::addColumn<QString>("said");
  QTest::addColumn<bool>("dirty");
  QTest::newRow("a word") << false << "goats" << false << "Forgot 1 word and 2 links from the chain of #g." << true;
  QTest::newRow("words holding a text") << false << "oat" << true << "Forgot 3 words and 5 links from the chain of #g."
                                        << true;
  QTest::newRow("a word not there") << false << "cows" << false << "No word \"cows\" in the chain of #g." << false;
  QTest::newRow("no word holds it") << false << "xyz" << true << "No word holds \"xyz\" in the chain of #g." << false;
  QTest::newRow("refused while held")
      << true << "goats" << false
      << "Nothing was forgotten: the chain of #g is being saved or loaded; try again when it is through." << false;
}

void TestBrain::forget() {
  QFETCH(bool, held);
  QFETCH(QString, text);
  QFETCH(bool, containing);
  Chain chain;
  Pairs pairs;
  learnText(chain, u"goats rule. boats float. ", &pairs);
  Brain brain(chain, pairs);
  const QString before = LinkDump(chain);
  if (held) brain.hold();
  QTEST(brain.forget(text, containing, "the chain of #g"), "said");
  QTEST(brain.dirty(), "dirty");
  QCOMPARE(LinkDump(chain) == before, !brain.dirty());
  // The pairs stay in step with the links: one noted word a link, none for
  // a word that went.
  for (qint32 p = 1; p <= chain.wordCount(); ++p) {
    QCOMPARE(pairs.nextLists()[std::size_t(p) - 1].size(), chain.links(p).size());
    for (qint32 k = 0; k < chain.links(p).size(); ++k) QVERIFY(pairs.next(p, k) <= chain.wordCount());
  }
  QCOMPARE(qsizetype(pairs.nextLists().size()), qsizetype(chain.wordCount()));
}

QTEST_GUILESS_MAIN(TestBrain)
#include "tst_brain.moc"
