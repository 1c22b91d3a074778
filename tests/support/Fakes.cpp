/*
 * Puts fakes in place of the network, file dialogs and settings store, so that a whole App can run
 * under a test's control. World::Receive feeds server lines to the fake connection, then drains
 * the session and waits for chain file jobs. Replies are recorded in Sends and Kinds, while
 * PaneRecorder turns the App's signals into plain values. Nothing happens on the connection by
 * itself: the test moves it along with the Raise methods.
 */
#include "support/Fakes.h"

#include <QTemporaryDir>

// Stays in StateConnecting until the test calls RaiseConnected or RaiseClosed.
void FakeConnection::ConnectTo(const QString& host, quint16 port, bool tls) {
  Connects.append({host, port, tls});
  CurrentState = StateConnecting;
}

// Sends and Kinds grow together, so the same index in both describes one line.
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
  // Keeps the text before the first space: "PASS abc" is recorded as "PASS ***" with CR LF.
  Sends.append(line.left(line.indexOf(' ')) + " ***\r\n");
  Kinds.append(m.kind);
}

// Emits nothing; a test that needs the Closed event calls RaiseClosed as well.
void FakeConnection::Close() {
  ++CloseCalls;
  CurrentState = StateClosed;
}

void FakeConnection::RaiseConnected() {
  // The state changes before the signal, so a slot that asks State() sees the new one.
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
    // Drops entry from and those after it: with five entries and from = 2, entries 0 and 1 stay.
    Channels = Channels.mid(0, from);
    Ai = Ai.mid(0, from);
  });
  connect(&table, &ChannelTable::entriesCleared, this, [this] {
    Channels.clear();
    Ai.clear();
  });
  connect(&table, &ChannelTable::shown, this, &PaneRecorder::shown);
  connect(&table, &ChannelTable::logAppended, this, [this](int slot, const QString& text) {
    // Lines for other slots are skipped here; shown() fetches a channel's whole log when it
    // becomes current.
    if (slot == m_app.channels().currentSlot()) appendLog(text + QStringLiteral("\r\n"));
  });
  connect(&table, &ChannelTable::logCleared, this, [this] { LogText.clear(); });
  connect(&table, &ChannelTable::personShown, this, [this](const QString& entry) { People.append(entry); });
  // Positions count in People as it stands now, so these signals must be applied in the order they
  // come.
  connect(&table, &ChannelTable::personHidden, this, [this](int pos) { People.removeAt(pos); });
  connect(&table, &ChannelTable::personRenamed, this, [this](int pos, const QString& entry) { People[pos] = entry; });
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

// Answer is not used up: later calls get the same one until the test changes it.
std::optional<QString> FakeFileChooser::chooseOpen(const QString& folder, const QString& filter) {
  Requests.append({false, folder, filter});
  return Answer;
}

std::optional<QStringList> FakeFileChooser::chooseOpenMany(const QString& folder, const QString& filter,
                                                           const QString&) {
  Requests.append({false, folder, filter});
  return AnswerMany;
}

std::optional<QString> FakeFileChooser::chooseSave(const QString& folder, const QString& filter) {
  Requests.append({true, folder, filter});
  return Answer;
}

void UseTemporaryDataFolder() {
  static QTemporaryDir data;
  // A static initialiser runs once, so every world in the process shares these folders.
  static const bool moved = qputenv("XDG_DATA_HOME", data.filePath("data").toLocal8Bit()) &&
                            qputenv("XDG_CONFIG_HOME", data.filePath("config").toLocal8Bit()) &&
                            // No test may reach the desktop's keyring: passwords go to the file.
                            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  Q_UNUSED(moved);
}

// Members are built in declaration order: Folders sets the environment before
// DataFolders::standard() runs, and the fakes exist before the App that uses them and outlive it.
World::World() : Z(Tcp, Rng, Files, DataFolders::standard(), &Store), Table(Z.channels()), Session(Z.session()) {}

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
  // What the lines set going on the chain files' worker is through too.
  Z.chainFiles().waitForJobs();
}

void FakeSettingsStore::remove(const QString& key) {
  // The slash keeps siblings apart: removing "net" takes "net" and "net/host" but leaves
  // "network".
  const QString under = key + QLatin1Char('/');
  for (auto it = Values.begin(); it != Values.end();) {
    if (it.key() == key || it.key().startsWith(under))
      it = Values.erase(it);
    else
      ++it;
  }
  Writes.append(QLatin1Char('-') + key);
}

namespace {

// The names one level below group among keys: groups when a "/" follows the
// name, keys when none does.
QStringList NamesUnder(const QMap<QString, QVariant>& values, const QString& group, bool groups) {
  const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char('/');
  QStringList out;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    if (!it.key().startsWith(prefix)) continue;
    const QString rest = it.key().mid(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // With keys "irc/host" and "irc/nick/a", group "irc" has the key "host" and the group "nick".
    if ((slash >= 0) != groups) continue;
    const QString name = groups ? rest.left(slash) : rest;
    // Several keys can lie in one group, which is listed once.
    if (!out.contains(name)) out.append(name);
  }
  return out;
}

}  // namespace

QStringList FakeSettingsStore::childGroups(const QString& group) const { return NamesUnder(Values, group, true); }
QStringList FakeSettingsStore::childKeys(const QString& group) const { return NamesUnder(Values, group, false); }
