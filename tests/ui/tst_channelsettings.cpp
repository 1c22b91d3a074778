#include "WindowWorld.h"

#include "ai/Learn.h"
#include "ui/ChannelSettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <memory>

// The channel settings dialog on the real main window: it shows the table's
// values, writes edits through the table, shows refusals, follows changes
// made elsewhere, and previews a reply that Send says and Discard drops.
class TestChannelSettings : public QObject {
  Q_OBJECT

 private slots:
  void opensFromTheChannelMenu();
  void showsTheTableValues();
  void editsAreApplied_data();
  void editsAreApplied();
  void ignoreListAddAndRemove();
  void refusalsAreShown_data();
  void refusalsAreShown();
  void cancelChangesNothing();
  void followsChangesElsewhere();
  void preview_data();
  void preview();
  void previewMadeElsewhereIsNotOurs();
  void previewFailureIsSaid();
  void closesWhenItsSlotGoes();
};

namespace {

// Joined to #meadow (slot 1, which answers with "goats rule.") and #pasture
// (slot 2, "cheese melts."); #meadow is shown.
void TwoChannels(WindowWorld& w) {
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #meadow\r\n");
  w.Receive(":Zibbet!z@h JOIN #pasture\r\n");
  learnText(w.Table.slot(1)->chain, u"goats rule. ");
  learnText(w.Table.slot(2)->chain, u"cheese melts. ");
  w.Table.select(0);
  w.Tcp.Sends.clear();
}

template <class T>
T* Control(ChannelSettingsDialog* d, const QString& name) {
  T* c = d->findChild<T*>(name);
  if (!c) qFatal("no control %s", qPrintable(name));
  return c;
}

// What the control of a setting shows, in the table's words.
QString Shown(ChannelSettingsDialog* d, const QString& name) {
  QObject* c = d->findChild<QObject*>(name);
  if (auto* check = qobject_cast<QCheckBox*>(c)) return check->isChecked() ? "on" : "off";
  if (auto* spin = qobject_cast<QSpinBox*>(c)) return QString::number(spin->value());
  if (auto* combo = qobject_cast<QComboBox*>(c)) return combo->currentText();
  if (auto* list = qobject_cast<QListWidget*>(c)) {
    QStringList masks;
    for (int i = 0; i < list->count(); ++i) masks.append(list->item(i)->text());
    return masks.join(' ');
  }
  if (auto* line = qobject_cast<QLineEdit*>(c)) return line->text();
  qFatal("no control for %s", qPrintable(name));
  return QString();
}

// Changes a setting's control as the operator would; masks one at a time
// through the mask field.
void Put(ChannelSettingsDialog* d, const QString& name, const QString& value) {
  QObject* c = d->findChild<QObject*>(name);
  if (auto* check = qobject_cast<QCheckBox*>(c)) {
    if (check->isChecked() != (value == "on")) check->click();
  } else if (auto* spin = qobject_cast<QSpinBox*>(c)) {
    spin->setValue(value.toInt());
  } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
    const int at = combo->findText(value);
    if (at < 0) qFatal("no choice %s", qPrintable(value));
    combo->setCurrentIndex(at);
  } else if (qobject_cast<QListWidget*>(c)) {
    Control<QLineEdit>(d, "txtMask")->setText(value);
    QTest::mouseClick(Control<QPushButton>(d, "cmdAddMask"), Qt::LeftButton);
  } else {
    qFatal("no control for %s", qPrintable(name));
  }
}

void Press(ChannelSettingsDialog* d, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(Control<QDialogButtonBox>(d, "buttons")->button(which), Qt::LeftButton);
}

void Click(ChannelSettingsDialog* d, const char* name) {
  QTest::mouseClick(Control<QPushButton>(d, name), Qt::LeftButton);
}

QString Status(ChannelSettingsDialog* d) { return Control<QLabel>(d, "lblStatus")->text(); }

// Every setting of slot n as the table gives it.
QStringList AllOptions(const ChannelTable& t, int n) {
  QStringList out;
  for (const QString& name : ChannelTable::optionNames()) out.append(name + '=' + t.option(n, name));
  return out;
}

// The server pane's last line after typing a command.
QString Typed(WindowWorld& w, const QString& line) {
  w.Z.console().enter(line);
  return PaneLines(w.Find<QPlainTextEdit>("txtServer")).constLast();
}

}  // namespace

void TestChannelSettings::opensFromTheChannelMenu() {
  WindowWorld w;
  w.Show();
  TwoChannels(w);
  const QRect before = w.W.geometry();
  std::unique_ptr<QMenu> menu(w.W.channelMenu(1));
  QAction* open = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Channel &settings...")) open = a;
  QVERIFY(open);
  open->trigger();
  auto* d = w.W.findChild<ChannelSettingsDialog*>();
  QVERIFY(d);
  QVERIFY(d->isVisible());
  QCOMPARE(d->slot(), 2);
  QCOMPARE(d->windowTitle(), QStringLiteral("Channel settings: #pasture"));
  // Asked again it is raised, not doubled; another row gets its own.
  QCOMPARE(w.W.openChannelSettings(2), d);
  QVERIFY(w.W.openChannelSettings(1) != d);
  QVERIFY(!w.W.openChannelSettings(7));
  QCOMPARE(w.W.geometry(), before);
  // Every control says what it does.
  for (const QString& name : ChannelTable::optionNames())
    QVERIFY2(!d->findChild<QWidget*>(name)->toolTip().isEmpty(), qPrintable(name));
}

void TestChannelSettings::showsTheTableValues() {
  WindowWorld w;
  TwoChannels(w);
  QVERIFY(w.Table.setOption(1, "participate", "on"));
  QVERIFY(w.Table.setOption(1, "percent", "35"));
  QVERIFY(w.Table.setOption(1, "named", "on"));
  QVERIFY(w.Table.setOption(1, "cooldown", "0"));
  QVERIFY(w.Table.setOption(1, "filter-ctcp", "off"));
  QVERIFY(w.Table.setOption(1, "ai", "#pasture"));
  QVERIFY(w.Table.setOption(1, "ignore", "+bob"));
  QVERIFY(w.Table.setOption(1, "ignore", "+*!*@spam.example"));
  ChannelSettingsDialog* d = w.W.openChannelSettings(1);
  for (const QString& name : ChannelTable::optionNames()) QCOMPARE(Shown(d, name), w.Table.option(1, name));
  QCOMPARE(Control<QComboBox>(d, "ai")->count(), 2);
  QCOMPARE(Control<QSpinBox>(d, "cooldown")->text(), QStringLiteral("off"));
  QCOMPARE(Control<QListWidget>(d, "ignore")->count(), 2);
}

void TestChannelSettings::editsAreApplied_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("ok");  // OK rather than Apply

  QTest::newRow("listen") << "listen"
                          << "off" << false;
  QTest::newRow("participate") << "participate"
                               << "on" << true;
  QTest::newRow("percent") << "percent"
                           << "40" << false;
  QTest::newRow("named") << "named"
                         << "on" << true;
  QTest::newRow("named-percent") << "named-percent"
                                 << "25" << false;
  QTest::newRow("ontopic") << "ontopic"
                           << "on" << false;
  QTest::newRow("filter-urls") << "filter-urls"
                               << "off" << true;
  QTest::newRow("filter-commands") << "filter-commands"
                                   << "off" << false;
  QTest::newRow("filter-ctcp") << "filter-ctcp"
                               << "off" << false;
  QTest::newRow("cooldown off") << "cooldown"
                                << "0" << true;
  QTest::newRow("cooldown at its top") << "cooldown"
                                       << "3600" << false;
  QTest::newRow("per-sender") << "per-sender"
                              << "2" << false;
  QTest::newRow("ai") << "ai"
                      << "#pasture" << true;
  QTest::newRow("ignore") << "ignore"
                          << "bob" << false;
}

void TestChannelSettings::editsAreApplied() {
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(bool, ok);
  WindowWorld w;
  TwoChannels(w);
  QPointer<ChannelSettingsDialog> d = w.W.openChannelSettings(1);
  const QStringList before = AllOptions(w.Table, 1);
  QSignalSpy changed(&w.Table, &ChannelTable::optionChanged);
  Put(d, name, value);
  // Nothing is written before the operator says so.
  QCOMPARE(AllOptions(w.Table, 1), before);
  Press(d, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Apply);
  const QString expected = name == "ignore" ? normalizeMask(value) : value;
  QCOMPARE(w.Table.option(1, name), expected);
  // One setting was written, through the table, and the others kept theirs.
  QCOMPARE(changed.size(), 1);
  QCOMPARE(changed[0][0].toInt(), 1);
  QCOMPARE(changed[0][1].toString(), name);
  const QStringList after = AllOptions(w.Table, 1);
  for (int i = 0; i < after.size(); ++i)
    if (!after[i].startsWith(name + '=')) QCOMPARE(after[i], before[i]);
  QCOMPARE(Typed(w, "/set " + name), "#meadow " + name + ' ' + expected);
  if (ok) {
    QTRY_VERIFY(!d);
  } else {
    QVERIFY(d->isVisible());
    QVERIFY(Status(d).isEmpty());
    QCOMPARE(Shown(d, name), expected);
  }
  // The shown channel's panel follows its boxes.
  if (name == "listen") QVERIFY(!w.Find<QCheckBox>("chkListen")->isChecked());
  if (name == "participate") QVERIFY(w.Find<QCheckBox>("chkPart")->isChecked());
}

void TestChannelSettings::ignoreListAddAndRemove() {
  WindowWorld w;
  TwoChannels(w);
  QVERIFY(w.Table.setOption(1, "ignore", "+old!*@*"));
  ChannelSettingsDialog* d = w.W.openChannelSettings(1);
  auto* list = Control<QListWidget>(d, "ignore");
  Put(d, "ignore", "bob");
  Put(d, "ignore", "*!*@spam.example");
  // The same mask twice, in another letter case and bare, is listed once.
  Put(d, "ignore", "BOB!*@*");
  QCOMPARE(list->count(), 3);
  list->item(0)->setSelected(true);
  Click(d, "cmdRemoveMask");
  QCOMPARE(Shown(d, "ignore"), QStringLiteral("bob *!*@spam.example"));
  QCOMPARE(w.Table.option(1, "ignore"), QStringLiteral("old!*@*"));
  // A mask the command line adds meanwhile is not taken off by Apply.
  w.Z.console().enter("/set ignore +carol");
  Press(d, QDialogButtonBox::Apply);
  QCOMPARE(w.Table.option(1, "ignore"), QStringLiteral("carol!*@* bob!*@* *!*@spam.example"));
  QCOMPARE(Shown(d, "ignore"), w.Table.option(1, "ignore"));
  // Removing everything empties it.
  list->selectAll();
  Click(d, "cmdRemoveMask");
  Press(d, QDialogButtonBox::Apply);
  QCOMPARE(w.Table.option(1, "ignore"), QString(""));
  QCOMPARE(Typed(w, "/set ignore"), QStringLiteral("#meadow ignore (none)"));
  // An empty field adds nothing.
  Click(d, "cmdAddMask");
  QCOMPARE(list->count(), 0);
  // Return in the field adds the mask and leaves the dialog open with
  // nothing written.
  QPointer<ChannelSettingsDialog> open = d;
  QTest::keyClicks(Control<QLineEdit>(d, "txtMask"), "eve");
  QTest::keyClick(Control<QLineEdit>(d, "txtMask"), Qt::Key_Return);
  QVERIFY(open && d->isVisible());
  QCOMPARE(Shown(d, "ignore"), QStringLiteral("eve"));
  QCOMPARE(w.Table.option(1, "ignore"), QString(""));
}

void TestChannelSettings::refusalsAreShown_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("why");

  // #pasture is left first; its entry stays listed until its number is
  // given out again, but no chain answers under it.
  QTest::newRow("ai of a channel we left") << "ai"
                                           << "#pasture"
                                           << "ai: no channel or chain is called #pasture";
  QTest::newRow("mask with a blank") << "ignore"
                                     << "bad mask"
                                     << "ignore: \"bad mask\" (takes +MASK or -MASK, a mask without blanks)";
}

void TestChannelSettings::refusalsAreShown() {
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(QString, why);
  WindowWorld w;
  TwoChannels(w);
  w.Receive(":Zibbet!z@h PART #pasture\r\n");
  QPointer<ChannelSettingsDialog> d = w.W.openChannelSettings(1);
  const QStringList before = AllOptions(w.Table, 1);
  Put(d, name, value);
  // A change that goes through beside the refused one is still made.
  Put(d, "per-sender", "9");
  Press(d, QDialogButtonBox::Apply);
  QCOMPARE(Status(d), "Not set: " + why);
  QCOMPARE(w.Table.option(1, "per-sender"), QStringLiteral("9"));
  const QStringList after = AllOptions(w.Table, 1);
  QStringList others = after;
  others.replaceInStrings("per-sender=9", "per-sender=6");
  QCOMPARE(others, before);
  // The refused value stays in its control to be mended; OK refuses to close
  // on it.
  QVERIFY(Shown(d, name).contains(value));
  Press(d, QDialogButtonBox::Ok);
  QVERIFY(d && d->isVisible());
  QCOMPARE(Status(d), "Not set: " + why);
  // Cancel leaves it.
  Press(d, QDialogButtonBox::Cancel);
  QTRY_VERIFY(!d);
  QCOMPARE(AllOptions(w.Table, 1), after);
}

void TestChannelSettings::cancelChangesNothing() {
  WindowWorld w;
  TwoChannels(w);
  QPointer<ChannelSettingsDialog> d = w.W.openChannelSettings(1);
  const QStringList before = AllOptions(w.Table, 1);
  QSignalSpy changed(&w.Table, &ChannelTable::optionChanged);
  QSignalSpy panel(&w.Table, &ChannelTable::optionsChanged);
  const QStringList edits = {"listen=off",      "participate=on", "percent=5",       "named=on",
                             "named-percent=7", "ontopic=on",     "filter-urls=off", "filter-commands=off",
                             "filter-ctcp=off", "cooldown=99",    "per-sender=1",    "ai=#pasture",
                             "ignore=bob"};
  for (const QString& e : edits) Put(d, e.section('=', 0, 0), e.section('=', 1));
  Press(d, QDialogButtonBox::Cancel);
  QTRY_VERIFY(!d);
  QCOMPARE(AllOptions(w.Table, 1), before);
  QCOMPARE(changed.size(), 0);
  QCOMPARE(panel.size(), 0);
  // Opened again it shows the table, not the dropped edits.
  d = w.W.openChannelSettings(1);
  for (const QString& name : ChannelTable::optionNames()) QCOMPARE(Shown(d, name), w.Table.option(1, name));
}

void TestChannelSettings::followsChangesElsewhere() {
  WindowWorld w;
  w.Show();
  TwoChannels(w);
  ChannelSettingsDialog* d = w.W.openChannelSettings(1);
  // The command line and the main panel change what it shows.
  w.Z.console().enter("/set cooldown 30");
  QCOMPARE(Shown(d, "cooldown"), QStringLiteral("30"));
  w.Z.console().enter("/set #meadow ignore +bob");
  QCOMPARE(Shown(d, "ignore"), QStringLiteral("bob!*@*"));
  QTest::mouseClick(w.Find<QCheckBox>("chkPart"), Qt::LeftButton);
  QCOMPARE(Shown(d, "participate"), QStringLiteral("on"));
  w.Find<QLineEdit>("txtChange")->setText("12");
  w.Click("cmdChange");
  QCOMPARE(Shown(d, "percent"), QStringLiteral("12"));
  QTest::keyClick(w.Find<QComboBox>("cmbAI"), Qt::Key_Down);
  QCOMPARE(Shown(d, "ai"), QStringLiteral("#pasture"));
  // Another channel's changes are not this one's.
  w.Z.console().enter("/set #pasture cooldown 40");
  QCOMPARE(Shown(d, "cooldown"), QStringLiteral("30"));
  // What the operator is editing here is not overwritten, and is what Apply
  // writes.
  Put(d, "named-percent", "10");
  w.Z.console().enter("/set named-percent 50");
  QCOMPARE(Shown(d, "named-percent"), QStringLiteral("10"));
  Press(d, QDialogButtonBox::Apply);
  QCOMPARE(w.Table.option(1, "named-percent"), QStringLiteral("10"));
  // Only the edited setting was written: the panel's changes stand.
  QCOMPARE(w.Table.option(1, "percent"), QStringLiteral("12"));
  QCOMPARE(w.Table.option(1, "cooldown"), QStringLiteral("30"));
  // A channel joined meanwhile is there to choose.
  w.Receive(":Zibbet!z@h JOIN #barn\r\n");
  QCOMPARE(Control<QComboBox>(d, "ai")->count(), 3);
  QCOMPARE(Shown(d, "ai"), QStringLiteral("#pasture"));
}

void TestChannelSettings::preview_data() {
  QTest::addColumn<QString>("ai");
  QTest::addColumn<QString>("start");
  QTest::addColumn<bool>("send");
  QTest::addColumn<QString>("text");

  QTest::newRow("own chain, sent") << "#meadow"
                                   << "goats" << true << "Goats rule.";
  QTest::newRow("own chain, random start, discarded") << "#meadow"
                                                      << "" << false << "goats rule.";
  QTest::newRow("the chain chosen as AI, sent") << "#pasture"
                                                << "cheese" << true << "Cheese melts.";
}

void TestChannelSettings::preview() {
  QFETCH(QString, ai);
  QFETCH(QString, start);
  QFETCH(bool, send);
  QFETCH(QString, text);
  WindowWorld w;
  TwoChannels(w);
  QVERIFY(w.Table.setOption(1, "ai", ai));
  ChannelSettingsDialog* d = w.W.openChannelSettings(1);
  auto* shown = Control<QPlainTextEdit>(d, "txtPreview");
  QVERIFY(!Control<QPushButton>(d, "cmdSend")->isEnabled());
  QVERIFY(!Control<QPushButton>(d, "cmdDiscard")->isEnabled());
  // Return in the word field asks, as the button does, and closes nothing.
  QTest::keyClicks(Control<QLineEdit>(d, "txtStartWord"), start);
  if (start.isEmpty())
    Click(d, "cmdPreview");
  else
    QTest::keyClick(Control<QLineEdit>(d, "txtStartWord"), Qt::Key_Return);
  QVERIFY(d->isVisible());
  // A random start may begin anywhere in the chain's one sentence.
  if (start.isEmpty())
    QVERIFY2(shown->toPlainText().contains(text, Qt::CaseInsensitive), qPrintable(shown->toPlainText()));
  else
    QCOMPARE(shown->toPlainText(), text);
  const QString said = shown->toPlainText();
  QVERIFY(Control<QPushButton>(d, "cmdSend")->isEnabled());
  // Asking goes out nowhere.
  QVERIFY(w.Tcp.Sends.isEmpty());
  Click(d, send ? "cmdSend" : "cmdDiscard");
  if (send) {
    QCOMPARE(w.Sent(), QStringList{"PRIVMSG #meadow :" + said + "\r\n"});
    QCOMPARE(w.Table.slot(1)->log.allLines().constLast(), "<Zibbet> " + said);
  } else {
    QVERIFY(w.Tcp.Sends.isEmpty());
  }
  QVERIFY(w.Z.bot().preview().isEmpty());
  QVERIFY(shown->toPlainText().isEmpty());
  QVERIFY(!Control<QPushButton>(d, "cmdSend")->isEnabled());
  // Nothing more goes out on a second press or on closing.
  Click(d, "cmdSend");
  Press(d, QDialogButtonBox::Ok);
  QCOMPARE(w.Tcp.Sends.size(), send ? 1 : 0);
}

void TestChannelSettings::previewMadeElsewhereIsNotOurs() {
  WindowWorld w;
  TwoChannels(w);
  QPointer<ChannelSettingsDialog> d = w.W.openChannelSettings(1);
  Control<QLineEdit>(d, "txtStartWord")->setText("goats");
  Click(d, "cmdPreview");
  QCOMPARE(Control<QPlainTextEdit>(d, "txtPreview")->toPlainText(), QStringLiteral("Goats rule."));
  // The command line's preview replaces the bot's one: the dialog has none to
  // send now, and leaves that one alone.
  w.Z.console().enter("/preview #pasture cheese");
  QCOMPARE(w.Z.bot().preview(), QStringLiteral("Cheese melts."));
  QVERIFY(Control<QPlainTextEdit>(d, "txtPreview")->toPlainText().isEmpty());
  QVERIFY(!Control<QPushButton>(d, "cmdSend")->isEnabled());
  d->close();
  QTRY_VERIFY(!d);
  QCOMPARE(w.Z.bot().preview(), QStringLiteral("Cheese melts."));
  // The dialog's own preview, never sent, is dropped with it.
  d = w.W.openChannelSettings(1);
  Control<QLineEdit>(d, "txtStartWord")->setText("goats");
  Click(d, "cmdPreview");
  QCOMPARE(w.Z.bot().preview(), QStringLiteral("Goats rule."));
  Press(d, QDialogButtonBox::Cancel);
  QTRY_VERIFY(!d);
  QVERIFY(w.Z.bot().preview().isEmpty());
  QVERIFY(w.Tcp.Sends.isEmpty());
}

void TestChannelSettings::previewFailureIsSaid() {
  WindowWorld w;
  TwoChannels(w);
  w.Receive(":Zibbet!z@h JOIN #barn\r\n");
  ChannelSettingsDialog* d = w.W.openChannelSettings(1);
  Control<QLineEdit>(d, "txtStartWord")->setText("hay");
  Click(d, "cmdPreview");
  QCOMPARE(Status(d), QStringLiteral("The chain gives no reply from \"hay\"."));
  QVERIFY(!Control<QPushButton>(d, "cmdSend")->isEnabled());
  ChannelSettingsDialog* barn = w.W.openChannelSettings(3);
  Click(barn, "cmdPreview");
  QCOMPARE(Status(barn), QStringLiteral("The chain that answers here holds no words yet."));
  // A preview made before we left the channel is not said there.
  Control<QLineEdit>(d, "txtStartWord")->clear();
  Click(d, "cmdPreview");
  w.Receive(":Zibbet!z@h PART #meadow\r\n");
  w.Tcp.Sends.clear();
  Click(d, "cmdSend");
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(Status(d), QStringLiteral("Not sent: Zibbet is no longer in this channel."));
  // A loaded chain answers previews but is no channel to send them to, even
  // under the name of one we are in.
  const int file = w.Table.createSlot("#pasture (file)");
  w.Table.slot(file)->name = "#pasture";
  learnText(w.Table.slot(file)->chain, u"hay bales. ");
  w.Table.slot(file)->aiSource = w.Table.entryOf(file);
  ChannelSettingsDialog* loaded = w.W.openChannelSettings(file);
  QCOMPARE(loaded->windowTitle(), QStringLiteral("Channel settings: #pasture (file)"));
  Control<QLineEdit>(loaded, "txtStartWord")->setText("hay");
  Click(loaded, "cmdPreview");
  QCOMPARE(Control<QPlainTextEdit>(loaded, "txtPreview")->toPlainText(), QStringLiteral("Hay bales."));
  Click(loaded, "cmdSend");
  QVERIFY(w.Tcp.Sends.isEmpty());
  QCOMPARE(Status(loaded), QStringLiteral("Not sent: a loaded chain is no channel to say it in."));
}

void TestChannelSettings::closesWhenItsSlotGoes() {
  WindowWorld w;
  TwoChannels(w);
  QPointer<ChannelSettingsDialog> meadow = w.W.openChannelSettings(1);
  QPointer<ChannelSettingsDialog> pasture = w.W.openChannelSettings(2);
  // Leaving keeps the slot (and the dialog) until its number goes to
  // another channel.
  w.Receive(":Zibbet!z@h PART #pasture\r\n");
  QVERIFY(pasture);
  w.Receive(":Zibbet!z@h JOIN #barn\r\n");
  QTRY_VERIFY(!pasture);
  QVERIFY(meadow);
  // A closed connection takes every slot.
  w.Tcp.RaiseClosed();
  QTRY_VERIFY(!meadow);
}

QTEST_MAIN(TestChannelSettings)
#include "tst_channelsettings.moc"
