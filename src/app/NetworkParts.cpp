#include "app/NetworkParts.h"

#include "app/Settings.h"

NetworkParts::NetworkParts(const QString& name, Connection& connection, Settings& settings, ServerPane* pane,
                           FileChooser& files, const DataFolders& folders, Random& rng)
    : name(name),
      settings(&settings),
      pane(pane ? *pane : ownPane),
      network(connection, QStringLiteral(ZIBBET_VERSION), this->pane),
      chainFiles(network.channels(), this->pane, files, folders),
      bot(network.channels(), network.session(), this->pane, rng) {
  // A further network's recovery copies are kept (and offered) apart, so
  // that they come back to it.
  if (!pane) chainFiles.setRecoveryName(name);
  rejoin.setKeySource([this](const QString& channel) { return this->settings->joinKey(channel); });
}
