#include "WindowWorld.h"
#include "app/ChannelList.h"
#include "ui/ChainWindow.h"
#include "ui/ChannelSettingsDialog.h"
#include "ui/ConnectDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <list>

// The main window on a program of two networks: the channel list groups
// each network's channels under its own entry, and what the operator
// chooses there is what the panel, the server pane, Connect and Disconnect
// act on.
class TestNetworkWindow : public QObject {
  Q_OBJECT

 private slots:
  void channelsAreGroupedUnderTheirNetwork();
  void titleAndTopicFollowTheCurrentNetwork();
  void networkEntryShowsItsOwnServerPane();
  void disconnectEndsTheChosenNetworkOnly();
  void connectDialogEditsTheChosenNetworkOrMakesOne();
  void chainOfTheOtherNetworkAnswers();
  void channelSettingsChooseAnyNetworksChain();
  void selectionFollowsTheCurrentChannel_data();
  void selectionFollowsTheCurrentChannel();
  void leftChannelIsDrawnSo_data();
  void leftChannelIsDrawnSo();
  void removedNetworkTakesItsWindows();
  void reconnectKeepsTheChosenChannel();
};

namespace {

QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
  return out;
}

QStringList Items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out.append(box->itemText(i));
  return out;
}

void PressRow(QListWidget* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

QStringList Texts(const QList<QByteArray>& sends) {
  QStringList out;
  for (const QByteArray& s : sends) out.append(QString::fromUtf8(s));
  return out;
}

// The window's world with a second network, Two, from the settings, on a
// connection of its own; both connected, the first in #a and #b, Two in
// #chat.
struct TwoNetworkWindow {
  TwoNetworkWindow() {
    W.Store.Values["networks/names"] = QStringList{"Two"};
    W.Store.Values["network/two/server/host"] = "irc.two.test";
    W.Store.Values["network/two/server/port"] = "7000";
    W.Store.Values["network/two/server/nick"] = "Kid";
    W.Z.setConnectionMaker([this](const QString&) -> Connection& { return More.emplace_back(); });
    W.Show();
    if (!W.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}))
      W.Tcp.RaiseConnected();
    W.Receive(":srv 001 Zibbet :Welcome\r\n:Zibbet!z@h JOIN #a\r\n:Zibbet!z@h JOIN #b\r\n");
    if (!W.Z.connectNetwork("Two")) TwoTcp().RaiseConnected();
    ReceiveTwo(":two 001 Kid :Welcome\r\n:Kid!k@h JOIN #chat\r\n:two 353 Kid = #chat :Kid bob\r\n");
    W.Tcp.Sends.clear();
    TwoTcp().Sends.clear();
  }
  NetworkParts& First() { return *W.Z.findNetwork("irc.test"); }
  NetworkParts& Two() { return *W.Z.findNetwork("two"); }
  FakeConnection& TwoTcp() { return More.front(); }
  void ReceiveTwo(const QByteArray& data) {
    TwoTcp().RaiseData(data);
    DrainAll(Two().network.session());
  }
  QListWidget* List() { return W.Find<QListWidget>("lstChannels"); }
  int RowOf(NetworkParts& parts, int slot) { return W.W.channelList().rowOf(&parts, slot); }
  void Type(const QString& line) {
    auto* cmd = W.Find<QLineEdit>("txtCmd");
    cmd->setText(line);
    QTest::keyClick(cmd, Qt::Key_Return);
  }

  // Outlives the program, which sends through them to the end.
  std::list<FakeConnection> More;
  WindowWorld W;
};

}  // namespace

void TestNetworkWindow::titleAndTopicFollowTheCurrentNetwork() {
  TwoNetworkWindow n;
  n.Type("/channel #a");
  n.W.Receive(":srv 332 Zibbet #a :first topic\r\n");
  n.ReceiveTwo(":two 332 Kid #chat :second topic\r\n");
  auto* topic = n.W.Find<QLabel>("lblTopic");
  QCOMPARE(topic->toolTip(), QStringLiteral("#a: first topic"));
  QCOMPARE(n.W.W.windowTitle(), QStringLiteral("#a - irc.test (Zibbet)"));
  n.Type("/network Two");
  n.Type("/channel #chat");
  QCOMPARE(topic->toolTip(), QStringLiteral("#chat: second topic"));
  QCOMPARE(n.W.W.windowTitle(), QStringLiteral("#chat - irc.two.test (Kid)"));
  // The other network's changes wait until it is current again.
  n.W.Receive(":srv 332 Zibbet #a :changed meanwhile\r\n");
  QCOMPARE(topic->toolTip(), QStringLiteral("#chat: second topic"));
  n.ReceiveTwo(":Kid!k@h NICK Kiddo\r\n");
  QCOMPARE(n.W.W.windowTitle(), QStringLiteral("#chat - irc.two.test (Kiddo)"));
}

void TestNetworkWindow::channelsAreGroupedUnderTheirNetwork() {
  TwoNetworkWindow n;
  QListWidget* list = n.List();
  QCOMPARE(Items(list), (QStringList{"irc.test", "#a", "#b", "Two", "#chat"}));
  const QList<int> depths{0, 1, 1, 0, 1};
  for (int row = 0; row < list->count(); ++row) {
    QCOMPARE(list->item(row)->data(ChannelList::DepthRole).toInt(), depths[row]);
    const bool own = depths[row] == 0;
    QCOMPARE(list->item(row)->font().bold(), own);
    QCOMPARE(n.W.W.channelList().entry(row)->kind, own ? ChannelList::Kind::Network : ChannelList::Kind::Channel);
  }
  // Every network's chains may answer; each is named with its network.
  QCOMPARE(Items(n.W.Find<QComboBox>("cmbAI")), (QStringList{"irc.test/#a", "irc.test/#b", "Two/#chat"}));

  // A network added later gets its entry at once, and loses it with the
  // network.
  n.Type("/server add Three irc.three.test");
  QCOMPARE(Items(list).mid(5), QStringList{"Three"});
  n.Type("/server remove Three");
  QCOMPARE(Items(list), (QStringList{"irc.test", "#a", "#b", "Two", "#chat"}));
}

void TestNetworkWindow::networkEntryShowsItsOwnServerPane() {
  TwoNetworkWindow n;
  n.W.Z.serverPane().add(QStringLiteral("said on the first"));
  n.Two().pane.add(QStringLiteral("said on Two"));
  auto* pane = n.W.Find<QPlainTextEdit>("txtServer");
  QVERIFY(PaneLines(pane).contains("said on the first"));
  QVERIFY(!PaneLines(pane).contains("said on Two"));

  PressRow(n.List(), n.RowOf(n.Two(), 0));
  QCOMPARE(&n.W.Z.currentNetwork(), &n.Two());
  QVERIFY(PaneLines(pane).contains("said on Two"));
  QVERIFY(!PaneLines(pane).contains("said on the first"));
  // The network's own entry stays chosen; its channel is the panel's.
  QCOMPARE(n.List()->currentRow(), n.RowOf(n.Two(), 0));
  QCOMPARE(Items(n.W.Find<QListWidget>("lstAllPeople")), (QStringList{"Kid", "bob"}));
  // Lines of the other network meanwhile wait in its own pane.
  n.W.Z.serverPane().add(QStringLiteral("more on the first"));
  QVERIFY(!PaneLines(pane).contains("more on the first"));
  // Typed commands answer in the pane of the network they go to.
  n.Type("/server list");
  QVERIFY(PaneLines(pane).contains("* Two: irc.two.test/7000 as Kid, connected"));

  PressRow(n.List(), n.RowOf(n.First(), 1));
  QCOMPARE(&n.W.Z.currentNetwork(), &n.First());
  QCOMPARE(n.W.Table.currentSlot(), 1);
  const QStringList lines = PaneLines(pane);
  QVERIFY(lines.contains("said on the first"));
  QVERIFY(lines.contains("more on the first"));
  QVERIFY(!lines.contains("said on Two"));
}

void TestNetworkWindow::disconnectEndsTheChosenNetworkOnly() {
  TwoNetworkWindow n;
  PressRow(n.List(), n.RowOf(n.Two(), 1));
  n.W.Click("cmdDiscon");
  QVERIFY(Texts(n.TwoTcp().Sends).filter("QUIT").size() == 1);
  QVERIFY(Texts(n.W.Tcp.Sends).filter("QUIT").isEmpty());

  PressRow(n.List(), n.RowOf(n.First(), 0));
  n.W.Click("cmdDiscon");
  QCOMPARE(Texts(n.W.Tcp.Sends).filter("QUIT").size(), 1);
}

void TestNetworkWindow::connectDialogEditsTheChosenNetworkOrMakesOne() {
  TwoNetworkWindow n;
  // Two is closed by its server: its dialog may connect it again.
  n.TwoTcp().RaiseClosed();
  PressRow(n.List(), n.RowOf(n.Two(), 0));
  n.W.Click("cmdConnect");
  ConnectDialog* d = n.W.W.connectDialog();
  QVERIFY(d);
  auto* network = d->findChild<QComboBox*>("cmbNetwork");
  QVERIFY(network);
  QCOMPARE(network->currentText(), QStringLiteral("Two"));
  QCOMPARE(d->findChild<QComboBox*>("cmbServer")->currentText(), QStringLiteral("irc.two.test"));
  QCOMPARE(d->findChild<QLineEdit*>("txtPort")->text(), QStringLiteral("7000"));
  QCOMPARE(d->findChild<QLineEdit*>("txtNick")->text(), QStringLiteral("Kid"));
  d->findChild<QLineEdit*>("txtNick")->setText("Kiddo");
  const qsizetype firstConnects = n.W.Tcp.Connects.size();
  QTest::mouseClick(d->findChild<QPushButton*>("cmdConnect"), Qt::LeftButton);
  QCOMPARE(n.TwoTcp().Connects.size(), 2);
  QCOMPARE(n.W.Tcp.Connects.size(), firstConnects);
  QCOMPARE(n.Two().settings->server().nick, QStringLiteral("Kiddo"));
  QCOMPARE(n.W.Z.settings().server().nick, QStringLiteral("Zibbet"));

  // A name no network has makes one with the fields, and connects it.
  QTRY_VERIFY(!n.W.W.connectDialog());
  n.W.Click("cmdConnect");
  d = n.W.W.connectDialog();
  d->findChild<QComboBox*>("cmbNetwork")->setCurrentText("Three");
  d->findChild<QComboBox*>("cmbServer")->setCurrentText("irc.three.test");
  QTest::mouseClick(d->findChild<QPushButton*>("cmdConnect"), Qt::LeftButton);
  NetworkParts* three = n.W.Z.findNetwork("Three");
  QVERIFY(three);
  QCOMPARE(three->settings->server().host, QStringLiteral("irc.three.test"));
  QCOMPARE(n.More.size(), size_t(2));
  QCOMPARE(n.More.back().Connects.size(), 1);
  QCOMPARE(Items(n.List()).mid(5), QStringList{"Three"});
  QCOMPARE(&n.W.Z.currentNetwork(), three);
}

void TestNetworkWindow::chainOfTheOtherNetworkAnswers() {
  TwoNetworkWindow n;
  n.ReceiveTwo(":bob!b@h PRIVMSG #chat :meadows glow golden tonight\r\n");
  PressRow(n.List(), n.RowOf(n.First(), 1));
  QTest::mouseClick(n.W.Find<QCheckBox>("chkListen"), Qt::LeftButton);
  QTest::mouseClick(n.W.Find<QCheckBox>("chkPart"), Qt::LeftButton);
  // #a's own chain learns nothing and knows nothing: no answer.
  n.W.Receive(":ann!a@h PRIVMSG #a :hello\r\n");
  QVERIFY(Texts(n.W.Tcp.Sends).filter("PRIVMSG #a").isEmpty());

  auto* ai = n.W.Find<QComboBox>("cmbAI");
  const int other = ai->findText("Two/#chat");
  QVERIFY(other >= 0);
  ai->setCurrentIndex(other);
  emit ai->activated(other);
  QCOMPARE(n.W.Table.slot(1)->aiNetwork, QStringLiteral("Two"));
  // Remembered by names, not by slots.
  QCOMPARE(n.W.Z.settings().channelOption("#a", "ai"), QStringLiteral("#chat"));
  QCOMPARE(n.W.Z.settings().channelOption("#a", "ainetwork"), QStringLiteral("Two"));

  n.W.Receive(":ann!a@h PRIVMSG #a :hello\r\n");
  const QStringList replies = Texts(n.W.Tcp.Sends).filter("PRIVMSG #a :");
  QCOMPARE(replies.size(), 1);
  QVERIFY2(replies.first().contains("meadows") || replies.first().contains("golden") ||
               replies.first().contains("glow") || replies.first().contains("tonight"),
           qPrintable(replies.first()));
  QVERIFY(n.TwoTcp().Sends.isEmpty());
  // The panel shows the choice when the channel is shown again.
  PressRow(n.List(), n.RowOf(n.First(), 2));
  PressRow(n.List(), n.RowOf(n.First(), 1));
  QCOMPARE(ai->currentText(), QStringLiteral("Two/#chat"));
}

// The channel settings dialog's AI list is the window's: every network's
// channels, a choice of another network written and remembered as the
// window's is, and the preview walks that chain.
void TestNetworkWindow::channelSettingsChooseAnyNetworksChain() {
  TwoNetworkWindow n;
  n.ReceiveTwo(":bob!b@h PRIVMSG #chat :meadows glow golden tonight\r\n");
  PressRow(n.List(), n.RowOf(n.First(), 2));
  QPointer<ChannelSettingsDialog> d = n.W.W.openChannelSettings(n.First(), 1);
  auto* ai = d->findChild<QComboBox*>("ai");
  QCOMPARE(Items(ai), (QStringList{"irc.test/#a", "irc.test/#b", "Two/#chat"}));
  QCOMPARE(ai->currentText(), QStringLiteral("irc.test/#a"));
  ai->setCurrentIndex(ai->findText("Two/#chat"));
  QVERIFY(d->apply());
  QCOMPARE(n.W.Table.slot(1)->aiNetwork, QStringLiteral("Two"));
  QCOMPARE(n.W.Z.settings().channelOption("#a", "ai"), QStringLiteral("#chat"));
  QCOMPARE(n.W.Z.settings().channelOption("#a", "ainetwork"), QStringLiteral("Two"));
  QCOMPARE(ai->currentText(), QStringLiteral("Two/#chat"));
  d->findChild<QLineEdit*>("txtStartWord")->setText("meadows");
  QTest::mouseClick(d->findChild<QPushButton*>("cmdPreview"), Qt::LeftButton);
  QVERIFY2(d->findChild<QPlainTextEdit*>("txtPreview")->toPlainText().contains("eadows glow"),
           qPrintable(d->findChild<QLabel*>("lblStatus")->text()));
  // Back to a channel of its own network, and a choice made elsewhere shown.
  ai->setCurrentIndex(ai->findText("irc.test/#b"));
  QVERIFY(d->apply());
  QVERIFY(n.W.Table.slot(1)->aiNetwork.isEmpty());
  QCOMPARE(n.W.Table.option(1, "ai"), QStringLiteral("#b"));
  QCOMPARE(n.W.Z.settings().channelOption("#a", "ainetwork"), QString());
  n.W.Z.console().enter("/set #a ai Two/#chat", n.W.Z.commandContext());
  QCOMPARE(ai->currentText(), QStringLiteral("Two/#chat"));
  d->close();
}

void TestNetworkWindow::selectionFollowsTheCurrentChannel_data() {
  QTest::addColumn<bool>("pickOwnEntry");
  QTest::addColumn<QString>("network");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QByteArray>("received");
  QTest::addColumn<QString>("selected");
  QTest::newRow("our JOIN on the first") << true << "irc.test"
                                         << "" << QByteArray(":Zibbet!z@h JOIN #c\r\n") << "#c";
  QTest::newRow("our JOIN on Two") << true << "Two"
                                   << "" << QByteArray(":Kid!k@h JOIN #more\r\n") << "#more";
  QTest::newRow("/channel") << true << "irc.test"
                            << "/channel #a" << QByteArray() << "#a";
  QTest::newRow("/network") << true << "irc.test"
                            << "/network Two" << QByteArray() << "#chat";
  // #b is current since our JOIN of it, and stays so when we are kicked.
  QTest::newRow("kicked from the current channel") << false << "irc.test"
                                                   << "" << QByteArray(":op!o@h KICK #b Zibbet :out\r\n") << "#b";
}

void TestNetworkWindow::selectionFollowsTheCurrentChannel() {
  QFETCH(bool, pickOwnEntry);
  QFETCH(QString, network);
  QFETCH(QString, typed);
  QFETCH(QByteArray, received);
  QFETCH(QString, selected);
  TwoNetworkWindow n;
  // The first network's own entry is chosen: a change of channel moves the
  // highlight off it.
  if (pickOwnEntry) PressRow(n.List(), n.RowOf(n.First(), 0));
  if (!typed.isEmpty()) n.Type(typed);
  if (!received.isEmpty()) {
    if (network == "Two")
      n.ReceiveTwo(received);
    else
      n.W.Receive(received);
  }
  NetworkParts& where = typed.startsWith("/network") ? n.Two() : *n.W.Z.findNetwork(network);
  const ChannelTable& table = where.network.channels();
  QCOMPARE(table.entryOf(table.currentSlot()), selected);
  QVERIFY(n.List()->currentItem());
  if (&where == &n.W.Z.currentNetwork()) {
    QCOMPARE(n.List()->currentRow(), n.RowOf(where, table.currentSlot()));
  } else {
    // Another network's join moves its own channel, not the operator's.
    QCOMPARE(n.List()->currentRow(), n.RowOf(n.First(), 0));
  }
  QVERIFY(n.List()->currentItem()->isSelected());
}

void TestNetworkWindow::leftChannelIsDrawnSo_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QString>("tip");
  QTest::newRow("kicked") << QByteArray(":op!o@h KICK #a Zibbet :enough\r\n")
                          << "You were kicked from #a by op: enough";
  QTest::newRow("parted") << QByteArray(":Zibbet!z@h PART #a :bye\r\n") << "You left #a";
}

void TestNetworkWindow::leftChannelIsDrawnSo() {
  QFETCH(QByteArray, line);
  QFETCH(QString, tip);
  // One network, as a window without others shows it.
  WindowWorld w;
  w.Show();
  w.Connected();
  w.Receive(":Zibbet!z@h JOIN #a\r\n:Zibbet!z@h JOIN #b\r\n");
  auto* list = w.Find<QListWidget>("lstChannels");
  QVERIFY(!list->item(0)->font().italic());
  QVERIFY(list->item(0)->toolTip().isEmpty());
  w.Receive(line);
  QCOMPARE(Items(list), (QStringList{"#a", "#b"}));
  QVERIFY(list->item(0)->font().italic());
  QCOMPARE(list->item(0)->toolTip(), tip);
  QVERIFY(!list->item(1)->font().italic());
  // A channel we are in again is drawn as any other.
  w.Receive(":Zibbet!z@h JOIN #a\r\n");
  QCOMPARE(Items(list).last(), QStringLiteral("#a"));
  QVERIFY(!list->item(list->count() - 1)->font().italic());
}

void TestNetworkWindow::removedNetworkTakesItsWindows() {
  TwoNetworkWindow n;
  QPointer<ChainWindow> inspector = n.W.W.openInspector(n.Two(), 1);
  QPointer<ChannelSettingsDialog> settings = n.W.W.openChannelSettings(n.Two(), 1);
  QVERIFY(inspector && settings);
  PressRow(n.List(), n.RowOf(n.Two(), 1));
  n.Type("/server remove Two");
  QVERIFY(!inspector);
  QVERIFY(!settings);
  QCOMPARE(Items(n.List()), (QStringList{"#a", "#b"}));
  QCOMPARE(&n.W.Z.currentNetwork(), &n.First());
  // The window goes on with the first network.
  n.W.Receive(":Zibbet!z@h JOIN #c\r\n");
  QCOMPARE(n.List()->currentRow(), 2);
}

void TestNetworkWindow::reconnectKeepsTheChosenChannel() {
  TwoNetworkWindow n;
  n.ReceiveTwo(":Kid!k@h JOIN #more\r\n");
  n.W.Z.console().enter("/network Two", n.W.Z.commandContext());
  QCOMPARE(n.List()->currentRow(), n.RowOf(n.Two(), 2));
  n.TwoTcp().RaiseClosed();
  QVERIFY(n.Two().network.linkHeld());
  QCOMPARE(n.List()->currentRow(), n.RowOf(n.Two(), 2));
  n.Two().network.reconnectNow();
  n.TwoTcp().RaiseConnected();
  n.ReceiveTwo(":two 001 Kid :Welcome\r\n:Kid!k@h JOIN #chat\r\n:Kid!k@h JOIN #more\r\n");
  QCOMPARE(Items(n.List()), (QStringList{"irc.test", "#a", "#b", "Two", "#chat", "#more"}));
  QCOMPARE(n.List()->currentRow(), n.RowOf(n.Two(), 2));
  QVERIFY(n.List()->currentItem()->isSelected());
  // The first network's list and highlight never moved meanwhile.
  QCOMPARE(n.W.Table.currentSlot(), 2);
}

QTEST_MAIN(TestNetworkWindow)
#include "tst_networkwindow.moc"
