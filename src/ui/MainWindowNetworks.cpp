// The main window's side of several networks: the channel list grouped under
// them, the server pane of the chosen one, and the panel following the
// current network's current channel.
#include "app/App.h"
#include "ui/MainWindow.h"
#include "ui/RecoveryDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// Entries under a network's own entry are drawn indented, as in a tree.
constexpr int IndentPixels = 12;

class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(index.data(ChannelList::DepthRole).toInt() * IndentPixels, 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) +
           QSize(index.data(ChannelList::DepthRole).toInt() * IndentPixels, 0);
  }
};

}  // namespace

NetworkParts& MainWindow::here() { return m_app.currentNetwork(); }

ChannelTable& MainWindow::table() { return here().network.channels(); }

void MainWindow::watchNetwork(NetworkParts& parts) {
  const ServerPane* pane = &parts.pane;
  connect(&parts.pane, &ServerPane::appended, this,
          [this, pane](const QString& text, const QDateTime& at) { appendServerText(pane, text, at); });
  connect(&parts.network.session(), &IrcSession::linesHandled, this, &MainWindow::flushPanes);
  connect(&parts.chainFiles, &ChainFiles::recoveryCopiesFound, this,
          [this, files = &parts.chainFiles](const QStringList& paths) { offerRecoveryCopies(*files, paths); });
  listenToChainJobs(parts.chainFiles);
  watchTable(parts);
}

void MainWindow::setUpChannelList() { m_lstChannels->setItemDelegate(new IndentDelegate(m_lstChannels)); }

void MainWindow::offerRecoveryCopies(ChainFiles& files, const QStringList& paths) {
  if (paths.isEmpty()) return;
  // One offer per network; each loads into its own network's table.
  m_recoveries.removeAll(nullptr);
  auto* d = new RecoveryDialog(files, paths, this);
  m_recoveries.append(d);
  d->open();
}

void MainWindow::fillChannelList() {
  {
    const QSignalBlocker quiet(m_lstChannels);
    m_lstChannels->clear();
    m_cmbAI->clear();
    m_aiRows.clear();
    for (int row = 0; row < m_list->rowCount(); ++row) {
      const ChannelList::Entry& e = *m_list->entry(row);
      m_lstChannels->addItem(new QListWidgetItem);
      drawEntry(row);
      if (e.kind == ChannelList::Kind::Network) continue;
      m_cmbAI->addItem(m_list->chainText(e));
      m_aiRows.append(e);
    }
  }
  selectCurrentRow();
  showAiChoice();
}

void MainWindow::drawEntry(int row) {
  QListWidgetItem* item = m_lstChannels->item(row);
  const ChannelList::Entry* e = m_list->entry(row);
  if (!item || !e) return;
  const QModelIndex at = m_list->index(row);
  item->setText(at.data().toString());
  item->setData(ChannelList::DepthRole, at.data(ChannelList::DepthRole));
  item->setData(ChannelList::KindRole, at.data(ChannelList::KindRole));
  item->setToolTip(at.data(Qt::ToolTipRole).toString());
  QFont f = m_lstChannels->font();
  f.setBold(e->kind == ChannelList::Kind::Network);
  // A channel left (a PART, a KICK) stays listed until its number is given
  // out again: drawn grey and slanted, the tool tip says why.
  const bool left = at.data(ChannelList::LeftRole).toBool();
  // One with lines for the operator not yet seen stands out until shown.
  const bool unseen = at.data(ChannelList::UnseenRole).toBool();
  f.setItalic(left);
  if (unseen) f.setBold(true);
  item->setFont(f);
  const QPalette& colours = m_lstChannels->palette();
  item->setForeground(unseen ? colours.color(QPalette::Active, QPalette::Link)
                             : colours.color(left ? QPalette::Disabled : QPalette::Active, QPalette::Text));
  if (e->kind != ChannelList::Kind::Network) {
    const int pos = int(m_aiRows.indexOf(*e));
    if (pos >= 0) m_cmbAI->setItemText(pos, m_list->chainText(*e));
  }
}

void MainWindow::selectCurrentRow() {
  int row = m_list->currentRow();
  // A network's own entry the operator chose stays chosen until its current
  // channel changes.
  if (m_pickedNetwork == &here() && m_pickedSlot == table().currentSlot() && m_list->rowOf(m_pickedNetwork, 0) >= 0)
    row = m_list->rowOf(m_pickedNetwork, 0);
  else
    m_pickedNetwork = nullptr;
  const QSignalBlocker quiet(m_lstChannels);
  if (row < 0) {
    m_lstChannels->setCurrentRow(-1);
    m_lstChannels->clearSelection();
    return;
  }
  m_lstChannels->setCurrentRow(row);
}

void MainWindow::showAiChoice() {
  const Channel* c = table().current();
  // A chain of the channel's own network as the panel says; one of another
  // network as the channel names it.
  NetworkParts* from = &here();
  int slot = table().panel().aiSelection + 1;
  if (c && !c->aiNetwork.isEmpty()) std::tie(from, slot) = m_app.answeringSlot(here(), *c);
  int pos = -1;
  for (qsizetype i = 0; c && i < m_aiRows.size() && pos < 0; ++i)
    if (m_aiRows[i].network == from && m_aiRows[i].slot == slot) pos = int(i);
  m_cmbAI->setCurrentIndex(pos);
}

void MainWindow::channelRowChosen(int row) {
  const ChannelList::Entry* e = m_list->entry(row);
  if (!e) return;
  NetworkParts& parts = *e->network;
  // A network's own entry shows its server pane; its channel stays current.
  const bool own = e->kind == ChannelList::Kind::Network;
  m_pickedNetwork = own ? &parts : nullptr;
  m_pickedSlot = parts.network.channels().currentSlot();
  m_app.setCurrentNetwork(parts);
  if (!own) parts.network.channels().select(e->slot - 1);
  selectCurrentRow();
}

void MainWindow::showNetwork() {
  NetworkParts& parts = here();
  if (m_shownPane != &parts.pane) {
    flushPanes();
    m_shownPane = &parts.pane;
    m_txtServer->clear();
    m_serverPane = PaneState{};
    // Its own lines, as many as the pane keeps.
    m_serverPending = m_serverHistory.value(m_shownPane);
    flushPane(m_txtServer, m_serverPane, m_serverPending, true);
  }
  if (table().current())
    table().show();
  else
    clearPanel();
  selectCurrentRow();
}

void MainWindow::clearPanel() {
  m_chkListen->setChecked(false);
  m_chkPart->setChecked(false);
  m_txtChange->clear();
  clearLog();
  m_lstAllPeople->clear();
  m_lstAllPeople->setEnabled(true);
  m_cmbAI->setCurrentIndex(-1);
}
