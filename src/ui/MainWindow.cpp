#include "ui/MainWindow.h"

#include "app/App.h"
#include "channels/LineLog.h"
#include "ui/AboutWindow.h"
#include "ui/ChannelSettingsDialog.h"
#include "ui/ConnectDialog.h"
#include "ui/InspectorWindow.h"
#include "ui/Logo.h"
#include "ui/RecoveryDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

#include <utility>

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
  pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace

MainWindow::MainWindow(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Zibbet's Chain"));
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
}

void MainWindow::listenToApp() {
  ChannelTable& table = m_app.channels();
  connect(&m_app.serverPane(), &ServerPane::appended, this, &MainWindow::appendServerText);
  connect(&m_app, &App::captionChanged, this, &QWidget::setWindowTitle);
  connect(&m_app, &App::programEnded, this, &MainWindow::programOver);
  connect(&m_app.console(), &Console::inspectRequested, this, &MainWindow::openInspector);
  connect(&m_app.chainFiles(), &ChainFiles::recoveryCopiesFound, this, &MainWindow::offerRecoveryCopies);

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
  connect(&table, &ChannelTable::entriesCleared, this, [this] {
    closeInspectors(1);
    const QSignalBlocker quiet(m_lstChannels);
    m_lstChannels->clear();
    m_cmbAI->clear();
  });

  connect(&table, &ChannelTable::shown, this, &MainWindow::showPanel);
  connect(&table, &ChannelTable::logAppended, this, [this, &table](int slot, const QString& text) {
    if (slot == table.currentSlot()) appendLogText(text + QStringLiteral("\r\n"));
  });
  connect(&table, &ChannelTable::logCleared, this, &MainWindow::clearLog);

  connect(&table, &ChannelTable::personShown, this, [this](const QString& entry) { m_lstAllPeople->addItem(entry); });
  connect(&table, &ChannelTable::personHidden, this, [this](int pos) { delete m_lstAllPeople->takeItem(pos); });
  connect(&table, &ChannelTable::peopleCleared, this, [this] { m_lstAllPeople->clear(); });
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
  m_cmbAI->setCurrentIndex(p.aiSelection >= 0 && p.aiSelection < m_cmbAI->count() ? p.aiSelection : -1);
}

void MainWindow::channelRowChosen(int row) { m_app.channels().select(row); }

void MainWindow::commandEntered() {
  const QString text = m_txtCmd->text();
  if (text.isEmpty()) return;
  m_app.console().enter(text);
  m_txtCmd->clear();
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

InspectorWindow* MainWindow::inspector(int slot) const { return m_inspectors.value(slot); }

InspectorWindow* MainWindow::openInspector(int slot) {
  // A channel we left keeps its chain (and its list entry) until its number
  // is given out again, so it can still be looked at.
  if (slot < 1 || !m_app.channels().slot(slot)) return nullptr;
  InspectorWindow* w = m_inspectors.value(slot);
  if (!w) {
    w = new InspectorWindow(m_app.channels(), slot, this);
    connect(w, &InspectorWindow::forgetRequested, this, &MainWindow::forgetWord);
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
  menu->addAction(QStringLiteral("Channel &settings..."), this, [this, slot] { openChannelSettings(slot); });
  return menu;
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

// Removing words from a chain is not there yet; the operator hears so
// instead of a silent nothing.
void MainWindow::forgetWord(int slot, const QString& word) {
  Q_UNUSED(slot);
  m_app.serverPane().add(QStringLiteral("Forgetting \"%1\" is not available yet.").arg(word));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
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

void MainWindow::appendToPane(QPlainTextEdit* pane, PaneState& st, const QString& text, bool moveCaret) {
  if (text.isEmpty()) return;
  QScrollBar* bar = pane->verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();

  QStringList lines = text.split(QLatin1String("\r\n"));
  // What follows the last line break: empty when the text ends in one.
  const QString tail = lines.takeLast();

  QTextCursor cur(pane->document());
  cur.movePosition(QTextCursor::End);
  cur.beginEditBlock();
  bool continuesLine = st.Open;
  auto put = [&](const QString& line) {
    if (!continuesLine) {
      if (st.HasLine) cur.insertBlock();
      st.HasLine = true;
    }
    continuesLine = false;
    cur.insertText(line);
  };
  for (const QString& line : std::as_const(lines)) put(line);
  if (!tail.isEmpty()) put(tail);
  st.Open = !tail.isEmpty();
  cur.endEditBlock();

  if (moveCaret) {
    pane->moveCursor(QTextCursor::End);
    pane->ensureCursorVisible();
  } else if (atEnd) {
    // The caret stays where the operator left it; the view follows new lines
    // only while it was showing the end.
    bar->setValue(bar->maximum());
  }
}

void MainWindow::appendServerText(const QString& text) { appendToPane(m_txtServer, m_serverPane, text, true); }

void MainWindow::appendLogText(const QString& text) { appendToPane(m_txtLog, m_logPane, text, false); }

void MainWindow::showLog(const LineLog& log) {
  m_txtLog->setPlainText(log.allLines().join(QLatin1Char('\n')));
  m_logPane = PaneState{log.lineCount() > 0, false};
  // A channel shown afresh opens on its latest lines.
  m_txtLog->verticalScrollBar()->setValue(m_txtLog->verticalScrollBar()->maximum());
}

void MainWindow::clearLog() {
  m_txtLog->clear();
  m_logPane = PaneState{};
}
