#include "ui/MainWindow.h"

#include "channels/ChainFiles.h"
#include "channels/Panel.h"
#include "console/CommandLine.h"
#include "core/AppState.h"
#include "core/LineLog.h"
#include "irc/Framing.h"
#include "irc/Session.h"
#include "ui/AboutWindow.h"
#include "ui/ConnectDialog.h"
#include "ui/Logo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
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

MainWindow::MainWindow(AppState& state, Connection& tcp, Random& rng, FileChooser& files, QWidget* parent)
    : QWidget(parent), m_ctx{state, tcp, *this, rng, files} {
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

  // The client area spans the controls: the widest row is 6015 twips and the
  // command line ends at 6375.
  setFixedSize(6015 / TwipsPerPixel, 6375 / TwipsPerPixel);
  move(3090 / TwipsPerPixel, 1230 / TwipsPerPixel);

  m_timer.setInterval(500);
  connect(&m_timer, &QTimer::timeout, this, [this] { Timer_Timer(m_ctx); });
  m_quitTimer.setSingleShot(true);
  m_quitTimer.setInterval(5000);
  connect(&m_quitTimer, &QTimer::timeout, this, &MainWindow::endWithoutServer);
}

ConnectDialog* MainWindow::connectDialog() const { return m_connect; }

AboutWindow* MainWindow::aboutWindow() const { return m_about; }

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
  connect(m_cmdDiscon, &QPushButton::clicked, this, [this] { cmdDiscon_Click(m_ctx); });
  // Only the operator's own clicks reach the core: the core sets these
  // controls itself and must not hear its own changes back.
  connect(m_chkListen, &QCheckBox::clicked, this, [this](bool on) { chkListen_Click(m_ctx, on ? 1 : 0); });
  connect(m_chkPart, &QCheckBox::clicked, this, [this](bool on) { chkPart_Click(m_ctx, on ? 1 : 0); });
  connect(m_cmbAI, &QComboBox::activated, this, [this](int pos) { cmbAI_Click(m_ctx, pos); });
  // A press shows the channel under the mouse, also when it is the highlighted
  // entry already (our own JOIN moves the panel but not the highlight).
  // Selection changes by keyboard come through currentRowChanged.
  connect(m_lstChannels, &QListWidget::pressed, this, [this](const QModelIndex& index) {
    if (index.isValid()) channelRowChosen(index.row());
  });
  connect(m_lstChannels, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && QApplication::mouseButtons() == Qt::NoButton) channelRowChosen(row);
  });
  connect(m_cmdChange, &QPushButton::clicked, this, [this] { cmdChange_Click(m_ctx, m_txtChange->text()); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(m_ctx, m_txtNewChan->text()); });
  connect(m_cmdLoad, &QPushButton::clicked, this, [this] { cmdLoad_Click(m_ctx); });
  connect(m_cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(m_ctx); });
  connect(m_txtCmd, &QLineEdit::returnPressed, this, &MainWindow::commandEntered);
}

void MainWindow::channelRowChosen(int row) { lstChannels_Click(m_ctx, row); }

void MainWindow::commandEntered() {
  const QString text = m_txtCmd->text();
  if (text.isEmpty()) return;
  txtCmd_Enter(m_ctx, text);
  m_txtCmd->clear();
}

void MainWindow::openConnectDialog() {
  if (m_connect) return;
  m_connect = new ConnectDialog(m_ctx, this);
  m_connect->show();
}

void MainWindow::openAbout() {
  if (m_about) return;
  m_about = new AboutWindow(this);
  m_about->show();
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
  if (!m_ending && !Form_QueryUnload(m_ctx)) {
    // The quit line is out; the server's close ends the program. A server
    // that never closes must not keep it running.
    if (!m_quitTimer.isActive()) m_quitTimer.start();
    event->ignore();
    return;
  }
  event->accept();
  closeOtherWindows();
  if (!m_ending) {
    m_ending = true;
    m_timer.stop();
    m_quitTimer.stop();
    emit programEnded();
  }
}

void MainWindow::requestQuit() {
  if (m_ending) return;
  if (m_ctx.S.Quitting)
    endWithoutServer();
  else
    close();
}

void MainWindow::endWithoutServer() {
  if (m_ending) return;
  m_quitTimer.stop();
  // As if the server had closed: our side closes, the unsaved chains get
  // their recovery copies and the program ends.
  m_ctx.S.Quitting = true;
  TCP_Close(m_ctx);
}

void MainWindow::closeOtherWindows() {
  if (m_connect) m_connect->close();
  if (m_about) m_about->close();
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

void MainWindow::AppendServerText(const QString& text) { appendToPane(m_txtServer, m_serverPane, text, true); }

void MainWindow::AppendLogText(const QString& text) { appendToPane(m_txtLog, m_logPane, text, false); }

void MainWindow::SetLog(const LineLog& log) {
  m_txtLog->setPlainText(log.AllLines().join(QLatin1Char('\n')));
  m_logPane = PaneState{log.LineCount() > 0, false};
  // A channel shown afresh opens on its latest lines.
  m_txtLog->verticalScrollBar()->setValue(m_txtLog->verticalScrollBar()->maximum());
}

void MainWindow::ClearLog() {
  m_txtLog->clear();
  m_logPane = PaneState{};
}

void MainWindow::ListAppend(ListId list, const QString& entry) {
  switch (list) {
    case ListId::Channels: {
      const QSignalBlocker quiet(m_lstChannels);
      m_lstChannels->addItem(entry);
      break;
    }
    case ListId::AI:
      m_cmbAI->addItem(entry);
      break;
    case ListId::People:
      m_lstAllPeople->addItem(entry);
      break;
  }
}

void MainWindow::ListRemoveAt(ListId list, int pos) {
  switch (list) {
    case ListId::Channels: {
      const QSignalBlocker quiet(m_lstChannels);
      delete m_lstChannels->takeItem(pos);
      break;
    }
    case ListId::AI:
      m_cmbAI->removeItem(pos);
      break;
    case ListId::People:
      delete m_lstAllPeople->takeItem(pos);
      break;
  }
}

void MainWindow::ListClear(ListId list) {
  switch (list) {
    case ListId::Channels: {
      const QSignalBlocker quiet(m_lstChannels);
      m_lstChannels->clear();
      break;
    }
    case ListId::AI:
      m_cmbAI->clear();
      break;
    case ListId::People:
      m_lstAllPeople->clear();
      break;
  }
}

int MainWindow::ListCount(ListId list) const {
  switch (list) {
    case ListId::Channels:
      return m_lstChannels->count();
    case ListId::AI:
      return m_cmbAI->count();
    case ListId::People:
      return m_lstAllPeople->count();
  }
  return 0;
}

QString MainWindow::ListItem(ListId list, int pos) const {
  switch (list) {
    case ListId::Channels:
      return m_lstChannels->item(pos) ? m_lstChannels->item(pos)->text() : QString();
    case ListId::AI:
      return m_cmbAI->itemText(pos);
    case ListId::People:
      return m_lstAllPeople->item(pos) ? m_lstAllPeople->item(pos)->text() : QString();
  }
  return QString();
}

void MainWindow::SetAiSelection(int pos) { m_cmbAI->setCurrentIndex(pos >= 0 && pos < m_cmbAI->count() ? pos : -1); }

void MainWindow::SetListen(int value) { m_chkListen->setChecked(value != 0); }

void MainWindow::SetParticipate(int value) { m_chkPart->setChecked(value != 0); }

void MainWindow::SetPercentText(const QString& text) { m_txtChange->setText(text); }

void MainWindow::SetCaption(const QString& caption) { setWindowTitle(caption); }

void MainWindow::SetTimerEnabled(bool on) {
  if (on && !m_timer.isActive()) m_timer.start();
  if (!on) m_timer.stop();
}

void MainWindow::EndProgram() {
  if (m_ending) return;
  m_ending = true;
  m_timer.stop();
  m_quitTimer.stop();
  closeOtherWindows();
  close();
  emit programEnded();
}
