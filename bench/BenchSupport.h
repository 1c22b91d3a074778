#pragma once

// Seams that do nothing, so that a benchmark measures only the program.
#include "channels/FileChooser.h"
#include "irc/Connection.h"

#include <QString>

#include <optional>

// Throws every line away, counting its characters.
class CountingConnection : public Connection {
 public:
  void ConnectTo(const QString&, quint16, bool) override {}
  void Send(const QString& text, SendKind) override { Bytes += text.size(); }
  int State() const override { return StateConnected; }
  void Close() override {}
  qint64 Bytes = 0;
};

class NullFiles : public FileChooser {
 public:
  std::optional<QString> chooseOpen(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> chooseSave(const QString&, const QString&) override { return std::nullopt; }
};
