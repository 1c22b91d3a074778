#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

class App;
class ChannelTable;
struct NetworkParts;

// The window's channel list: every network's entries, each network's own
// entry (which stands for its server pane) with its channels, chain files
// and other entries under it. With one network there is no network entry,
// and the list reads as that network's table lists its slots. The AI list
// offers the same entries but the networks' own.
class ChannelList : public QAbstractListModel {
  Q_OBJECT

 public:
  // What an entry stands for.
  enum class Kind { Network, Channel, Query, File };
  enum Role {
    KindRole = Qt::UserRole + 1,
    // 1 for an entry under a network's own entry, else 0.
    DepthRole,
    // The channel was left (our PART or a KICK); the tool tip says how.
    LeftRole,
    // A line for the operator came while another entry was shown: a
    // highlight in a channel, any message in a query.
    UnseenRole,
  };
  struct Entry {
    Kind kind = Kind::Network;
    NetworkParts* network = nullptr;
    // The entry's slot in the network's table; 0 for the network's own.
    int slot = 0;
    bool operator==(const Entry& o) const { return kind == o.kind && network == o.network && slot == o.slot; }
  };

  explicit ChannelList(App& app, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The entry at row, or null.
  const Entry* entry(int row) const;
  // The row of a network's slot (0: its own entry); -1 for none.
  int rowOf(const NetworkParts* network, int slot) const;
  // The row that stands for where the operator is: the current network's
  // current slot, else that network's own entry; -1 for none.
  int currentRow() const;
  // What an entry is called in the AI list: with several networks, the
  // network's name before it.
  QString chainText(const Entry& e) const;
  // What kind of entry a table's slot makes.
  static Kind kindOf(const ChannelTable& table, int slot);

 private:
  void watch(NetworkParts& parts);
  void rebuild();
  void rowChanged(const NetworkParts* network, int slot);

  App& m_app;
  QList<Entry> m_rows;
};
