#pragma once

#include "ai/Random.h"
#include "app/App.h"
#include "app/SettingsStore.h"
#include "channels/FileChooser.h"
#include "channels/LineLog.h"
#include "irc/Connection.h"
#include "support/ScriptedRandom.h"

#include <QByteArray>
#include <QList>
#include <QObject>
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
  // A line marked secret is recorded as its command word and "***", as
  // nothing but the wire may see it; Secrets counts them.
  void sendMessage(const OutgoingMessage& m) override;
  void SetClientCertificate(const QString& certFile, const QString& keyFile) override {
    ClientCert = {certFile, keyFile};
  }
  void SetPinnedCertificate(const QByteArray& sha256) override { Pin = sha256; }
  int State() const override { return CurrentState; }
  void Close() override;
  void PauseReading(bool paused) override { ReadPaused = paused; }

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
  int Secrets = 0;
  QStringList ClientCert;
  QByteArray Pin;
  bool ReadPaused = false;
};

// Keeps what the program shows in plain values, as a window would show it:
// it listens to the program object, its channel table, server pane and
// session.
class PaneRecorder : public QObject {
  Q_OBJECT

 public:
  explicit PaneRecorder(App& app);

  // The log pane; a test may count instead of keeping.
  virtual void appendLog(const QString& text) { LogText += text; }
  virtual void showLog(const LineLog& log) { LogText = log.text(); }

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

 private:
  void shown();

  App& m_app;
};

// Settings kept in memory; every write is recorded as "key=value" (or
// "-key" for a removal), in order.
class FakeSettingsStore : public SettingsStore {
 public:
  QVariant value(const QString& key, const QVariant& fallback = {}) const override {
    return Values.value(key, fallback);
  }
  void setValue(const QString& key, const QVariant& value) override {
    Values[key] = value;
    Writes.append(key + QLatin1Char('=') + value.toStringList().join(QLatin1Char(',')));
  }
  void remove(const QString& key) override;
  QStringList childGroups(const QString& group) const override;
  QStringList childKeys(const QString& group) const override;
  void sync() override { ++Syncs; }

  QMap<QString, QVariant> Values;
  QStringList Writes;
  int Syncs = 0;
};

// Answers the file dialogs with what the test put in; nothing means cancel.
class FakeFileChooser : public FileChooser {
 public:
  struct Request {
    bool Save = false;
    QString Folder;
    QString Filter;
  };

  std::optional<QString> chooseOpen(const QString& folder, const QString& filter) override;
  std::optional<QString> chooseSave(const QString& folder, const QString& filter) override;
  // Recorded as an open request; answers AnswerMany.
  std::optional<QStringList> chooseOpenMany(const QString& folder, const QString& filter,
                                            const QString& caption) override;

  std::optional<QString> Answer;
  std::optional<QStringList> AnswerMany;
  QList<Request> Requests;
};

// Keeps the program's data folder (where unsaved chains are copied when a
// connection closes) out of the home folder of whoever runs the tests.
void UseTemporaryDataFolder();

// Handles every complete line that has arrived. One drainLines() is one
// receive step, which ends after a few milliseconds of the real clock: on a
// busy machine that can come before the lines are through.
inline void DrainAll(IrcSession& session) {
  do session.drainLines();
  while (session.linesWaiting());
}

// Points the user's data and config folders at a temporary folder for the
// whole test program; the first member of a world, so that its App sees them.
struct TemporaryFolders {
  TemporaryFolders() { UseTemporaryDataFolder(); }
};

// A fresh program with fakes on every seam, as after start-up.
struct World {
  World();

  TemporaryFolders Folders;
  FakeConnection Tcp;
  ScriptedRandom Rng;
  FakeFileChooser Files;
  // A fresh memory for every world, so that no test sees another's settings.
  FakeSettingsStore Store;
  App Z;
  PaneRecorder Ui{Z};
  ChannelTable& Table;
  IrcSession& Session;

  // Sends as text, for comparing with string literals.
  QStringList SendTexts() const;
  // Forgets what was sent and shown in the server pane so far.
  void ClearRecords();
  // The lines arrive (each with CR LF, all in one arrival) and one tick
  // takes them in.
  void Receive(const QStringList& lines);
};
