#pragma once

#include "ai/Random.h"
#include "core/AppState.h"
#include "core/Ctx.h"
#include "core/FileChooser.h"
#include "core/LineLog.h"
#include "core/View.h"
#include "irc/Connection.h"
#include "support/ScriptedRandom.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

// Records every send, already sanitised as the wire would see it, and lets a
// test set the state and raise the connection's events.
class FakeConnection : public Connection {
  Q_OBJECT

 public:
  struct Call {
    QString Host;
    quint16 Port = 0;
    bool Tls = false;
  };

  void ConnectTo(const QString& host, quint16 port, bool tls) override;
  void Send(const QString& text, SendKind kind = SendKind::Normal) override;
  int State() const override { return CurrentState; }
  void Close() override;

  // Raise the events as the real connection would.
  void RaiseConnected();
  void RaiseData(const QByteArray& data) { emit DataArrived(data); }
  void RaiseClosed();
  void RaiseError(const QString& reason) { emit Error(reason); }

  // Every send as its wire bytes, in order, one entry per Send call.
  QList<QByteArray> Sends;
  QList<SendKind> Kinds;
  QList<Call> Connects;
  int CloseCalls = 0;
  int CurrentState = StateClosed;
};

// A window that keeps what the core shows in plain values.
class FakeView : public View {
 public:
  void AppendServerText(const QString& text) override { ServerText += text; }
  void AppendLogText(const QString& text) override { LogText += text; }
  void SetLog(const LineLog& log) override { LogText = log.Text(); }
  void ClearLog() override { LogText.clear(); }

  void ListAppend(ListId list, const QString& entry) override { L(list).append(entry); }
  void ListRemoveAt(ListId list, int pos) override { L(list).removeAt(pos); }
  void ListClear(ListId list) override { L(list).clear(); }
  int ListCount(ListId list) const override { return int(L(list).size()); }
  QString ListItem(ListId list, int pos) const override { return L(list).value(pos); }

  void SetAiSelection(int pos) override { AiSelection = pos; }
  void SetListen(int value) override { Listen = value; }
  void SetParticipate(int value) override { Participate = value; }
  void SetPercentText(const QString& text) override { PercentText = text; }
  void SetCaption(const QString& caption) override { Caption = caption; }
  void SetTimerEnabled(bool on) override { TimerOn = on; }
  void EndProgram() override { Ended = true; }

  QStringList& L(ListId list) { return list == ListId::Channels ? Channels : list == ListId::AI ? Ai : People; }
  const QStringList& L(ListId list) const {
    return list == ListId::Channels ? Channels : list == ListId::AI ? Ai : People;
  }

  QString ServerText;
  QString LogText;
  QStringList Channels;
  QStringList Ai;
  QStringList People;
  int AiSelection = -1;
  int Listen = 0;
  int Participate = 0;
  QString PercentText;
  QString Caption = QStringLiteral("Zibbet's Chain");
  bool TimerOn = false;
  bool Ended = false;
};

// Answers the file dialogs with what the test put in; nothing means cancel.
class FakeFileChooser : public FileChooser {
 public:
  struct Request {
    bool Save = false;
    QString Folder;
    QString Filter;
  };

  std::optional<QString> ChooseOpen(const QString& folder, const QString& filter) override;
  std::optional<QString> ChooseSave(const QString& folder, const QString& filter) override;

  std::optional<QString> Answer;
  QList<Request> Requests;
};

// A fresh program with fakes on every seam, as after start-up.
struct World {
  World();

  AppState S;
  FakeConnection Tcp;
  FakeView Ui;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  Ctx C{S, Tcp, Ui, Rng, Files};

  // Sends as text, for comparing with string literals.
  QStringList SendTexts() const;
  // Forgets what was sent and shown so far.
  void ClearRecords();
  // The lines arrive (each with CR LF, all in one arrival) and one timer tick
  // hands them to the dispatcher.
  void Receive(const QStringList& lines);
};
