#pragma once

// Seams that do nothing, so that a benchmark measures only the core.
#include "channels/FileChooser.h"
#include "core/View.h"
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

class NullView : public View {
 public:
  void AppendServerText(const QString&) override {}
  void AppendLogText(const QString&) override {}
  void SetLog(const LineLog&) override {}
  void ClearLog() override {}
  void ListAppend(ListId, const QString&) override {}
  void ListRemoveAt(ListId, int) override {}
  void ListClear(ListId) override {}
  int ListCount(ListId) const override { return 0; }
  QString ListItem(ListId, int) const override { return QString(); }
  void SetAiSelection(int) override {}
  void SetListen(int) override {}
  void SetParticipate(int) override {}
  void SetPercentText(const QString&) override {}
  void SetCaption(const QString&) override {}
  void SetTimerEnabled(bool) override {}
  void EndProgram() override {}
};

class NullFiles : public FileChooser {
 public:
  std::optional<QString> ChooseOpen(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> ChooseSave(const QString&, const QString&) override { return std::nullopt; }
};
