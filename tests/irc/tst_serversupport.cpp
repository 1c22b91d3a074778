/*
 * Feeds token lists to a ServerSupport and checks what its getters, reset, takesParam and fold
 * then answer. Qt Test runs each slot ending in _data first, then its partner once per row, and
 * every run builds its own ServerSupport, so nothing carries over between rows. The reading rows
 * compare one text made by Facts, while the folding rows compare pairs of names under a given
 * mapping.
 */
#include "irc/CaseMapping.h"
#include "irc/ServerSupport.h"

#include <QTest>

// One reading of a ServerSupport, as text, so that a table row names all of
// it at once.
static QString Facts(const ServerSupport& s) {
  // A mapping that is neither Ascii nor Rfc1459Strict is printed as rfc1459.
  const QString mapping = s.caseMapping() == CaseMapping::Ascii           ? QStringLiteral("ascii")
                          : s.caseMapping() == CaseMapping::Rfc1459Strict ? QStringLiteral("strict")
                                                                          : QStringLiteral("rfc1459");
  // Each arg call fills the lowest-numbered markers left: nickLen takes %1, the seven strings take
  // %2 to %8 in one pass, and the two limits take %9 and %10. A mark list such as ~&@%+ does no
  // harm, since a percent sign without a digit after it is no marker.
  return QStringLiteral("nicklen=%1 prefix=%2/%3 modes=%4,%5,%6 types=%7 map=%8 limit#=%9 limit&=%10")
      .arg(s.nickLen())
      .arg(s.prefixModes(), s.prefixMarks(), s.listModes(), s.alwaysParamModes(), s.setParamModes(), s.chanTypes(),
           mapping)
      .arg(s.chanLimit(QLatin1Char('#')))
      .arg(s.chanLimit(QLatin1Char('&')));
}

// Must match the format in Facts character for character; -1 stands for no channel limit and 0 for
// no nick length.
static const QString Defaults =
    QStringLiteral("nicklen=0 prefix=ov/@+ modes=beI,k,l types=#& map=rfc1459 limit#=-1 limit&=-1");

class TestServerSupport : public QObject {
  Q_OBJECT

 private slots:
  void read_data();
  void read();
  void resetForgetsWhatWasRead();
  void takesParam();
  void fold_data();
  void fold();
};

void TestServerSupport::read_data() {
  QTest::addColumn<QList<QStringList>>("lines");
  QTest::addColumn<QString>("facts");
  QTest::newRow("nothing said: the protocol's defaults") << QList<QStringList>{} << Defaults;
  // The fourth CHANMODES group, imnpst, has no place in the facts. One CHANLIMIT number covers
  // both kinds before the colon, so & reads 20 even though CHANTYPES names only #.
  QTest::newRow("every word in one line")
      << QList<QStringList>{{"zib", "NICKLEN=9", "PREFIX=(qaohv)~&@%+", "CHANMODES=beI,kL,lj,imnpst", "CHANTYPES=#",
                             "CASEMAPPING=ascii", "CHANLIMIT=#&:20", "are supported by this server"}}
      << "nicklen=9 prefix=qaohv/~&@%+ modes=beI,kL,lj types=# map=ascii limit#=20 limit&=20";
  // The second line doesn't mention CASEMAPPING, so strict has to survive it while NICKLEN goes
  // from 9 to 16.
  QTest::newRow("spread over two lines, the later one counts")
      << QList<QStringList>{{"zib", "NICKLEN=9", "CASEMAPPING=rfc1459-strict"}, {"zib", "NICKLEN=16"}}
      << "nicklen=16 prefix=ov/@+ modes=beI,k,l types=#& map=strict limit#=-1 limit&=-1";
  QTest::newRow("empty PREFIX: no member marks")
      << QList<QStringList>{{"zib", "PREFIX="}}
      << "nicklen=0 prefix=/ modes=beI,k,l types=#& map=rfc1459 limit#=-1 limit&=-1";
  // PREFIX has two modes but one mark, CHANMODES two groups instead of four, and CHANLIMIT no
  // colon; each must leave its default untouched.
  QTest::newRow("unreadable values passed over")
      << QList<QStringList>{{"zib", "NICKLEN=many", "PREFIX=(ov)@", "CHANMODES=b,k", "CHANLIMIT=20"}} << Defaults;
  QTest::newRow("zero NICKLEN forgets the limit")
      << QList<QStringList>{{"zib", "NICKLEN=9"}, {"zib", "NICKLEN=0"}} << Defaults;
  // Starting from ascii makes the fallback visible: ignoring the unknown name would leave
  // map=ascii.
  QTest::newRow("an unknown mapping is rfc1459")
      << QList<QStringList>{{"zib", "CASEMAPPING=ascii"}, {"zib", "CASEMAPPING=rfc7613"}} << Defaults;
  QTest::newRow("limits per kind, one without a number")
      << QList<QStringList>{{"zib", "CHANLIMIT=#:25,&:"}}
      << "nicklen=0 prefix=ov/@+ modes=beI,k,l types=#& map=rfc1459 limit#=25 limit&=-1";
}

void TestServerSupport::read() {
  QFETCH(QList<QStringList>, lines);
  QFETCH(QString, facts);
  ServerSupport s;
  for (const QStringList& line : lines) s.read(line);
  QCOMPARE(Facts(s), facts);
}

void TestServerSupport::resetForgetsWhatWasRead() {
  ServerSupport s;
  s.read({"zib", "NICKLEN=9", "PREFIX=(qo)~@", "CASEMAPPING=ascii", "CHANLIMIT=#:5", "CHANTYPES=!"});
  // Without this check, a read that took nothing in would let the reset test pass.
  QVERIFY(Facts(s) != Defaults);
  s.reset();
  QCOMPARE(Facts(s), Defaults);
}

void TestServerSupport::takesParam() {
  ServerSupport s;
  s.read({"zib", "PREFIX=(qov)~@+", "CHANMODES=b,k,l,imnt"});
  // q, o and v come from PREFIX, b from the first CHANMODES group and k from the second; these
  // take a parameter both when set and when unset.
  const QString both = QStringLiteral("qovbk");
  for (const QChar ch : both) {
    QVERIFY2(s.takesParam(ch, true) && s.takesParam(ch, false), qPrintable(QString(ch)));
  }
  QVERIFY(s.takesParam(QLatin1Char('l'), true));
  QVERIFY(!s.takesParam(QLatin1Char('l'), false));
  QVERIFY(!s.takesParam(QLatin1Char('m'), true));
  QVERIFY(!s.takesParam(QLatin1Char('I'), true));
}

void TestServerSupport::fold_data() {
  QTest::addColumn<QString>("mapping");
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<bool>("same");
  QTest::newRow("rfc1459: letters") << "rfc1459"
                                    << "ZiBbet"
                                    << "zibBET" << true;
  QTest::newRow("rfc1459: brackets are capitals") << "rfc1459"
                                                  << "[a]"
                                                  << "{a}" << true;
  QTest::newRow("rfc1459: backslash and bar") << "rfc1459"
                                              << "a\\b"
                                              << "a|b" << true;
  QTest::newRow("rfc1459: tilde and caret") << "rfc1459"
                                            << "~a"
                                            << "^a" << true;
  QTest::newRow("strict: brackets still capitals") << "rfc1459-strict"
                                                   << "#[a]"
                                                   << "#{A}" << true;
  QTest::newRow("strict: tilde is its own letter") << "rfc1459-strict"
                                                   << "~a"
                                                   << "^a" << false;
  QTest::newRow("ascii: brackets are not letters") << "ascii"
                                                   << "[a]"
                                                   << "{a}" << false;
  QTest::newRow("ascii: letters") << "ascii"
                                  << "#GOATS"
                                  << "#goats" << true;
  // Ä and ä differ only in case, yet must stay distinct.
  QTest::newRow("no mapping folds beyond ASCII") << "rfc1459"
                                                 << "Ärger"
                                                 << "ärger" << false;
}

void TestServerSupport::fold() {
  QFETCH(QString, mapping);
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(bool, same);
  ServerSupport s;
  s.read({"zib", "CASEMAPPING=" + mapping});
  // Only equality of the folded names is checked, so a row doesn't fix which form folding yields.
  QCOMPARE(s.fold(a) == s.fold(b), same);
  // The free function must agree with the member for the same mapping name.
  QCOMPARE(ircFold(a, caseMappingNamed(mapping)) == ircFold(b, caseMappingNamed(mapping)), same);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestServerSupport)
#include "tst_serversupport.moc"
