#include "ui/MainWindow.h"

#include "app/App.h"
#include "app/LogImportJob.h"
#include "channels/ChainFiles.h"
#include "channels/FileChooser.h"
#include "channels/LineLog.h"
#include "ui/AboutWindow.h"
#include "ui/ChainWindow.h"
#include "ui/ChannelSettingsDialog.h"
#include "ui/CommandCompleter.h"
#include "ui/ConnectDialog.h"
#include "ui/FindBar.h"
#include "ui/Logo.h"
#include "ui/RecoveryDialog.h"
#include "ui/TopicLine.h"
#include "ui/WindowLayout.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The layout is given in twips; 15 twips make one pixel at 96 dpi. Qt's
// logical pixels already follow the screen's scale, so no factor of our own.
constexpr int TwipsPerPixel = 15;

QRect Twips(int left, int top, int width, int height) {
  return QRect(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel, height / TwipsPerPixel);
}

template <class W, class... Args>
W* Place(QWidget* parent, const char* name, const QRect& geometry, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)..., parent);
  w->setObjectName(QLatin1String(name));
  w->setGeometry(geometry);
  return w;
}

// An away member's row is drawn in the list's greyed text colour; one who is
// back, as any other.
void DrawAway(QListWidgetItem* item, bool away) {
  if (!item) return;
  if (away)
    item->setForeground(item->listWidget()->palette().brush(QPalette::Disabled, QPalette::Text));
  else
    item->setData(Qt::ForegroundRole, QVariant());
}

// Lines a pane keeps; appends then cost the same however long the program runs.
constexpr int PaneLineLimit = int(LineLog::DefaultLimit);

// Captions must fit the fixed boxes whatever face the desktop offers: a
// caption that is too wide gets a smaller size of the same face.
void FitCaption(QAbstractButton* b, int extra) {
  QString caption = b->text();
  caption.remove(QLatin1Char('&'));
  QFont f = b->font();
  while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(caption) + extra > b->width())
    f.setPixelSize(f.pixelSize() - 1);
  if (f != b->font()) b->setFont(f);
}

// Labels have no border, so one whose text is wider than its box just grows.
void FitLabel(QLabel* l) {
  const int need = l->fontMetrics().horizontalAdvance(l->text()) + 2;
  if (need > l->width()) l->resize(need, l->height());
}

void SetUpPane(QPlainTextEdit* pane) {
  pane->setReadOnly(true);
  pane->setUndoRedoEnabled(false);
  pane->setMaximumBlockCount(PaneLineLimit);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
  pane->setContextMenuPolicy(Qt::CustomContextMenu);
  pane->viewport()->setMouseTracking(true);
}

// The time a pane line came, kept with its block so that the stamp can be
// drawn or taken away later; length is how much of the block it takes now.
struct LineTime : QTextBlockUserData {
  explicit LineTime(const QDateTime& t) : at(t) {}
  QDateTime at;
  int length = 0;
};

QString StampText(const QDateTime& at) {
  // Looked up once: the C library's local time reads the zone file again on
  // every call, which a full log of stamps would feel. Lines of the same
  // second share their text.
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  static const QLocale locale;
  static const QString format = locale.timeFormat(QLocale::ShortFormat);
  static qint64 lastSecond = std::numeric_limits<qint64>::min();
  static QString lastText;
  const qint64 second = at.toMSecsSinceEpoch() / 1000;
  if (second != lastSecond) {
    lastSecond = second;
    lastText = QLatin1Char('[') + locale.toString(at.toTimeZone(zone).time(), format) + QStringLiteral("] ");
  }
  return lastText;
}

// Puts the stamp of the cursor's block at its start (a block without a time
// gets none, and an empty line, a pane's spacing, stays empty).
void PutStamp(QTextCursor& cur) {
  auto* t = static_cast<LineTime*>(cur.block().userData());
  if (!t || !t->at.isValid() || t->length > 0 || cur.block().text().isEmpty()) return;
  const QString stamp = StampText(t->at);
  QTextCursor at(cur.block());
  at.insertText(stamp, QTextCharFormat());
  t->length = int(stamp.size());
}

void TakeStamp(const QTextBlock& block) {
  auto* t = static_cast<LineTime*>(block.userData());
  if (!t || t->length == 0) return;
  QTextCursor cur(block);
  cur.setPosition(block.position() + t->length, QTextCursor::KeepAnchor);
  cur.removeSelectedText();
  t->length = 0;
}

// A line that names us or a highlight word: a tint of the selection colour
// behind it, which the find bar's marks and the selection still show over.
QTextBlockFormat MarkedLine(const QWidget* pane) {
  QColor tint = pane->palette().color(QPalette::Highlight);
  tint.setAlpha(70);
  QTextBlockFormat f;
  f.setBackground(tint);
  return f;
}

QTextCharFormat LinkFormat(const QWidget* pane, const QString& href) {
  QTextCharFormat link;
  link.setAnchor(true);
  link.setAnchorHref(href);
  link.setFontUnderline(true);
  link.setForeground(pane->palette().color(QPalette::Link));
  return link;
}

// Writes line at the cursor as the spans of paneSpans: plain text, the links
// underlined. Nothing here is read as markup.
void PutSpans(QTextCursor& cur, const QWidget* pane, const QString& line) {
  for (const PaneSpan& span : paneSpans(line))
    cur.insertText(span.text, span.href.isEmpty() ? QTextCharFormat() : LinkFormat(pane, span.href));
}

// A new line: its spans, and its stamp when asked for and the line shows
// any text. The stamp goes in with the first plain span, one insert instead
// of two on a busy channel's every line.
void PutNewLine(QTextCursor& cur, const QWidget* pane, const QString& line, LineTime* t, bool stamps) {
  const QList<PaneSpan> spans = paneSpans(line);
  QString prefix;
  if (stamps && t->at.isValid() &&
      std::any_of(spans.begin(), spans.end(), [](const PaneSpan& span) { return !span.text.isEmpty(); })) {
    prefix = StampText(t->at);
    t->length = int(prefix.size());
  }
  for (const PaneSpan& span : spans) {
    if (span.href.isEmpty()) {
      cur.insertText(prefix + span.text, QTextCharFormat());
    } else {
      if (!prefix.isEmpty()) cur.insertText(prefix, QTextCharFormat());
      cur.insertText(span.text, LinkFormat(pane, span.href));
    }
    prefix.clear();
  }
}

}  // namespace

MainWindow::MainWindow(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(App::plainCaption());
  setWindowIcon(LogoIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // The controls were laid out for a small sans-serif face; at the usual
  // desktop size their captions would not fit the given boxes. So: a small
  // size, and a narrow face when the desktop has one.
  QFont f = font();
  f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                 QStringLiteral("Helvetica"), QStringLiteral("Arial"), f.family()});
  f.setPixelSize(11);
  setFont(f);

  m_list = new ChannelList(m_app, this);
  m_import = &m_app.logImport();
  connect(m_import, &LogImportJob::progress, this, [this](qint64 done, qint64 total) {
    if (m_importProgress && total > 0) m_importProgress->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
  });
  connect(m_import, &LogImportJob::merging, this, [this] {
    if (!m_importProgress) return;
    m_importProgress->setLabelText(QStringLiteral("Adding what the logs taught to the chain..."));
    m_importProgress->setCancelButton(nullptr);
  });
  connect(m_import, &LogImportJob::finished, this, [this] {
    if (m_importProgress) m_importProgress->close();
  });

  buildControls();
  wireControls();
  listenToApp();
  addGrowingParts();

  move(3090 / TwipsPerPixel, 1230 / TwipsPerPixel);
  m_layout->restore(m_app.settings());
}

ConnectDialog* MainWindow::connectDialog() const { return m_connect; }

AboutWindow* MainWindow::aboutWindow() const { return m_about; }

RecoveryDialog* MainWindow::recoveryDialog() const {
  for (const QPointer<RecoveryDialog>& d : m_recoveries)
    if (d) return d;
  return nullptr;
}

void MainWindow::offerRecoveryCopies(const QStringList& paths) { offerRecoveryCopies(m_app.chainFiles(), paths); }

void MainWindow::buildControls() {
  m_cmdConnect = Place<QPushButton>(this, "cmdConnect", Twips(120, 120, 2655, 375), QStringLiteral("&Connect"));
  m_image1 = Place<QLabel>(this, "Image1", Twips(2880, 120, 480, 480));
  m_image1->setPixmap(LogoPixmap(m_image1->width(), devicePixelRatioF()));
  m_image1->setCursor(Qt::PointingHandCursor);
  m_image1->setToolTip(QStringLiteral("About Zibbet"));
  m_image1->setAccessibleName(QStringLiteral("About Zibbet"));
  m_image1->installEventFilter(this);
  m_cmdDiscon = Place<QPushButton>(this, "cmdDiscon", Twips(3480, 120, 2535, 375), QStringLiteral("&Disconnect"));

  m_frmChans = Place<QGroupBox>(this, "frmChans", Twips(0, 600, 6015, 2415), QStringLiteral("Channels"));
  QWidget* fr = m_frmChans;
  m_chkListen = Place<QCheckBox>(fr, "chkListen", Twips(120, 360, 855, 195), QStringLiteral("&Listen"));
  m_chkPart = Place<QCheckBox>(fr, "chkPart", Twips(1680, 360, 1335, 255), QStringLiteral("&Participate"));
  m_lstChannels = Place<QListWidget>(fr, "lstChannels", Twips(3360, 240, 2535, 1425));
  m_txtNewChan = Place<QLineEdit>(fr, "txtNewChan", Twips(120, 720, 2055, 405));
  m_cmdAdd = Place<QPushButton>(fr, "cmdAdd", Twips(2280, 720, 975, 375), QStringLiteral("&Add >>"));
  m_cmdLoad = Place<QPushButton>(fr, "cmdLoad", Twips(120, 1200, 975, 375), QStringLiteral("&Load"));
  m_cmdSave = Place<QPushButton>(fr, "cmdSave", Twips(1200, 1200, 975, 375), QStringLiteral("&Save"));
  m_cmdRem = Place<QPushButton>(fr, "cmdRem", Twips(2280, 1200, 975, 375), QStringLiteral("&Remove <<"));
  m_label1 = Place<QLabel>(fr, "Label1", Twips(120, 1800, 255, 255), QStringLiteral("AI:"));
  m_cmbAI = Place<QComboBox>(fr, "cmbAI", Twips(360, 1800, 2895, 315));
  m_txtChange = Place<QLineEdit>(fr, "txtChange", Twips(3360, 1800, 1935, 375));
  m_cmdChange = Place<QPushButton>(fr, "cmdChange", Twips(5400, 1800, 495, 375), QStringLiteral("&%"));
  m_label1->setBuddy(m_cmbAI);

  m_label2 = Place<QLabel>(this, "Label2", Twips(0, 3120, 1335, 255), QStringLiteral("Server messages:"));
  m_txtServer = Place<QPlainTextEdit>(this, "txtServer", Twips(0, 3360, 6015, 975));
  m_label3 = Place<QLabel>(this, "Label3", Twips(0, 4440, 975, 255), QStringLiteral("Channel log:"));
  m_txtLog = Place<QPlainTextEdit>(this, "txtLog", Twips(0, 4680, 4215, 1215));
  m_lstAllPeople = Place<QListWidget>(this, "lstAllPeople", Twips(4320, 4680, 1695, 1230));
  m_txtCmd = Place<QLineEdit>(this, "txtCmd", Twips(0, 6000, 6015, 375));
  m_label2->setBuddy(m_txtServer);
  m_label3->setBuddy(m_txtLog);

  const int buttonMargin = 10;
  for (QPushButton* b : {m_cmdConnect, m_cmdDiscon, m_cmdAdd, m_cmdLoad, m_cmdSave, m_cmdRem, m_cmdChange})
    FitCaption(b, buttonMargin);
  const int boxMargin =
      style()->pixelMetric(QStyle::PM_IndicatorWidth) + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 2;
  FitCaption(m_chkListen, boxMargin);
  FitCaption(m_chkPart, boxMargin);
  for (QLabel* l : {m_label1, m_label2, m_label3}) FitLabel(l);

  SetUpPane(m_txtServer);
  SetUpPane(m_txtLog);
  m_lstChannels->setSelectionMode(QAbstractItemView::SingleSelection);
  m_lstAllPeople->setSelectionMode(QAbstractItemView::SingleSelection);
  m_txtChange->setAccessibleName(QStringLiteral("Reply percentage"));
  m_txtNewChan->setAccessibleName(QStringLiteral("Channel to join"));
  m_txtCmd->setAccessibleName(QStringLiteral("Command line"));
  m_txtCmd->setFocus();
}

void MainWindow::addGrowingParts() {
  // Moving the controls into the splitters would change the order Tab
  // takes them in; it is taken first and set again after.
  QList<QWidget*> order;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) order.append(w);
  m_topic = new TopicLine(m_app, this, this);
  m_find = new FindBar(m_txtLog, this);
  WindowLayout::Controls c;
  c.window = this;
  c.frame = m_frmChans;
  c.channelList = m_lstChannels;
  c.frameBottom = {m_label1, m_cmbAI};
  c.percentBox = m_txtChange;
  c.percentButton = m_cmdChange;
  c.serverLabel = m_label2;
  c.server = m_txtServer;
  c.logLabel = m_label3;
  c.topic = m_topic;
  c.findBar = m_find;
  c.log = m_txtLog;
  c.roster = m_lstAllPeople;
  c.command = m_txtCmd;
  m_layout = new WindowLayout(c, this);
  // The find bar's controls come just before the log they search.
  const QList<QWidget*> findOrder = m_find->findChildren<QWidget*>();
  for (QWidget* f : findOrder)
    if (f->focusPolicy() & Qt::TabFocus) order.insert(order.indexOf(m_txtLog), f);
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  m_completer = new CommandCompleter(m_app, m_txtCmd, this);
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, m_find, &FindBar::open);
  connect(m_find, &FindBar::closed, m_txtCmd, [this] { m_txtCmd->setFocus(); });
  m_alert = [](QWidget* w) { QApplication::alert(w); };
}

void MainWindow::wireControls() {
  connect(m_cmdConnect, &QPushButton::clicked, this, &MainWindow::openConnectDialog);
  // Disconnect, as the panel's controls, acts on the network chosen in the
  // channel list.
  connect(m_cmdDiscon, &QPushButton::clicked, this, [this] { here().network.disconnectFromServer(); });
  // Only the operator's own clicks reach the core: the core sets these
  // controls itself and must not hear its own changes back.
  connect(m_chkListen, &QCheckBox::clicked, this, [this](bool on) { table().setListening(on); });
  connect(m_chkPart, &QCheckBox::clicked, this, [this](bool on) { table().setParticipating(on); });
  connect(m_cmbAI, &QComboBox::activated, this, [this](int pos) {
    if (pos >= 0 && pos < m_aiRows.size()) m_app.chooseAi(here(), *m_aiRows[pos].network, m_aiRows[pos].slot);
  });
  // A press shows the channel under the mouse, also when it is the highlighted
  // entry already (our own JOIN moves the panel but not the highlight).
  // Selection changes by keyboard come through currentRowChanged.
  connect(m_lstChannels, &QListWidget::pressed, this, [this](const QModelIndex& index) {
    if (index.isValid()) channelRowChosen(index.row());
  });
  connect(m_lstChannels, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && QApplication::mouseButtons() == Qt::NoButton) channelRowChosen(row);
  });
  connect(m_cmdChange, &QPushButton::clicked, this, [this] { table().applyPercent(m_txtChange->text()); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] { here().network.joinChannel(m_txtNewChan->text()); });
  connect(m_cmdLoad, &QPushButton::clicked, this, [this] { here().chainFiles.loadChainFile(); });
  connect(m_cmdSave, &QPushButton::clicked, this, [this] { here().chainFiles.saveCurrentChain(); });
  connect(m_cmdRem, &QPushButton::clicked, this, [this] { here().network.removeSlot(table().currentSlot()); });
  connect(m_txtCmd, &QLineEdit::returnPressed, this, &MainWindow::commandEntered);

  m_lstChannels->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_lstChannels, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = m_lstChannels->indexAt(at);
    if (!index.isValid()) return;
    QMenu* menu = channelMenu(index.row());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_lstChannels->viewport()->mapToGlobal(at));
  });
  auto* inspect = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
  connect(inspect, &QShortcut::activated, this, [this] { openInspector(table().currentSlot()); });
  // Return in a box does what the button beside it does.
  connect(m_txtChange, &QLineEdit::returnPressed, m_cmdChange, &QPushButton::click);
  connect(m_txtNewChan, &QLineEdit::returnPressed, m_cmdAdd, &QPushButton::click);
  m_txtCmd->installEventFilter(this);

  m_actTimestamps = new QAction(QStringLiteral("Show &time stamps"), this);
  m_actTimestamps->setObjectName(QStringLiteral("actTimestamps"));
  m_actTimestamps->setCheckable(true);
  m_actTimestamps->setChecked(m_app.showTimestamps());
  connect(m_actTimestamps, &QAction::triggered, this, [this](bool on) { m_app.setShowTimestamps(on); });
  for (QPlainTextEdit* pane : {m_txtServer, m_txtLog}) {
    connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& pos) { paneMenu(pane, pos); });
    pane->viewport()->installEventFilter(this);
  }
  m_openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void MainWindow::listenToApp() {
  connect(&m_app, &App::programEnded, this, &MainWindow::programOver);
  connect(&m_app.console(), &Console::inspectRequested, this, qOverload<int>(&MainWindow::openInspector));
  connect(&m_app, &App::showTimestampsChanged, this, &MainWindow::showTimestamps);
  m_shownPane = &here().pane;
  for (NetworkParts* parts : m_app.allNetworks()) watchNetwork(*parts);
  connect(&m_app, &App::networkOpened, this, &MainWindow::watchNetwork);
  // Its windows go before its table does: a closed one would still read it.
  connect(&m_app, &App::networkClosing, this, [this](NetworkParts& parts) {
    const ChannelTable* gone = &parts.network.channels();
    for (auto it = m_inspectors.begin(); it != m_inspectors.end();)
      it = it.key().first == gone ? (delete it.value().data(), m_inspectors.erase(it)) : std::next(it);
    for (auto it = m_channelSettings.begin(); it != m_channelSettings.end();)
      it = it.key().first == gone ? (delete it.value().data(), m_channelSettings.erase(it)) : std::next(it);
    m_serverHistory.remove(&parts.pane);
    if (m_pickedNetwork == &parts) m_pickedNetwork = nullptr;
  });
  connect(&m_app, &App::currentNetworkChanged, this, &MainWindow::showNetwork);
  setUpChannelList();
  // The channel list and the AI list draw the same entries.
  connect(m_list, &QAbstractItemModel::modelReset, this, &MainWindow::fillChannelList);
  connect(m_list, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    for (int row = from.row(); row <= to.row(); ++row) drawEntry(row);
  });
  fillChannelList();
}

void MainWindow::watchTable(NetworkParts& parts) {
  ChannelTable* t = &parts.network.channels();
  // What a table says is drawn while it is the current network's.
  const auto shown = [this, t] { return t == &table(); };
  connect(t, &ChannelTable::entriesTruncated, this, [this, t](int from) {
    // Slots from + 1 on are gone with their chains.
    closeInspectors(t, from + 1);
  });
  connect(t, &ChannelTable::entriesCleared, this, [this, t, shown] {
    closeInspectors(t, 1);
    if (shown()) m_lstAllPeople->setEnabled(true);
  });
  connect(t, &ChannelTable::shown, this, [this, shown] {
    if (!shown()) return;
    showPanel();
    selectCurrentRow();
  });
  connect(t, &ChannelTable::logAppended, this, [this, t, shown](int slot, const QString& text, const QDateTime& at) {
    if (!shown() || slot != t->currentSlot()) return;
    const LineLog& log = t->slot(slot)->log;
    appendLogText(text + QStringLiteral("\r\n"), at, log.lineCount() > 0 && log.marked(log.lineCount() - 1));
  });
  connect(t, &ChannelTable::highlighted, this, [this] {
    if (!isActiveWindow() && m_alert) m_alert(this);
  });
  connect(t, &ChannelTable::logCleared, this, [this, shown] {
    if (shown()) clearLog();
  });
  connect(t, &ChannelTable::personShown, this, [this, t, shown](const QString& entry) {
    if (!shown()) return;
    m_lstAllPeople->addItem(entry);
    DrawAway(m_lstAllPeople->item(m_lstAllPeople->count() - 1), t->isAway(Roster::bareNick(entry)));
  });
  connect(t, &ChannelTable::personHidden, this, [this, shown](int pos) {
    if (shown()) delete m_lstAllPeople->takeItem(pos);
  });
  connect(t, &ChannelTable::personRenamed, this, [this, t, shown](int pos, const QString& entry) {
    if (QListWidgetItem* item = shown() ? m_lstAllPeople->item(pos) : nullptr) {
      item->setText(entry);
      DrawAway(item, t->isAway(Roster::bareNick(entry)));
    }
  });
  connect(t, &ChannelTable::personAwayChanged, this, [this, shown](int pos, bool away) {
    if (shown()) DrawAway(m_lstAllPeople->item(pos), away);
  });
  connect(t, &ChannelTable::peopleCleared, this, [this, shown] {
    if (shown()) m_lstAllPeople->clear();
  });
  // A roster from before a dropped link is shown greyed until the rejoin.
  connect(t, &ChannelTable::staleChanged, this, [this, t, shown](int slot, bool stale) {
    if (shown() && slot == t->currentSlot()) m_lstAllPeople->setEnabled(!stale);
  });
}

void MainWindow::showPanel() {
  const ChannelTable& table = this->table();
  const ChannelTable::Panel& p = table.panel();
  m_chkListen->setChecked(p.listening);
  m_chkPart->setChecked(p.participating);
  if (const Channel* chan = table.current()) showLog(chan->log);
  m_txtChange->setText(p.percentText);
  m_lstAllPeople->clear();
  m_lstAllPeople->addItems(table.shownPeople());
  for (int row = 0; row < m_lstAllPeople->count(); ++row) {
    QListWidgetItem* item = m_lstAllPeople->item(row);
    DrawAway(item, table.isAway(Roster::bareNick(item->text())));
  }
  m_lstAllPeople->setEnabled(!table.current() || !table.current()->stale);
  showAiChoice();
}

void MainWindow::commandEntered() {
  const QString text = m_txtCmd->text();
  if (text.isEmpty()) return;
  // As in other clients: the line is kept once, even when typed again.
  if (m_history.isEmpty() || m_history.last() != text) m_history.append(text);
  while (m_history.size() > HistoryLimit) m_history.removeFirst();
  m_historyPos = int(m_history.size());
  m_draft.clear();
  m_app.console().enter(text, m_app.commandContext());
  m_txtCmd->clear();
}

// Up goes back through the typed lines, Down forward and at last to the line
// being typed before Up was pressed.
bool MainWindow::historyKey(int key) {
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  const int count = int(m_history.size());
  if (m_historyPos > count) m_historyPos = count;
  if (key == Qt::Key_Up) {
    if (m_historyPos == 0) return true;
    if (m_historyPos == count) m_draft = m_txtCmd->text();
    --m_historyPos;
  } else {
    if (m_historyPos >= count) return true;
    ++m_historyPos;
  }
  m_txtCmd->setText(m_historyPos == count ? m_draft : m_history[m_historyPos]);
  return true;
}

void MainWindow::paneMenu(QPlainTextEdit* pane, const QPoint& pos) {
  QMenu* menu = pane->createStandardContextMenu(pos);
  menu->addSeparator();
  menu->addAction(m_actTimestamps);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(pane->viewport()->mapToGlobal(pos));
}

// A click on a link opens it, unless the press began a selection; the
// pointer shows which text is a link.
bool MainWindow::paneMouse(QPlainTextEdit* pane, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  const QString href = pane->anchorAt(me->position().toPoint());
  if (event->type() == QEvent::MouseMove) {
    pane->viewport()->setCursor(href.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    return false;
  }
  if (event->type() != QEvent::MouseButtonRelease || me->button() != Qt::LeftButton || href.isEmpty() ||
      pane->textCursor().hasSelection())
    return false;
  const QUrl url(href);
  if (url.isValid() && isLinkScheme(url.scheme()) && m_openLink) m_openLink(url);
  return false;
}

void MainWindow::showTimestamps(bool on) {
  flushPanes();
  const QSignalBlocker quiet(m_actTimestamps);
  m_actTimestamps->setChecked(on);
  for (QPlainTextEdit* pane : {m_txtServer, m_txtLog}) {
    QTextCursor cur(pane->document());
    cur.beginEditBlock();
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
      if (on) {
        QTextCursor at(b);
        PutStamp(at);
      } else {
        TakeStamp(b);
      }
    }
    cur.endEditBlock();
  }
}

void MainWindow::openConnectDialog() {
  if (m_connect) return;
  // It edits the network chosen in the channel list.
  m_connect = new ConnectDialog(m_app, this, m_app.nameOf(here()));
  m_connect->show();
}

void MainWindow::openAbout() {
  if (m_about) return;
  m_about = new AboutWindow(this);
  m_about->show();
}

ChainWindow* MainWindow::inspector(int slot) const {
  return m_inspectors.value({&m_app.currentNetwork().network.channels(), slot});
}

ChainWindow* MainWindow::openInspector(int slot) { return openInspector(here(), slot); }

ChainWindow* MainWindow::openInspector(NetworkParts& parts, int slot) {
  ChannelTable& table = parts.network.channels();
  // A channel we left keeps its chain (and its list entry) until its number
  // is given out again, so it can still be looked at.
  if (slot < 1 || !table.slot(slot)) return nullptr;
  ChainWindow* w = m_inspectors.value({&table, slot});
  if (!w) {
    w = new ChainWindow(table, slot, this);
    NetworkParts* p = &parts;
    connect(w, &ChainWindow::forgetRequested, this,
            [this, p](int slot, const QString& word) { forgetWord(*p, slot, word); });
    connect(w, &ChainWindow::importRequested, this, [this, p](int slot) { importLogs(*p, slot); });
    m_inspectors.insert({&table, slot}, w);
  }
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

QMenu* MainWindow::channelMenu(int row) {
  auto* menu = new QMenu(this);
  const ChannelList::Entry* e = m_list->entry(row);
  if (!e || e->kind == ChannelList::Kind::Network) return menu;
  NetworkParts* parts = e->network;
  const int slot = e->slot;
  menu->addAction(QStringLiteral("&Inspect chain..."), this, [this, parts, slot] { openInspector(*parts, slot); });
  menu->addAction(QStringLiteral("Import &logs..."), this, [this, parts, slot] { importLogs(*parts, slot); });
  menu->addAction(QStringLiteral("Channel &settings..."), this,
                  [this, parts, slot] { openChannelSettings(*parts, slot); });
  return menu;
}

void MainWindow::importLogs(int slot) { importLogs(here(), slot); }

void MainWindow::importLogs(NetworkParts& parts, int slot) {
  if (m_import->running()) {
    if (m_importProgress) m_importProgress->raise();
    return;
  }
  ChannelTable& table = parts.network.channels();
  if (!table.slot(slot)) return;
  const std::optional<QStringList> paths = parts.chainFiles.fileChooser().chooseOpenMany(
      QDir::homePath(), LogImportJob::fileFilter(), QStringLiteral("Import Logs"));
  if (!paths || !m_import->start(table, parts.pane, slot, *paths, parts.network.session().nick())) return;
  auto* dialog =
      new QProgressDialog(QStringLiteral("Importing logs into the chain of %1...").arg(table.slot(slot)->name),
                          QStringLiteral("Cancel"), 0, 1000, this);
  dialog->setObjectName(QStringLiteral("dlgImport"));
  dialog->setWindowTitle(QStringLiteral("Import Logs"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog closes itself only when the import says it is over.
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  m_importProgress = dialog;
  connect(dialog, &QProgressDialog::canceled, m_import, &LogImportJob::cancel);
  dialog->show();
}

ChannelSettingsDialog* MainWindow::openChannelSettings(int slot) { return openChannelSettings(here(), slot); }

ChannelSettingsDialog* MainWindow::openChannelSettings(NetworkParts& parts, int slot) {
  ChannelTable& table = parts.network.channels();
  if (slot < 1 || !table.slot(slot)) return nullptr;
  ChannelSettingsDialog* d = m_channelSettings.value({&table, slot});
  if (!d) {
    d = new ChannelSettingsDialog(table, parts.bot, slot, this, m_list);
    d->setAttribute(Qt::WA_DeleteOnClose);
    m_channelSettings.insert({&table, slot}, d);
  }
  d->show();
  d->raise();
  d->activateWindow();
  return d;
}

void MainWindow::closeInspectors(const ChannelTable* table, int fromSlot) {
  for (auto it = m_inspectors.begin(); it != m_inspectors.end();) {
    const bool ofTable = !table || it.key().first == table;
    if ((ofTable && it.key().second >= fromSlot) || !it.value()) {
      // Gone, not just closed: it reads its table on a timer, and a further
      // network's table may go next.
      if (it.value()) it.value()->close();
      delete it.value().data();
      it = m_inspectors.erase(it);
    } else {
      ++it;
    }
  }
}

// The chain window's Forget says what /forget says: the brain words it.
void MainWindow::forgetWord(NetworkParts& parts, int slot, const QString& word) {
  Channel* c = parts.network.channels().slot(slot);
  if (!c) return;
  const QString where = c->name.isEmpty() ? QStringLiteral("this chain") : QStringLiteral("the chain of ") + c->name;
  parts.pane.add(c->brain.forget(word.toLower(), false, where));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_txtCmd && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->modifiers() == Qt::NoModifier || ke->modifiers() == Qt::KeypadModifier)
      if (historyKey(ke->key())) return true;
  }
  const QEvent::Type t = event->type();
  if (t == QEvent::MouseMove || t == QEvent::MouseButtonRelease) {
    if (watched == m_txtServer->viewport()) return paneMouse(m_txtServer, event);
    if (watched == m_txtLog->viewport()) return paneMouse(m_txtLog, event);
  }
  if (watched == m_image1 && event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton && m_image1->rect().contains(me->position().toPoint())) openAbout();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The quit line is out; the server's close (or the program's wait for it
  // running out) ends the program.
  if (!m_ending && !m_app.requestQuit()) {
    event->ignore();
    return;
  }
  event->accept();
  m_layout->save(m_app.settings());
  closeOtherWindows();
  if (!m_ending) {
    m_ending = true;
    m_app.endProgram();
    emit programEnded();
  }
}

void MainWindow::requestQuit() {
  if (m_ending) return;
  if (m_app.quitting())
    m_app.endWithoutServer();
  else
    close();
}

void MainWindow::programOver() {
  if (m_ending) return;
  m_ending = true;
  closeOtherWindows();
  close();
  emit programEnded();
}

void MainWindow::closeOtherWindows() {
  if (m_connect) m_connect->close();
  if (m_about) m_about->close();
  closeInspectors(nullptr, 1);
  for (const QPointer<RecoveryDialog>& d : std::as_const(m_recoveries))
    if (d) d->close();
  for (const QPointer<ChannelSettingsDialog>& d : qAsConst(m_channelSettings))
    if (d) d->close();
}

void MainWindow::appendToPane(QPlainTextEdit* pane, PaneState& st, PanePending& pending, const QString& text,
                              const QDateTime& at, bool moveCaret, bool marked) {
  if (text.isEmpty()) return;
  // A busy channel brings thousands of lines a second: while the session
  // hands on a step of them, the pane gathers them and takes them in one
  // edit at its end, instead of laying out and scrolling once per line.
  if (here().network.session().handlingLines()) {
    pending.pieces.append({text, at, marked});
    pending.lineBreaks += text.count(QLatin1String("\r\n"));
    return;
  }
  // Anything gathered comes first, so that the order stays.
  flushPane(pane, st, pending, moveCaret);
  putPieces(pane, st, {{text, at, marked}}, moveCaret);
}

void MainWindow::flushPane(QPlainTextEdit* pane, PaneState& st, PanePending& pending, bool moveCaret) {
  if (pending.pieces.isEmpty()) return;
  QList<PanePiece> pieces = std::exchange(pending.pieces, {});
  const qsizetype breaks = std::exchange(pending.lineBreaks, 0);
  if (breaks > PaneLineLimit) {
    // More lines than the pane keeps: only the last ones would stay, so
    // only they go in, into an emptied pane.
    qsizetype drop = 0;
    for (qsizetype left = breaks; drop < pieces.size(); ++drop) {
      const qsizetype here = pieces[drop].text.count(QLatin1String("\r\n"));
      if (left - here < PaneLineLimit) break;
      left -= here;
    }
    pieces.remove(0, drop);
    pane->clear();
    st = PaneState{};
  }
  putPieces(pane, st, pieces, moveCaret);
}

void MainWindow::flushPanes() {
  flushPane(m_txtServer, m_serverPane, m_serverPending, true);
  flushPane(m_txtLog, m_logPane, m_logPending, false);
}

void MainWindow::putPieces(QPlainTextEdit* pane, PaneState& st, const QList<PanePiece>& pieces, bool moveCaret) {
  if (pieces.isEmpty()) return;
  QScrollBar* bar = pane->verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();

  QTextDocument* doc = pane->document();
  // The oldest lines over the limit are cut here, not by the document's own
  // limit, which walks to them a line at a time and lays each out first.
  doc->setMaximumBlockCount(0);
  QTextCursor cur(doc);
  cur.movePosition(QTextCursor::End);
  cur.beginEditBlock();
  const bool stamps = m_app.showTimestamps();
  for (const PanePiece& piece : pieces) {
    QStringList lines = piece.text.split(QLatin1String("\r\n"));
    // What follows the last line break: empty when the text ends in one.
    const QString tail = lines.takeLast();
    bool continuesLine = st.Open;
    auto put = [&](const QString& line) {
      if (!continuesLine) {
        if (st.HasLine)
          cur.insertBlock(piece.marked ? MarkedLine(pane) : QTextBlockFormat());
        else
          cur.setBlockFormat(piece.marked ? MarkedLine(pane) : QTextBlockFormat());
        st.HasLine = true;
        // A line is stamped with the time its first piece came.
        auto* t = new LineTime(piece.at);
        cur.block().setUserData(t);
        PutNewLine(cur, pane, line, t, stamps);
        // Not movePosition: it lays the line out, at a busy channel's rate
        // the most of a pane's work.
        cur.setPosition(doc->characterCount() - 1);
        return;
      }
      continuesLine = false;
      PutSpans(cur, pane, line);
    };
    for (const QString& line : std::as_const(lines)) put(line);
    if (!tail.isEmpty()) put(tail);
    st.Open = !tail.isEmpty();
  }
  cur.endEditBlock();
  // An edit of its own: one with both ends of the document in it would have
  // every line laid out again.
  if (const int over = doc->blockCount() - PaneLineLimit; over > 0) {
    QTextCursor top(doc);
    top.beginEditBlock();
    top.setPosition(doc->findBlockByNumber(over).position(), QTextCursor::KeepAnchor);
    top.removeSelectedText();
    top.endEditBlock();
  }
  doc->setMaximumBlockCount(PaneLineLimit);

  if (moveCaret) {
    pane->moveCursor(QTextCursor::End);
    pane->ensureCursorVisible();
  } else if (atEnd) {
    // The caret stays where the operator left it; the view follows new lines
    // only while it was showing the end.
    bar->setValue(bar->maximum());
  }
}

void MainWindow::appendServerText(const ServerPane* pane, const QString& text, const QDateTime& at) {
  // Kept for showing the pane again later, as many lines as it holds.
  PanePending& kept = m_serverHistory[pane];
  kept.pieces.append({text, at});
  kept.lineBreaks += text.count(QLatin1String("\r\n"));
  while (kept.lineBreaks > 2 * PaneLineLimit && !kept.pieces.isEmpty())
    kept.lineBreaks -= kept.pieces.takeFirst().text.count(QLatin1String("\r\n"));
  if (pane == m_shownPane) appendToPane(m_txtServer, m_serverPane, m_serverPending, text, at, true);
}

void MainWindow::appendLogText(const QString& text, const QDateTime& at, bool marked) {
  appendToPane(m_txtLog, m_logPane, m_logPending, text, at, false, marked);
}

void MainWindow::showLog(const LineLog& log) {
  // The whole log goes in as one plain text, which the document takes far
  // faster than line by line; the links and the times are put on after.
  const bool stamps = m_app.showTimestamps();
  struct Link {
    qsizetype line;
    qsizetype from;
    PaneSpan span;
  };
  QList<Link> links;
  std::vector<int> stampLengths(size_t(log.lineCount()), 0);
  QString text;
  for (qsizetype i = 0; i < log.lineCount(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    const QDateTime at = log.time(i);
    qsizetype column = 0;
    if (stamps && at.isValid() && !log.line(i).isEmpty()) {
      const QString stamp = StampText(at);
      text += stamp;
      column = stamp.size();
      stampLengths[size_t(i)] = int(stamp.size());
    }
    for (const PaneSpan& span : paneSpans(log.line(i))) {
      if (!span.href.isEmpty()) links.append({i, column, span});
      text += span.text;
      column += span.text.size();
    }
  }
  m_txtLog->setPlainText(text);
  QTextDocument* doc = m_txtLog->document();
  qsizetype i = 0;
  for (QTextBlock b = doc->begin(); b.isValid() && i < log.lineCount(); b = b.next(), ++i) {
    auto* t = new LineTime(log.time(i));
    t->length = stampLengths[size_t(i)];
    b.setUserData(t);
    if (log.marked(i)) QTextCursor(b).setBlockFormat(MarkedLine(m_txtLog));
  }
  for (const Link& l : std::as_const(links)) {
    QTextCursor cur(doc->findBlockByNumber(int(l.line)));
    cur.setPosition(cur.position() + int(l.from));
    cur.setPosition(cur.position() + int(l.span.text.size()), QTextCursor::KeepAnchor);
    cur.setCharFormat(LinkFormat(m_txtLog, l.span.href));
  }
  // The log holds the lines gathered for the pane, too.
  m_logPending = PanePending{};
  m_logPane = PaneState{};
  m_logPane.HasLine = log.lineCount() > 0;
  // A channel shown afresh opens on its latest lines.
  m_txtLog->verticalScrollBar()->setValue(m_txtLog->verticalScrollBar()->maximum());
}

void MainWindow::clearLog() {
  m_txtLog->clear();
  m_logPending = PanePending{};
  m_logPane = PaneState{};
}

void MainWindow::listenToChainJobs(ChainFiles& files) {
  ChainJobs& jobs = files.jobs();
  connect(&jobs, &ChainJobs::started, this, [this, &jobs](const QString& caption, bool cancellable) {
    if (!m_fileProgress) {
      auto* dialog = new QProgressDialog(this);
      dialog->setObjectName(QStringLiteral("dlgChainFile"));
      dialog->setWindowTitle(QStringLiteral("Chain File"));
      dialog->setWindowModality(Qt::NonModal);
      dialog->setRange(0, 1000);
      dialog->setAutoClose(false);
      dialog->setAutoReset(false);
      // A quick autosave is through before it would show.
      dialog->setMinimumDuration(500);
      connect(dialog, &QProgressDialog::canceled, &jobs, &ChainJobs::cancel);
      m_fileProgress = dialog;
    }
    m_fileProgress->reset();
    m_fileProgress->setLabelText(caption + QStringLiteral("..."));
    // Only where stopping loses nothing.
    m_fileProgress->setCancelButtonText(cancellable ? QStringLiteral("Cancel") : QString());
    m_fileProgress->setValue(0);
  });
  connect(&jobs, &ChainJobs::progressed, this, [this](qint64 done, qint64 total) {
    if (m_fileProgress && total > 0 && m_fileProgress->value() >= 0)
      m_fileProgress->setValue(int(qMin<qint64>(999, done * 1000 / total)));
  });
  connect(&jobs, &ChainJobs::finished, this, [this] {
    if (!m_fileProgress) return;
    m_fileProgress->reset();
    m_fileProgress->hide();
  });
}
