#pragma once

#include "app/ConnectFields.h"
#include "app/LogImportJob.h"
#include "app/NetworkParts.h"
#include "app/PasswordStore.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "bot/ChatterBot.h"
#include "channels/ChainFiles.h"
#include "channels/ChannelTable.h"
#include "channels/DiskLog.h"
#include "channels/Highlights.h"
#include "channels/ServerPane.h"
#include "console/Console.h"
#include "console/RemoteCommands.h"
#include "irc/IrcSession.h"
#include "irc/ReconnectPolicy.h"
#include "network/Network.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class FileChooser;
class Random;
struct IrcMessage;

// The program: the server link on the connection it is given, the chain
// files, the chatter bot, the command line and the settings, wired together.
// The link says what its lines did; this stores it, learns from it and
// answers. The window, a headless program and the tests each build one on
// their own seams.
class App : public QObject, public NetworkCommands {
  Q_OBJECT
  // Whether the panes draw each line's time before it (kept under
  // display/timestamps by the settings store).
  Q_PROPERTY(bool showTimestamps READ showTimestamps WRITE setShowTimestamps NOTIFY showTimestampsChanged)

 public:
  // How long a quit waits for the server to close after the quit line.
  static constexpr int QuitWaitMs = 5000;
  // The caption while no server is ours, nor about to be.
  static QString plainCaption() { return QStringLiteral("Zibbet's Chain"); }

  // connection: everything the program sends goes through it (the send queue
  // in the program). folders: where settings and chains are kept. store:
  // where the settings are read and written; without one, the INI file in
  // the config folder.
  App(Connection& connection, Random& rng, FileChooser& files, const DataFolders& folders = DataFolders::standard(),
      SettingsStore* store = nullptr, QObject* parent = nullptr);

  ServerPane& serverPane() { return m_pane; }
  Settings& settings() { return m_settings; }
  const DataFolders& folders() const { return m_folders; }
  // The strict transport policies of every network's hosts, kept in the
  // settings.
  StsPolicies& stsPolicies() { return m_sts; }
  // The first network's server link, and its session and channels.
  Network& network() { return m_network; }
  IrcSession& session() { return m_network.session(); }
  ChannelTable& channels() { return m_network.channels(); }
  ChainFiles& chainFiles() { return m_chainFiles; }
  ChatterBot& bot() { return m_bot; }
  // The words besides our nick that mark a line (kept under
  // display/highlights), on every network.
  Highlights& highlights() { return m_highlights; }

  // Makes the connection a further network sends through (the program's
  // own socket and send queue for it); it lives as long as the program.
  // Without one, the program knows its first network alone. Setting it
  // opens the networks the settings name.
  using ConnectionMaker = std::function<Connection&(const QString& network)>;
  void setConnectionMaker(ConnectionMaker maker);
  // Every network's name, the first's first.
  QStringList networkNames() const;
  // The network of that name (letter case aside), or null.
  NetworkParts* findNetwork(const QString& name);
  // A new network, remembered in the settings; the reason when there can be
  // none of that name.
  std::optional<QString> addNetwork(const QString& name, const ServerPrefs& prefs);
  // Ends a further network's link and forgets it with its settings; its
  // chains stay on disk. The reason when it cannot.
  std::optional<QString> removeNetwork(const QString& name);
  // Connects a network with its remembered server and login; the reason
  // when it cannot.
  std::optional<QString> connectNetwork(const QString& name);
  // Every network, the first's first.
  std::vector<NetworkParts*> allNetworks();
  // Further networks can be made (a connection maker is set).
  bool holdsSeveralNetworks() const { return bool(m_makeConnection); }
  // The name a network goes by now (the first's follows its host).
  QString nameOf(const NetworkParts& parts) const;
  // Makes parts the network typed commands and text go to.
  void setCurrentNetwork(NetworkParts& parts);
  // The channel whose chain answers in c (a channel of here): its network
  // and slot, or {nullptr, 0} for none.
  std::pair<NetworkParts*, int> answeringSlot(NetworkParts& here, const Channel& c);
  // The operator chose slot of from's table to answer in here's current
  // channel: remembered by channel and network name, never by number.
  void chooseAi(NetworkParts& here, NetworkParts& from, int slot);
  // At start: every network's recovery copies are offered (each network's
  // go back into its own table).
  void offerRecoveryCopies();
  Console& console() { return m_console; }
  // Where the operator's command line runs: the current network's link, its
  // selected channel, and the server pane for the answers.
  CommandContext commandContext() {
    NetworkParts& here = *m_current;
    // The answers go to the pane of the network they are about (the
    // first's once that network is gone, as /server remove makes it).
    CommandContext ctx{
        &here.network.session(), &here.network.channels(), here.network.channels().currentSlot(),
        [this, pane = QPointer<ServerPane>(&here.pane)](const QString& line) { (pane ? *pane : m_pane).add(line); }};
    if (&here != &m_first) {
      ctx.files = &here.chainFiles;
      ctx.bot = &here.bot;
    }
    return ctx;
  }
  // The network typed commands and text go to (the first one until
  // /network names another).
  NetworkParts& currentNetwork() { return *m_current; }
  // /server, /connect, /disconnect and /network.
  bool runNetworkCommand(const QString& word, const QString& rest, const CommandContext& ctx) override;
  // Teaching a channel's chain from chat logs: the window's Import entries
  // and the console's /import.
  LogImportJob& logImport() { return m_logImport; }
  // Every network's channel logs on disk, where their channels keep one.
  DiskLog& diskLog() { return m_diskLog; }

  // The connect dialog's Connect button: the fields are remembered (the
  // password in the password store) and the connection starts. Returns the
  // message to show with the dialog left open, or nothing when the dialog is
  // to close.
  std::optional<QString> connectToServer(const ConnectFields& f);
  // The same for the network of that name: a name no network has makes a
  // new one with these fields.
  std::optional<QString> connectToServer(const QString& network, const ConnectFields& f);
  // What the connect dialog opens with: the fields of the last Connect, never
  // the password.
  ConnectFields rememberedFields() const;
  ConnectFields rememberedFields(const NetworkParts& parts) const;
  // Where the SASL password comes from, in words for the dialog.
  QString passwordSource();
  // The SASL password for a connection attempt: the file the settings name
  // (read now, every time), else the kept one; nothing when there is none.
  std::optional<QString> saslPassword();
  // The keyring or the 0600 file, chosen on first use.
  PasswordStore& passwords();
  void setPasswordStore(std::unique_ptr<PasswordStore> store) { m_passwords = std::move(store); }
  // Takes in the settings file again (SIGHUP) and applies the channel options
  // to the open channels; server changes count from the next connect.
  // Networks added to the file since are made; their names are returned.
  QStringList reloadSettings();
  // The Disconnect button: the quit line, and no more tries after a drop.
  void disconnectFromServer() { m_network.disconnectFromServer(); }
  // A request to end the program (the window closing): true when it may end
  // now; while connected the quit line goes out first and the server's close
  // (or the quit wait running out) ends it.
  bool requestQuit();
  // The Add button: joins the channels as typed.
  void joinChannel(const QString& text) { m_network.joinChannel(text); }
  // Ends the program as if the server had closed: our side closes, the
  // unsaved chains get their copies.
  void endWithoutServer();
  // Ends the program at once (once).
  void endProgram();

  bool quitting() const { return m_quitting; }
  bool ended() const { return m_ended; }
  QTimer& quitTimer() { return m_quitTimer; }

  // Acts on one received line.
  void dispatch(const IrcMessage& m) { m_network.dispatch(m); }

  bool showTimestamps() const { return m_showTimestamps; }
  void setShowTimestamps(bool on);
  // The clock that stamps the lines of the panes (tests set theirs).
  void setClock(const std::function<QDateTime()>& clock);
  // A link that drops without the operator asking is tried again after the
  // policy's wait; with this set, so is a first connection that fails (a
  // program without anyone to press Connect again).
  // (Every network's, the ones added later too.)
  void setRetryFirstConnection(bool on) {
    for (NetworkParts* parts : allNetworks()) parts->network.setRetryFirstConnection(on);
  }
  void setReconnectPolicy(const ReconnectPolicy& policy) {
    for (NetworkParts* parts : allNetworks()) parts->network.setReconnectPolicy(policy);
  }
  ReconnectPolicy& reconnectPolicy() { return m_network.reconnectPolicy(); }
  // Runs while a try is due; its timeout calls reconnectNow().
  QTimer& retryTimer() { return m_network.retryTimer(); }
  // The try that retryTimer() waits for, now.
  void reconnectNow() { m_network.reconnectNow(); }
  // The slots of a dropped link are held for the rejoin.
  bool linkHeld() const { return m_network.linkHeld(); }
  // The clock of the session's time limits and of the policy's "connected
  // long enough" (tests script it).
  void setClock(const std::function<qint64()>& clock) {
    m_linkClock = clock;
    for (NetworkParts* parts : allNetworks()) parts->network.setClock(clock);
  }
  // The SASL login (its password is not taken from here) and the client
  // certificate that the next Connect uses.
  void setSaslLogin(const CapNegotiator::Settings& sasl, const QString& clientCertFile = {},
                    const QString& clientKeyFile = {}) {
    m_sasl = sasl;
    m_sasl.password.clear();
    m_clientCertFile = clientCertFile;
    m_clientKeyFile = clientKeyFile;
  }
  // Asked for the SASL password at each connection attempt.
  void setSaslPasswordSource(std::function<QString()> source) { session().setPasswordSource(std::move(source)); }
  // After registering: every channel we are in (or were in before a drop) is
  // joined again, their slots taken again, never doubled; then the
  // remembered ones with their keys. As few JOIN lines as fit; a long list
  // goes out over several turns of the event loop.
  void joinOnRegister();

 signals:
  // The server and our nick as the server knows it, or plainCaption().
  void captionChanged(const QString& caption);
  // The program is over.
  void programEnded();
  void showTimestampsChanged(bool on);
  // A further network was made (from the settings or by /server add).
  void networkOpened(NetworkParts& parts);
  // A further network is about to go (/server remove), with its table.
  void networkClosing(NetworkParts& parts);
  // It went.
  void networkClosed(const QString& name);
  // Typed commands and text go to another network now.
  void currentNetworkChanged();

 private:
  // What a link's lines did goes into its settings, its bot and its chain
  // files.
  void listenTo(NetworkParts& parts);
  // The login a network's remembered server asks for.
  ServerLogin loginFor(const ServerPrefs& prefs);
  std::optional<QString> saslPassword(const ServerPrefs& prefs);
  // Whether every link is closed, for a quit that waits for them.
  bool allClosed();
  void serverCommand(const QString& rest, const CommandContext& ctx);
  // /owner add|remove|list on ctx's network.
  void ownerCommand(const QString& rest, const CommandContext& ctx);
  // The network whose link ctx's commands go to.
  NetworkParts* networkOf(const CommandContext& ctx);
  // A "!" message from IRC that may be an owner's command.
  void remoteCommand(NetworkParts& parts, const RemoteRequest& request);
  void runRemote(NetworkParts& parts, const RemoteRequest& request);
  void listNetworks(const CommandContext& ctx);
  // The server settings the connect dialog's fields give, on top of *prefs;
  // the reason when they give none.
  std::optional<QString> prefsFromFields(const ConnectFields& f, ServerPrefs* prefs);
  // The finder of chains on other networks that parts' bot answers with.
  const Channel* channelOfEntry(const QString& network, const QString& entry);
  // The network of that name, or null after saying there is none.
  NetworkParts* named(const QString& name, const CommandContext& ctx);
  // Tells the caption as things stand now.
  void showCaption();
  // The settings file's problems found at the start, in the server pane.
  void sayStartNotes();
  // Our JOIN opened slot n: its remembered options, and the channels that
  // answer with its chain.
  void channelOpened(NetworkParts& parts, int n);
  // The remembered Listen, Participate, percentage and AI of slot n's channel.
  void applyChannelOptions(NetworkParts& parts, int n);
  // The operator changed slot n's options: remembered by channel name.
  void storeChannelOptions(NetworkParts& parts, int n);
  // One option of slot n was set (by /set or the settings dialog).
  void storeChannelOption(NetworkParts& parts, int n, const QString& option);
  void joinOnRegister(NetworkParts& parts);
  NetworkParts& makeNetwork(const QString& name, Settings& settings);

  DataFolders m_folders;
  // The INI file, when no store was given.
  std::unique_ptr<SettingsStore> m_ownStore;
  Settings m_settings;
  StsPolicies m_sts{{[this](const QString& key) { return m_settings.value(key); },
                     [this](const QString& key, const QVariant& value) { m_settings.setValue(key, value); },
                     [this](const QString& key) { m_settings.removeValue(key); }}};
  std::unique_ptr<PasswordStore> m_passwords;
  ServerPane m_pane;
  Highlights m_highlights;
  Random& m_rng;
  FileChooser& m_files;
  NetworkParts m_first;
  Network& m_network = m_first.network;
  ChainFiles& m_chainFiles = m_first.chainFiles;
  ChatterBot& m_bot = m_first.bot;
  ConnectionMaker m_makeConnection;
  std::function<qint64()> m_linkClock;
  std::function<QDateTime()> m_paneClock;
  bool m_recoveryOffered = false;
  NetworkParts* m_current = &m_first;
  std::vector<std::unique_ptr<NetworkParts>> m_others;
  Console m_console;
  RemoteCommands m_remote{m_console};
  LogImportJob m_logImport;
  DiskLog m_diskLog;
  QTimer m_quitTimer;
  bool m_quitting = false;
  bool m_ended = false;
  bool m_showTimestamps = true;
  CapNegotiator::Settings m_sasl;
  QString m_clientCertFile;
  QString m_clientKeyFile;
  QStringList m_settingsNotes;
  bool m_settingsNotesSaid = false;
};
