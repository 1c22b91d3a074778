// Which network the operator works on, and what is chosen across networks:
// the connect dialog's network, the chain that answers in a channel, the
// recovery copies each network gets back.
#include "app/App.h"

std::optional<QString> App::connectToServer(const QString& network, const ConnectFields& f) {
  NetworkParts* parts = network.trimmed().isEmpty() ? &m_first : findNetwork(network.trimmed());
  if (parts == &m_first) return connectToServer(f);
  if (parts && parts->network.session().linkState() != LinkState::Closed)
    return QStringLiteral("Already connected or connecting; disconnect first.");
  ServerPrefs prefs = parts ? parts->settings->server() : ServerPrefs{};
  if (const std::optional<QString> why = prefsFromFields(f, &prefs)) return why;
  if (!SettingWords::plainWord(prefs.host)) return QStringLiteral("That is no host name.");
  if (parts) {
    parts->settings->setServer(prefs);
  } else if (const std::optional<QString> why = addNetwork(network.trimmed(), prefs)) {
    return why;
  }
  parts = findNetwork(network.trimmed());
  setCurrentNetwork(*parts);
  return connectNetwork(parts->name);
}

void App::setCurrentNetwork(NetworkParts& parts) {
  if (m_current == &parts) return;
  m_current = &parts;
  emit currentNetworkChanged();
}

const Channel* App::channelOfEntry(const QString& network, const QString& entry) {
  NetworkParts* parts = findNetwork(network);
  if (!parts) return nullptr;
  const ChannelTable& table = parts->network.channels();
  return table.slot(table.entrySlot(entry));
}

std::pair<NetworkParts*, int> App::answeringSlot(NetworkParts& here, const Channel& c) {
  NetworkParts* from = c.aiNetwork.isEmpty() ? &here : findNetwork(c.aiNetwork);
  if (!from) return {nullptr, 0};
  const ChannelTable& table = from->network.channels();
  const int slot = from == &here ? table.aiSlot(c) : table.entrySlot(c.aiSource);
  return slot >= 1 ? std::pair<NetworkParts*, int>{from, slot} : std::pair<NetworkParts*, int>{nullptr, 0};
}

void App::chooseAi(NetworkParts& here, NetworkParts& from, int slot) {
  ChannelTable& table = here.network.channels();
  if (&from == &here) {
    // The panel's own handler: the choice and its remembering as before.
    table.chooseAi(slot - 1);
    return;
  }
  // Remembered by the channel's name and the other network's (as the
  // table tells of it): the numbers of slots mean nothing next time.
  table.setAiOfNetwork(table.currentSlot(), nameOf(from), from.network.channels().entryOf(slot));
}

void App::offerRecoveryCopies() {
  m_recoveryOffered = true;
  for (NetworkParts* parts : allNetworks()) parts->chainFiles.offerRecoveryCopies();
}
