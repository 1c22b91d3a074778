#include "ui/WindowLayout.h"

#include "app/Settings.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// The old layout's gaps between the frame, the server pane and the log (and
// between the log and the roster) are 7 pixels: the splitters' handles fill
// them, so nothing moves at the first size.
constexpr int HandleWidth = 7;
// Where the panes begin under the buttons, and the gap above the command line.
constexpr int PanesTop = 40;
constexpr int GapAboveCommand = 6;
// A pane's label row; the pane starts one pixel before the label ends.
constexpr int LabelRow = 16;
// The least a pane shows: a couple of lines.
constexpr int PaneMinimum = 40;

const QString WidthKey = QStringLiteral("window/width");
const QString HeightKey = QStringLiteral("window/height");
const QString MaximisedKey = QStringLiteral("window/maximised");
const QString PanesKey = QStringLiteral("window/panes");
const QString LogSplitKey = QStringLiteral("window/log-roster");

QStringList SizesText(const QList<int>& sizes) {
  QStringList out;
  for (int s : sizes) out.append(QString::number(s));
  return out;
}

// The remembered sizes, when there is one for each part and all are numbers.
QList<int> SizesOf(const QVariant& v, qsizetype parts) {
  QList<int> out;
  for (const QString& s : v.toStringList()) {
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok || n < 0) return {};
    out.append(n);
  }
  return out.size() == parts ? out : QList<int>();
}

// A pane that showed its last line still shows it when it is made smaller
// (or the find bar takes a row of it): its view follows the end.
void KeepAtEnd(QAbstractScrollArea* pane) {
  QScrollBar* bar = pane->verticalScrollBar();
  auto atEnd = std::make_shared<bool>(true);
  QObject::connect(bar, &QScrollBar::valueChanged, pane, [bar, atEnd](int value) { *atEnd = value >= bar->maximum(); });
  QObject::connect(bar, &QScrollBar::rangeChanged, pane, [bar, atEnd](int, int max) {
    if (*atEnd) bar->setValue(max);
  });
}

}  // namespace

WindowLayout::WindowLayout(const Controls& c, QObject* parent) : QObject(parent), m_c(c) {
  QWidget* w = c.window;
  m_panes = new QSplitter(Qt::Vertical, w);
  m_panes->setObjectName(QStringLiteral("splPanes"));
  m_serverBlock = new QWidget(m_panes);
  m_serverBlock->setObjectName(QStringLiteral("blkServer"));
  m_logBlock = new QWidget(m_panes);
  m_logBlock->setObjectName(QStringLiteral("blkLog"));
  m_logSplit = new QSplitter(Qt::Horizontal, m_logBlock);
  m_logSplit->setObjectName(QStringLiteral("splLog"));

  // Base places are taken before anything moves.
  m_frameBaseSize = c.frame->size();
  for (QWidget* f : c.frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    m_frameBase.insert(f, f->geometry());

  const int serverHeight = c.server->geometry().bottom() + 1 - c.serverLabel->y();
  const int logHeight = qMax(c.log->height(), c.roster->height()) + LabelRow;
  m_panes->addWidget(c.frame);
  m_panes->addWidget(m_serverBlock);
  m_panes->addWidget(m_logBlock);
  c.serverLabel->setParent(m_serverBlock);
  c.server->setParent(m_serverBlock);
  for (QWidget* x : {c.logLabel, c.topic, c.findBar})
    if (x) x->setParent(m_logBlock);
  m_logSplit->addWidget(c.log);
  m_logSplit->addWidget(c.roster);
  const int logWidth = c.log->width(), rosterWidth = c.roster->width();

  for (QSplitter* s : {m_panes, m_logSplit}) {
    s->setHandleWidth(HandleWidth);
    s->setChildrenCollapsible(false);
    // Drawn as the rest is laid out, not only after the mouse lets go.
    s->setOpaqueResize(true);
  }
  c.frame->setMinimumSize(m_frameBaseSize);
  m_serverBlock->setMinimumHeight(LabelRow + PaneMinimum);
  m_logBlock->setMinimumHeight(LabelRow + PaneMinimum);
  c.log->setMinimumWidth(120);
  c.roster->setMinimumWidth(60);

  const QSize first = defaultSize();
  m_panes->setGeometry(0, PanesTop, first.width(), first.height() - PanesTop - c.command->height() - GapAboveCommand);
  m_panes->setSizes({m_frameBaseSize.height(), serverHeight, logHeight});
  m_logSplit->setGeometry(0, LabelRow, first.width(), logHeight - LabelRow);
  m_logSplit->setSizes({logWidth, rosterWidth});

  for (QWidget* pane : {c.server, c.log})
    if (auto* area = qobject_cast<QAbstractScrollArea*>(pane)) KeepAtEnd(area);
  for (QWidget* watched : {w, c.frame, m_serverBlock, m_logBlock}) watched->installEventFilter(this);
  if (c.findBar) c.findBar->installEventFilter(this);
  w->setMinimumSize(minimumSize());
  w->resize(first);
  placeWindow();
  placeFrame();
  placeServerBlock();
  placeLogBlock();
}

bool WindowLayout::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t == QEvent::Resize) {
    if (watched == m_c.window) placeWindow();
    if (watched == m_c.frame) placeFrame();
    if (watched == m_serverBlock) placeServerBlock();
    if (watched == m_logBlock) placeLogBlock();
  }
  // The find bar takes its row from the log while it is open.
  if (watched == m_c.findBar && (t == QEvent::Show || t == QEvent::Hide)) placeLogBlock();
  return QObject::eventFilter(watched, event);
}

// What the splitter's length gained (or lost) goes to the parts by their
// shares; a part that cannot give any more, by its minimum, gives no more.
void WindowLayout::share(QSplitter* s, QList<int> sizes, const QList<int>& shares, const QList<int>& minimums,
                         int length) {
  if (sizes.size() != shares.size()) return;
  int had = 0;
  for (int x : sizes) had += x;
  const int now = length - s->handleWidth() * int(sizes.size() - 1);
  int delta = now - had;
  if (had <= 0 || now <= 0) return;
  if (delta > 0) {
    int total = 0;
    for (int x : shares) total += x;
    int given = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
      const int part = i == sizes.size() - 1 ? 0 : delta * shares[i] / total;
      sizes[i] += part;
      given += part;
    }
    // The rest of the division to the part with the largest share.
    sizes[std::max_element(shares.begin(), shares.end()) - shares.begin()] += delta - given;
  } else if (delta < 0) {
    // Given back as it was gained, so that a window made larger and then
    // smaller again looks as before; a part at its minimum gives no more,
    // and what it kept back comes from the largest shares then.
    int total = 0;
    for (int x : shares) total += x;
    const int lost = -delta;
    for (qsizetype i = 0; i + 1 < sizes.size() && total > 0; ++i) {
      const int take = qMin(lost * shares[i] / total, qMax(0, sizes[i] - minimums[i]));
      sizes[i] -= take;
      delta += take;
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < sizes.size(); ++i) order.append(i);
    std::stable_sort(order.begin(), order.end(), [&shares](qsizetype a, qsizetype b) { return shares[a] > shares[b]; });
    for (qsizetype i : order) {
      const int take = qMin(-delta, qMax(0, sizes[i] - minimums[i]));
      sizes[i] -= take;
      delta += take;
    }
  }
  s->setSizes(sizes);
}

void WindowLayout::placeWindow() {
  const QSize s = m_c.window->size();
  const int commandHeight = m_c.command->height();
  m_c.command->setGeometry(0, s.height() - commandHeight, s.width(), commandHeight);
  const int height = s.height() - PanesTop - commandHeight - GapAboveCommand;
  // The frame keeps its height; of the room the window gains, the log takes
  // the most, as the pane read the most.
  const QList<int> sizes = m_panes->sizes();
  m_panes->setGeometry(0, PanesTop, s.width(), height);
  share(m_panes, sizes, {0, 1, 4},
        {m_frameBaseSize.height(), m_serverBlock->minimumHeight(), m_logBlock->minimumHeight()}, height);
}

void WindowLayout::placeFrame() {
  const int dx = m_c.frame->width() - m_frameBaseSize.width();
  const int dy = m_c.frame->height() - m_frameBaseSize.height();
  for (auto it = m_frameBase.cbegin(); it != m_frameBase.cend(); ++it) {
    QRect r = it.value();
    QWidget* x = it.key();
    if (x == m_c.channelList) {
      r.setSize(r.size() + QSize(dx, dy));
    } else if (x == m_c.percentBox) {
      r.translate(0, dy);
      r.setWidth(r.width() + dx);
    } else if (x == m_c.percentButton) {
      r.translate(dx, dy);
    } else if (m_c.frameBottom.contains(x)) {
      r.translate(0, dy);
    }
    x->setGeometry(r);
  }
}

void WindowLayout::placeServerBlock() {
  const QSize s = m_serverBlock->size();
  m_c.serverLabel->move(0, 0);
  m_c.server->setGeometry(0, LabelRow, s.width(), s.height() - LabelRow);
}

void WindowLayout::placeLogBlock() {
  const QSize s = m_logBlock->size();
  m_c.logLabel->move(0, 0);
  if (m_c.topic) {
    const int x = m_c.logLabel->x() + m_c.logLabel->width() + HandleWidth;
    m_c.topic->setGeometry(x, 0, qMax(0, s.width() - x), m_c.logLabel->height());
  }
  int top = LabelRow;
  if (m_c.findBar && !m_c.findBar->isHidden()) {
    const int h = m_c.findBar->sizeHint().height();
    m_c.findBar->setGeometry(0, m_c.logLabel->height(), s.width(), h);
    top = m_c.logLabel->height() + h;
  }
  const QList<int> sizes = m_logSplit->sizes();
  m_logSplit->setGeometry(0, top, s.width(), qMax(0, s.height() - top));
  // The roster keeps its width; the log takes what the window gains.
  share(m_logSplit, sizes, {1, 0}, {m_c.log->minimumWidth(), m_c.roster->minimumWidth()}, s.width());
}

void WindowLayout::restore(const Settings& settings) {
  const QSize first = defaultSize();
  const QSize least = minimumSize();
  // A size the window cannot take (smaller than it can be, or no number) is
  // left for the first one; the window system keeps a big one on the screen.
  auto remembered = [&settings](const QString& key, int fallback, int smallest) {
    bool ok = false;
    const int n = settings.value(key).toInt(&ok);
    return ok && n >= smallest && n <= 16384 ? n : fallback;
  };
  QSize size(remembered(WidthKey, first.width(), least.width()), remembered(HeightKey, first.height(), least.height()));
  // A size saved on a bigger screen, or at a smaller scale, would leave the
  // window's far side off this one.
  if (const QScreen* screen = m_c.window->screen())
    size = size.boundedTo(screen->availableGeometry().size()).expandedTo(least);
  m_c.window->resize(size);
  // Laid out at once, hidden as the window still is, so that the sizes are
  // taken at the lengths they were saved at.
  placeWindow();
  if (const QList<int> sizes = SizesOf(settings.value(PanesKey), 3); !sizes.isEmpty()) m_panes->setSizes(sizes);
  placeFrame();
  placeServerBlock();
  placeLogBlock();
  if (const QList<int> sizes = SizesOf(settings.value(LogSplitKey), 2); !sizes.isEmpty()) m_logSplit->setSizes(sizes);
  if (settings.value(MaximisedKey, false).toBool())
    m_c.window->setWindowState(m_c.window->windowState() | Qt::WindowMaximized);
}

void WindowLayout::save(Settings& settings) const {
  const bool maximised = m_c.window->isMaximized();
  settings.setValue(MaximisedKey, maximised);
  // A maximised window's own size is the screen's; the one to come back to
  // is the size it had before.
  const QSize normal = maximised ? m_c.window->normalGeometry().size() : m_c.window->size();
  if (normal.isValid() && !normal.isEmpty()) {
    settings.setValue(WidthKey, normal.width());
    settings.setValue(HeightKey, normal.height());
  }
  settings.setValue(PanesKey, SizesText(m_panes->sizes()));
  settings.setValue(LogSplitKey, SizesText(m_logSplit->sizes()));
}
