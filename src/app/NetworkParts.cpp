#include "app/NetworkParts.h"

#include "app/Settings.h"

NetworkParts::NetworkParts(const QString& name, Connection& connection, Settings& settings, ServerPane& pane,
                           FileChooser& files, const DataFolders& folders, Random& rng)
    : name(name),
      settings(&settings),
      network(connection, QStringLiteral(ZIBBET_VERSION), pane),
      chainFiles(network.channels(), pane, files, folders),
      bot(network.channels(), network.session(), pane, rng) {
  rejoin.setKeySource([this](const QString& channel) { return this->settings->joinKey(channel); });
}
