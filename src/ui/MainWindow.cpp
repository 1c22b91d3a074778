#include "ui/MainWindow.h"

#include "app/App.h"
#include "app/LogImportJob.h"
#include "channels/ChainFiles.h"
#include "channels/FileChooser.h"
#include "channels/LineLog.h"
#include "ui/AboutWindow.h"
#include "ui/ChainWindow.h"
#include "ui/ChannelSettingsDialog.h"
#include "ui/ConnectDialog.h"
#include "ui/Logo.h"
#include "ui/RecoveryDialog.h"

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
  // A fixed single border: minimise and close, but no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The controls were laid out for a small sans-serif face; at the usual
  // desktop size their captions would not fit the given boxes. So: a small
  // size, and a narrow face when the desktop has one.
  QFont f = font();
  f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                 QStringLiteral("Helvetica"), QStringLiteral("Arial"), f.family()});
  f.setPixelSize(11);
  setFont(f);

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

  // The client area spans the controls: the widest row is 6015 twips and the
  // command line ends at 6375.
  setFixedSize(6015 / TwipsPerPixel, 6375 / TwipsPerPixel);
  move(3090 / TwipsPerPixel, 1230 / TwipsPerPixel);
}

ConnectDialog* MainWindow::connectDialog() const { return m_connect; }

AboutWindow* MainWindow::aboutWindow() const { return m_about; }

RecoveryDialog* MainWindow::recoveryDialog() const { return m_recovery; }

void MainWindow::offerRecoveryCopies(const QStringList& paths) {
  if (m_recovery || paths.isEmpty()) return;
  m_recovery = new RecoveryDialog(m_app.chainFiles(), paths, this);
  m_recovery->open();
}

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

void MainWindow::wireControls() {
  connect(m_cmdConnect, &QPushButton::clicked, this, &MainWindow::openConnectDialog);
  connect(m_cmdDiscon, &QPushButton::clicked, this, [this] { m_app.disconnectFromServer(); });
  // Only the operator's own clicks reach the core: the core sets these
  // controls itself and must not hear its own changes back.
  ChannelTable& table = m_app.channels();
  connect(m_chkListen, &QCheckBox::clicked, this, [&table](bool on) { table.setListening(on); });
  connect(m_chkPart, &QCheckBox::clicked, this, [&table](bool on) { table.setParticipating(on); });
  connect(m_cmbAI, &QComboBox::activated, this, [&table](int pos) { table.chooseAi(pos); });
  // A press shows the channel under the mouse, also when it is the highlighted
  // entry already (our own JOIN moves the panel but not the highlight).
  // Selection changes by keyboard come through currentRowChanged.
  connect(m_lstChannels, &QListWidget::pressed, this, [this](const QModelIndex& index) {
    if (index.isValid()) channelRowChosen(index.row());
  });
  connect(m_lstChannels, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && QApplication::mouseButtons() == Qt::NoButton) channelRowChosen(row);
  });
  connect(m_cmdChange, &QPushButton::clicked, this, [this, &table] { table.applyPercent(m_txtChange->text()); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] { m_app.joinChannel(m_txtNewChan->text()); });
  connect(m_cmdLoad, &QPushButton::clicked, this, [this] { m_app.chainFiles().loadChainFile(); });
  connect(m_cmdSave, &QPushButton::clicked, this, [this] { m_app.chainFiles().saveCurrentChain(); });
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
  connect(inspect, &QShortcut::activated, this, [this] { openInspector(m_app.channels().currentSlot()); });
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
  ChannelTable& table = m_app.channels();
  connect(&m_app.serverPane(), &ServerPane::appended, this, &MainWindow::appendServerText);
  connect(&m_app.session(), &IrcSession::linesHandled, this, &MainWindow::flushPanes);
  connect(&m_app, &App::captionChanged, this, &QWidget::setWindowTitle);
  connect(&m_app, &App::programEnded, this, &MainWindow::programOver);
  connect(&m_app.console(), &Console::inspectRequested, this, &MainWindow::openInspector);
  connect(&m_app.chainFiles(), &ChainFiles::recoveryCopiesFound, this, &MainWindow::offerRecoveryCopies);
  listenToChainJobs();
  connect(&m_app, &App::showTimestampsChanged, this, &MainWindow::showTimestamps);

  // The channel list and the AI list hold the same entries.
  connect(&table, &ChannelTable::entryAppended, this, [this](const QString& entry) {
    const QSignalBlocker quiet(m_lstChannels);
    m_lstChannels->addItem(entry);
    m_cmbAI->addItem(entry);
  });
  connect(&table, &ChannelTable::entriesTruncated, this, [this](int from) {
    const QSignalBlocker quiet(m_lstChannels);
    while (m_lstChannels->count() > from) delete m_lstChannels->takeItem(m_lstChannels->count() - 1);
    while (m_cmbAI->count() > from) m_cmbAI->removeItem(m_cmbAI->count() - 1);
    // Slots from + 1 on are gone with their chains.
    closeInspectors(from + 1);
  });
  // A query follows its nick.
  connect(&table, &ChannelTable::entryRenamed, this, [this](int pos, const QString& entry) {
    if (QListWidgetItem* item = m_lstChannels->item(pos)) item->setText(entry);
    if (pos < m_cmbAI->count()) m_cmbAI->setItemText(pos, entry);
  });
  connect(&table, &ChannelTable::entriesCleared, this, [this] {
    closeInspectors(1);
    const QSignalBlocker quiet(m_lstChannels);
    m_lstChannels->clear();
    m_cmbAI->clear();
  });

  connect(&table, &ChannelTable::shown, this, &MainWindow::showPanel);
  connect(&table, &ChannelTable::logAppended, this, [this, &table](int slot, const QString& text, const QDateTime& at) {
    if (slot == table.currentSlot()) appendLogText(text + QStringLiteral("\r\n"), at);
  });
  connect(&table, &ChannelTable::logCleared, this, &MainWindow::clearLog);

  connect(&table, &ChannelTable::personShown, this, [this](const QString& entry) { m_lstAllPeople->addItem(entry); });
  connect(&table, &ChannelTable::personHidden, this, [this](int pos) { delete m_lstAllPeople->takeItem(pos); });
  connect(&table, &ChannelTable::personRenamed, this, [this](int pos, const QString& entry) {
    if (QListWidgetItem* item = m_lstAllPeople->item(pos)) item->setText(entry);
  });
  connect(&table, &ChannelTable::peopleCleared, this, [this] { m_lstAllPeople->clear(); });
  // A roster from before a dropped link is shown greyed until the rejoin.
  connect(&table, &ChannelTable::staleChanged, this, [this, &table](int slot, bool stale) {
    if (slot == table.currentSlot()) m_lstAllPeople->setEnabled(!stale);
  });
  connect(&table, &ChannelTable::entriesCleared, this, [this] { m_lstAllPeople->setEnabled(true); });
}

void MainWindow::showPanel() {
  const ChannelTable& table = m_app.channels();
  const ChannelTable::Panel& p = table.panel();
  m_chkListen->setChecked(p.listening);
  m_chkPart->setChecked(p.participating);
  if (const Channel* chan = table.current()) showLog(chan->log);
  m_txtChange->setText(p.percentText);
  m_lstAllPeople->clear();
  m_lstAllPeople->addItems(table.shownPeople());
  m_lstAllPeople->setEnabled(!table.current() || !table.current()->stale);
  m_cmbAI->setCurrentIndex(p.aiSelection >= 0 && p.aiSelection < m_cmbAI->count() ? p.aiSelection : -1);
}

void MainWindow::channelRowChosen(int row) { m_app.channels().select(row); }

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
  m_connect = new ConnectDialog(m_app, this);
  m_connect->show();
}

void MainWindow::openAbout() {
  if (m_about) return;
  m_about = new AboutWindow(this);
  m_about->show();
}

ChainWindow* MainWindow::inspector(int slot) const { return m_inspectors.value(slot); }

ChainWindow* MainWindow::openInspector(int slot) {
  // A channel we left keeps its chain (and its list entry) until its number
  // is given out again, so it can still be looked at.
  if (slot < 1 || !m_app.channels().slot(slot)) return nullptr;
  ChainWindow* w = m_inspectors.value(slot);
  if (!w) {
    w = new ChainWindow(m_app.channels(), slot, this);
    connect(w, &ChainWindow::forgetRequested, this, &MainWindow::forgetWord);
    connect(w, &ChainWindow::importRequested, this, &MainWindow::importLogs);
    m_inspectors.insert(slot, w);
  }
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

QMenu* MainWindow::channelMenu(int row) {
  auto* menu = new QMenu(this);
  const int slot = row + 1;
  menu->addAction(QStringLiteral("&Inspect chain..."), this, [this, slot] { openInspector(slot); });
  menu->addAction(QStringLiteral("Import &logs..."), this, [this, slot] { importLogs(slot); });
  menu->addAction(QStringLiteral("Channel &settings..."), this, [this, slot] { openChannelSettings(slot); });
  return menu;
}

void MainWindow::importLogs(int slot) {
  if (m_import->running()) {
    if (m_importProgress) m_importProgress->raise();
    return;
  }
  if (!m_app.channels().slot(slot)) return;
  const std::optional<QStringList> paths = m_app.chainFiles().fileChooser().chooseOpenMany(
      QDir::homePath(), LogImportJob::fileFilter(), QStringLiteral("Import Logs"));
  if (!paths || !m_import->start(slot, *paths, m_app.session().nick())) return;
  auto* dialog = new QProgressDialog(
      QStringLiteral("Importing logs into the chain of %1...").arg(m_app.channels().slot(slot)->name),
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

ChannelSettingsDialog* MainWindow::openChannelSettings(int slot) {
  if (slot < 1 || !m_app.channels().slot(slot)) return nullptr;
  ChannelSettingsDialog* d = m_channelSettings.value(slot);
  if (!d) {
    d = new ChannelSettingsDialog(m_app.channels(), m_app.bot(), slot, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    m_channelSettings.insert(slot, d);
  }
  d->show();
  d->raise();
  d->activateWindow();
  return d;
}

void MainWindow::closeInspectors(int fromSlot) {
  for (auto it = m_inspectors.begin(); it != m_inspectors.end();) {
    if (it.key() >= fromSlot || !it.value()) {
      if (it.value()) it.value()->close();
      it = m_inspectors.erase(it);
    } else {
      ++it;
    }
  }
}

// The chain window's Forget says what /forget says: the brain words it.
void MainWindow::forgetWord(int slot, const QString& word) {
  Channel* c = m_app.channels().slot(slot);
  if (!c) return;
  const QString where = c->name.isEmpty() ? QStringLiteral("this chain") : QStringLiteral("the chain of ") + c->name;
  m_app.serverPane().add(c->brain.forget(word.toLower(), false, where));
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
  closeInspectors(1);
  if (m_recovery) m_recovery->close();
  for (const QPointer<ChannelSettingsDialog>& d : qAsConst(m_channelSettings))
    if (d) d->close();
}

void MainWindow::appendToPane(QPlainTextEdit* pane, PaneState& st, PanePending& pending, const QString& text,
                              const QDateTime& at, bool moveCaret) {
  if (text.isEmpty()) return;
  // A busy channel brings thousands of lines a second: while the session
  // hands on a step of them, the pane gathers them and takes them in one
  // edit at its end, instead of laying out and scrolling once per line.
  if (m_app.session().handlingLines()) {
    pending.pieces.append({text, at});
    pending.lineBreaks += text.count(QLatin1String("\r\n"));
    return;
  }
  // Anything gathered comes first, so that the order stays.
  flushPane(pane, st, pending, moveCaret);
  putPieces(pane, st, {{text, at}}, moveCaret);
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
        if (st.HasLine) cur.insertBlock();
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

void MainWindow::appendServerText(const QString& text, const QDateTime& at) {
  appendToPane(m_txtServer, m_serverPane, m_serverPending, text, at, true);
}

void MainWindow::appendLogText(const QString& text, const QDateTime& at) {
  appendToPane(m_txtLog, m_logPane, m_logPending, text, at, false);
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

void MainWindow::listenToChainJobs() {
  ChainJobs& jobs = m_app.chainFiles().jobs();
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
