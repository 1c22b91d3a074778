#include "support/Fakes.h"

#include <QTemporaryDir>

void FakeConnection::ConnectTo(const QString& host, quint16 port, bool tls) {
  Connects.append({host, port, tls});
  CurrentState = StateConnecting;
}

void FakeConnection::Send(const QString& text, SendKind kind) {
  Sends.append(SanitizeOutgoing(text));
  Kinds.append(kind);
}

void FakeConnection::sendMessage(const OutgoingMessage& m) {
  if (!m.secret) {
    Connection::sendMessage(m);
    return;
  }
  ++Secrets;
  const QByteArray line = m.wireLine();
  Sends.append(line.left(line.indexOf(' ')) + " ***\r\n");
  Kinds.append(m.kind);
}

void FakeConnection::Close() {
  ++CloseCalls;
  CurrentState = StateClosed;
}

void FakeConnection::RaiseConnected() {
  CurrentState = StateConnected;
  emit Connected();
}

void FakeConnection::RaiseClosed() {
  CurrentState = StateClosed;
  emit Closed();
}

PaneRecorder::PaneRecorder(App& app) : m_app(app) {
  ChannelTable& table = app.channels();
  connect(&app.serverPane(), &ServerPane::appended, this, [this](const QString& text) { ServerText += text; });
  connect(&app, &App::captionChanged, this, [this](const QString& caption) { Caption = caption; });
  connect(&app, &App::programEnded, this, [this] { Ended = true; });
  connect(&app.session(), &IrcSession::tickActiveChanged, this, [this](bool on) { TimerOn = on; });

  connect(&table, &ChannelTable::entryAppended, this, [this](const QString& entry) {
    Channels.append(entry);
    Ai.append(entry);
  });
  connect(&table, &ChannelTable::entriesTruncated, this, [this](int from) {
    Channels = Channels.mid(0, from);
    Ai = Ai.mid(0, from);
  });
  connect(&table, &ChannelTable::entriesCleared, this, [this] {
    Channels.clear();
    Ai.clear();
  });
  connect(&table, &ChannelTable::shown, this, &PaneRecorder::shown);
  connect(&table, &ChannelTable::logAppended, this, [this](int slot, const QString& text) {
    if (slot == m_app.channels().currentSlot()) appendLog(text + QStringLiteral("\r\n"));
  });
  connect(&table, &ChannelTable::logCleared, this, [this] { LogText.clear(); });
  connect(&table, &ChannelTable::personShown, this, [this](const QString& entry) { People.append(entry); });
  connect(&table, &ChannelTable::personHidden, this, [this](int pos) { People.removeAt(pos); });
  connect(&table, &ChannelTable::peopleCleared, this, [this] { People.clear(); });
}

void PaneRecorder::shown() {
  const ChannelTable& table = m_app.channels();
  const ChannelTable::Panel& p = table.panel();
  Listen = p.listening ? 1 : 0;
  Participate = p.participating ? 1 : 0;
  if (const Channel* chan = table.current()) showLog(chan->log);
  PercentText = p.percentText;
  People = table.shownPeople();
  AiSelection = p.aiSelection;
}

std::optional<QString> FakeFileChooser::chooseOpen(const QString& folder, const QString& filter) {
  Requests.append({false, folder, filter});
  return Answer;
}

std::optional<QString> FakeFileChooser::chooseSave(const QString& folder, const QString& filter) {
  Requests.append({true, folder, filter});
  return Answer;
}

void UseTemporaryDataFolder() {
  static QTemporaryDir data;
  static const bool moved = qputenv("XDG_DATA_HOME", data.filePath("data").toLocal8Bit()) &&
                            qputenv("XDG_CONFIG_HOME", data.filePath("config").toLocal8Bit());
  Q_UNUSED(moved);
}

World::World() : Z(Tcp, Rng, Files), Table(Z.channels()), Session(Z.session()) {}

QStringList World::SendTexts() const {
  QStringList out;
  for (const QByteArray& b : Tcp.Sends) out.append(QString::fromUtf8(b));
  return out;
}

void World::ClearRecords() {
  Tcp.Sends.clear();
  Tcp.Kinds.clear();
  Ui.ServerText.clear();
}

void World::Receive(const QStringList& lines) {
  QByteArray data;
  for (const QString& line : lines) data += line.toUtf8() + "\r\n";
  Tcp.RaiseData(data);
  Session.drainLines();
}
