#pragma once

#include <QString>

#include <functional>

class ChainFiles;
class ChannelTable;
class ChatterBot;
class IrcSession;

// Where a command line runs: which server link (its session and its
// channels), which channel of it (a slot, 0 for none), and where the
// command's own answers go. The window's and the headless command lines
// build one from what is selected; a command never looks at the selection
// itself, so the same table serves every place a command can come from.
struct CommandContext {
  IrcSession* session = nullptr;
  ChannelTable* table = nullptr;
  int slot = 0;
  std::function<void(const QString& line)> reply;
  // The link's chain files and bot, when they are not the console's own
  // (a further network's).
  ChainFiles* files = nullptr;
  ChatterBot* bot = nullptr;
  // The command came from IRC (an owner's): nothing opens a window.
  bool remote = false;

  void say(const QString& line) const {
    if (reply) reply(line);
  }
};
