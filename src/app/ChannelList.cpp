/*
 * Flattens the channel tables of the open networks into one list of rows that Qt views read
 * through data(). Table signals take two paths: changes to which entries exist, or to their names
 * or kinds, run rebuild(), which fills m_rows anew, while changes to one entry's state run
 * rowChanged(), which only announces that row. A row holds a network pointer and a slot number,
 * and data() reads text and state through them at call time, so rows must go before their network
 * does.
 */
#include "app/ChannelList.h"

#include "app/App.h"

ChannelList::ChannelList(App& app, QObject* parent) : QAbstractListModel(parent), m_app(app) {
  // networkOpened tells only of later networks, so those already open are hooked up here.
  for (NetworkParts* parts : app.allNetworks()) watch(*parts);
  connect(&app, &App::networkOpened, this, [this](NetworkParts& parts) {
    watch(parts);
    rebuild();
  });
  // Before the network's table goes: no entry may lead to it.
  connect(&app, &App::networkClosing, this, [this](NetworkParts& parts) {
    beginResetModel();
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [&parts](const Entry& e) { return e.network == &parts; }),
                 m_rows.end());
    endResetModel();
  });
  // Closing one of two networks leaves the other's heading row in place; this rebuild drops it
  // once allNetworks() gives a single network.
  connect(&app, &App::networkClosed, this, &ChannelList::rebuild);
  // The first network is named by its host, which a Connect may change.
  connect(&app, &App::captionChanged, this, [this] {
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1));
  });
  rebuild();
}

void ChannelList::watch(NetworkParts& parts) {
  ChannelTable& table = parts.network.channels();
  connect(&table, &ChannelTable::entryAppended, this, &ChannelList::rebuild);
  connect(&table, &ChannelTable::entriesTruncated, this, &ChannelList::rebuild);
  connect(&table, &ChannelTable::entriesCleared, this, &ChannelList::rebuild);
  // A query follows its nick; one opened again changes its kind back.
  connect(&table, &ChannelTable::entryRenamed, this, &ChannelList::rebuild);
  // The kind is stored in the row, not read in data(), so rowChanged() would only announce the old
  // one again.
  connect(&table, &ChannelTable::queryOpened, this, &ChannelList::rebuild);
  connect(&table, &ChannelTable::slotLeft, this, [this, &parts](int slot) { rowChanged(&parts, slot); });
  connect(&table, &ChannelTable::unseenHighlightChanged, this, [this, &parts](int slot) { rowChanged(&parts, slot); });
  // A slot's entry comes before its channel's name does.
  connect(&table, &ChannelTable::channelOpened, this, [this, &parts](int slot) { rowChanged(&parts, slot); });
  // A loaded chain file's too; its slot, the newest, is shown then.
  connect(&table, &ChannelTable::shown, this, [this, &parts] { rowChanged(&parts, parts.network.channels().count()); });
}

void ChannelList::rebuild() {
  // A reset invalidates row numbers and persistent indexes; look a row up again with rowOf() or
  // currentRow().
  beginResetModel();
  m_rows.clear();
  const std::vector<NetworkParts*> networks = m_app.allNetworks();
  const bool several = networks.size() > 1;
  for (NetworkParts* parts : networks) {
    if (several) m_rows.append({Kind::Network, parts, 0});
    const ChannelTable& table = parts->network.channels();
    for (qsizetype pos = 0; pos < table.listEntries().size(); ++pos) {
      // Slots count from 1, which leaves 0 for heading rows. Two networks with two and one filled
      // slots give rows 0 (heading), 1, 2, 3 (heading) and 4, so row 4 is slot 1 of the second.
      const int slot = int(pos) + 1;
      if (table.slot(slot)) m_rows.append({kindOf(table, slot), parts, slot});
    }
  }
  endResetModel();
}

void ChannelList::rowChanged(const NetworkParts* network, int slot) {
  const int row = rowOf(network, slot);
  if (row >= 0) emit dataChanged(index(row), index(row));
}

int ChannelList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// The pointer leads into m_rows and holds only until the rows next change.
const ChannelList::Entry* ChannelList::entry(int row) const {
  return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int ChannelList::rowOf(const NetworkParts* network, int slot) const {
  for (qsizetype row = 0; row < m_rows.size(); ++row)
    if (m_rows[row].network == network && m_rows[row].slot == slot) return int(row);
  return -1;
}

int ChannelList::currentRow() const {
  NetworkParts& here = m_app.currentNetwork();
  const ChannelTable& table = here.network.channels();
  // With no current slot, or one without a row, the heading row is used; a single network has
  // none, so the result is then -1.
  const int row = table.current() ? rowOf(&here, table.currentSlot()) : -1;
  return row >= 0 ? row : rowOf(&here, 0);
}

QString ChannelList::chainText(const Entry& e) const {
  const QString entry = e.network->network.channels().entryOf(e.slot);
  if (m_app.allNetworks().size() < 2) return entry;
  return m_app.nameOf(*e.network) + QLatin1Char('/') + entry;
}

ChannelList::Kind ChannelList::kindOf(const ChannelTable& table, int slot) {
  switch (table.kindOf(slot)) {
    case SlotKind::File:
      return Kind::File;
    case SlotKind::Query:
      return Kind::Query;
    default:
      return Kind::Channel;
  }
}

QVariant ChannelList::data(const QModelIndex& index, int role) const {
  const Entry* e = entry(index.row());
  if (!e || index.column() != 0) return {};
  const ChannelTable& table = e->network->network.channels();
  // A heading row has slot 0, so its kind is checked before c is used.
  const Channel* c = table.slot(e->slot);
  // An emptied slot keeps its entry until its number is given out again.
  const bool left = e->kind != Kind::Network && c && c->name.isEmpty();
  switch (role) {
    case Qt::DisplayRole:
      return e->kind == Kind::Network ? m_app.nameOf(*e->network) : table.entryOf(e->slot);
    case Qt::ToolTipRole:
      if (left) return c->leftNote.isEmpty() ? QStringLiteral("Not in this channel any more") : c->leftNote;
      return {};
    case KindRole:
      return int(e->kind);
    case DepthRole:
      // No heading row for the network means a single network, whose entries stay at depth 0.
      return e->kind == Kind::Network || rowOf(e->network, 0) < 0 ? 0 : 1;
    case LeftRole:
      return left;
    case UnseenRole:
      return e->kind != Kind::Network && c && c->unseenHighlight;
    default:
      return {};
  }
}
