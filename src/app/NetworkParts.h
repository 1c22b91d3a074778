#pragma once

#include "bot/ChatterBot.h"
#include "channels/ChainFiles.h"
#include "channels/OwnerList.h"
#include "channels/ServerPane.h"
#include "network/AutoRejoin.h"
#include "network/Network.h"

#include <QString>

class Connection;
class FileChooser;
class Random;
class Settings;

// One network as the program holds it: its server link, the chain files of
// its channels, the bot that answers in them, and its settings. Nothing here
// is shared with another network, so one link's drop or failed login leaves
// the others' channels and chains alone.
struct NetworkParts {
  // pane: the server pane its lines go to; null for one of its own (every
  // network but the first keeps its server lines apart).
  NetworkParts(const QString& name, Connection& connection, Settings& settings, ServerPane* pane, FileChooser& files,
               const DataFolders& folders, Random& rng);

  // The name the operator knows it by; for the network of a settings file
  // of one server, that server's host.
  QString name;
  Settings* settings;
  ServerPane ownPane;
  ServerPane& pane;
  Network network;
  ChainFiles chainFiles;
  ChatterBot bot;
  // Who may command the bot from IRC here: the settings' list, read again
  // whenever the settings change.
  OwnerList owners;
  // Joins a channel again after a kick, where it asks for that.
  AutoRejoin rejoin{network};
};
