#include "app/App.h"

#include "ai/NumText.h"
#include "irc/CertificatePin.h"
#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");
// The alternative nicks as typed: separated by commas or blanks.
QStringList NickList(const QString& text) {
  static const QRegularExpression gaps(QStringLiteral("[,\\s]+"));
  return text.split(gaps, Qt::SkipEmptyParts);
}

// A channel option's on/off text, or nothing for any other text.
std::optional<bool> OnOff(const QString& text) {
  if (text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

QString OnOffText(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// Option names under which a channel's panel settings are remembered.
const QString ListenOption = QStringLiteral("listen");
const QString ParticipateOption = QStringLiteral("participate");
const QString PercentOption = QStringLiteral("percent");
const QString AiOption = QStringLiteral("ai");
// The highlight words, shared by every network.
const QString HighlightsKey = QStringLiteral("display/highlights");
// The network of the answering chain, when it is on another one.
const QString AiNetworkOption = QStringLiteral("ainetwork");

}  // namespace

App::App(Connection& connection, Random& rng, FileChooser& files, const DataFolders& folders, SettingsStore* store,
         QObject* parent)
    : QObject(parent),
      m_folders(folders),
      m_ownStore(store ? nullptr : std::make_unique<IniSettingsStore>(folders.settingsFile())),
      m_settings(store ? *store : *m_ownStore),
      m_rng(rng),
      m_files(files),
      m_first(m_settings.firstNetwork(), connection, m_settings, &m_pane, files, folders, rng),
      m_console(session(), channels(), m_pane, rng),
      m_logImport(channels(), m_pane),
      m_diskLog(folders.logsFolder()) {
  connect(&m_diskLog, &DiskLog::failed, &m_pane, &ServerPane::add);
  m_console.setBot(&m_bot);
  m_console.setChainFiles(&m_chainFiles);
  m_console.setNetworkCommands(this);
  m_console.setHighlights(&m_highlights);
  m_highlights.setWords(m_settings.value(HighlightsKey).toStringList());
  connect(&m_highlights, &Highlights::changed, this,
          [this](const QStringList& words) { m_settings.setValue(HighlightsKey, words); });
  connect(&m_console, &Console::importRequested, this, [this](int slot, const QStringList& paths) {
    NetworkParts& here = *m_current;
    if (m_logImport.running()) {
      here.pane.add(QStringLiteral("An import is running already; the new one can start when it is over."));
      return;
    }
    m_logImport.start(here.network.channels(), here.pane, slot, paths, here.network.session().nick());
  });
  listenTo(m_first);
  // The caption follows the network typed commands go to.
  connect(this, &App::currentNetworkChanged, this, &App::showCaption);
  m_quitTimer.setSingleShot(true);
  m_quitTimer.setInterval(QuitWaitMs);
  // A server that never closes after the quit line must not keep the
  // program running.
  connect(&m_quitTimer, &QTimer::timeout, this, &App::endWithoutServer);
  // The keys of /join are remembered once the server lets us in.
  connect(&m_console, &Console::joinKeysGiven, this,
          [this](const QString& names, const QString& keys) { m_current->network.noteJoinKeys(names, keys); });
  // /quit while a try to reconnect waits stops the tries, as Disconnect does.
  connect(&m_console, &Console::quitWithoutLink, this, [this] { m_current->network.disconnectFromServer(); });
  m_showTimestamps = m_settings.showTimestamps();
  if (const std::optional<qint64> warnBytes = m_settings.chainWarnBytes()) m_bot.setChainWarnBytes(*warnBytes);
  // What is wrong with the settings file is said once the panes are
  // listened to (or before a first connect, whichever comes first).
  m_settingsNotes = m_settings.problems();
  connect(&m_settings, &Settings::noted, this, [this](const QString& line) {
    if (m_settingsNotesSaid)
      m_pane.add(line);
    else
      m_settingsNotes.append(line);
  });
  QTimer::singleShot(0, this, &App::sayStartNotes);
  session().setStsPolicies(&m_sts);
  // The password of a SASL login, asked for at each connection attempt.
  session().setPasswordSource([this] { return saslPassword().value_or(QString()); });
}

void App::sayStartNotes() {
  if (m_settingsNotesSaid) return;
  m_settingsNotesSaid = true;
  for (const QString& line : std::exchange(m_settingsNotes, {})) m_pane.add(line);
}

void App::listenTo(NetworkParts& parts) {
  Network& network = parts.network;
  Settings& settings = *parts.settings;
  network.setHighlights(&m_highlights);
  connect(&network, &Network::registered, this, [this, &parts] { joinOnRegister(parts); });
  connect(&network, &Network::caseMappingChanged, &settings, &Settings::setCaseMapping);
  // Left on purpose: not joined again next time. A KICK keeps it.
  connect(&network, &Network::ownJoin, &settings, &Settings::addChannel);
  connect(&network, &Network::ownPart, &settings, &Settings::removeChannel);
  connect(&network, &Network::keyLearned, &settings, &Settings::setJoinKey);
  connect(&network, &Network::channelOpened, this, [this, &parts](int n) { channelOpened(parts, n); });
  connect(&network, &Network::channelMessage, &parts.bot, &ChatterBot::channelMessage);
  parts.owners.setEntries(settings.owners());
  connect(&settings, &Settings::changed, this, [&parts] { parts.owners.setEntries(parts.settings->owners()); });
  connect(&network, &Network::bangMessage, this,
          [this, &parts](const QString& nick, const QString& user, const QString& host, const QString& account,
                         const QString& channel, const QString& text) {
            remoteCommand(parts, {nick, user, host, account, text, channel});
          });
  // An owner's command without a channel aims where they last spoke.
  connect(&network, &Network::channelMessage, this, [this, &parts](const QString& nick, const QString& channel) {
    if (!parts.owners.isEmpty()) m_remote.noteSpoke(nick, channel, parts.network.support().caseMapping());
  });
  parts.bot.setChainSource([this](const QString& net, const QString& entry) { return channelOfEntry(net, entry); });
  // Each log line goes to disk too, under the name the network's chains are
  // kept by, where the channel (or query) keeps a log.
  connect(&network.channels(), &ChannelTable::logAppended, &m_diskLog,
          [this, &parts](int n, const QString& text, const QDateTime& at) {
            const ChannelTable& table = parts.network.channels();
            const Channel* c = table.slot(n);
            // A query keeps its log under the nick, as a channel does.
            if (c && c->options.log && (table.isChannelSlot(n) || table.kindOf(n) == SlotKind::Query))
              m_diskLog.append(parts.chainFiles.network(), c->name, c->nameLatin1, text, at);
          });
  connect(&network.channels(), &ChannelTable::optionsChanged, this,
          [this, &parts](int n) { storeChannelOptions(parts, n); });
  // What /set and the channel settings dialog change is remembered too.
  connect(&network.channels(), &ChannelTable::optionChanged, this,
          [this, &parts](int n, const QString& option) { storeChannelOption(parts, n, option); });
  // The chains stay in memory for the rejoin, and on disk too in case the
  // program does not live to see it; written on the worker, the jobs hold
  // the chains the table lets go of.
  connect(&network, &Network::dropped, this, [&parts] { parts.chainFiles.autosaveAllLater(); });
  connect(&network, &Network::released, this, [this, &parts] {
    showCaption();
    parts.chainFiles.autosaveAllLater();
  });
  connect(&network, &Network::triesEnded, this, &App::showCaption);
  connect(&network.session(), &IrcSession::nickChanged, this, &App::showCaption);
  connect(&network, &Network::closed, this, [this, &parts] {
    if (!m_quitting) return;
    // The program ends with the tables; learned chains are kept first.
    parts.chainFiles.autosaveAll();
    if (allClosed()) endProgram();
  });
}

std::vector<NetworkParts*> App::allNetworks() {
  std::vector<NetworkParts*> all{&m_first};
  for (const std::unique_ptr<NetworkParts>& other : m_others) all.push_back(other.get());
  return all;
}

bool App::allClosed() {
  for (NetworkParts* parts : allNetworks())
    if (parts->network.session().linkState() != LinkState::Closed) return false;
  return true;
}

NetworkParts& App::makeNetwork(const QString& name, Settings& settings) {
  Connection& connection = m_makeConnection(name);
  m_others.push_back(std::make_unique<NetworkParts>(name, connection, settings, nullptr, m_files, m_folders, m_rng));
  NetworkParts& parts = *m_others.back();
  listenTo(parts);
  if (m_paneClock) {
    parts.pane.setClock(m_paneClock);
    parts.network.channels().setClock(m_paneClock);
  }
  parts.network.setRetryFirstConnection(m_network.retryFirstConnection());
  parts.network.setReconnectPolicy(m_network.reconnectPolicy());
  if (m_linkClock) parts.network.setClock(m_linkClock);
  parts.network.session().setStsPolicies(&m_sts);
  parts.network.session().setPasswordSource(
      [this, &parts] { return saslPassword(parts.settings->server()).value_or(QString()); });
  emit networkOpened(parts);
  if (m_recoveryOffered) parts.chainFiles.offerRecoveryCopies();
  return parts;
}

void App::setConnectionMaker(ConnectionMaker maker) {
  m_makeConnection = std::move(maker);
  if (!m_makeConnection) return;
  for (const QString& name : m_settings.networks())
    if (!findNetwork(name)) makeNetwork(name, *m_settings.network(name));
}

QStringList App::networkNames() const {
  QStringList names{m_settings.firstNetwork()};
  for (const std::unique_ptr<NetworkParts>& other : m_others) names.append(other->name);
  return names;
}

NetworkParts* App::findNetwork(const QString& name) {
  if (name.compare(m_settings.firstNetwork(), Qt::CaseInsensitive) == 0) return &m_first;
  for (const std::unique_ptr<NetworkParts>& other : m_others)
    if (other->name.compare(name, Qt::CaseInsensitive) == 0) return other.get();
  return nullptr;
}

std::optional<QString> App::addNetwork(const QString& name, const ServerPrefs& prefs) {
  if (!Settings::networkName(name)) return QStringLiteral("A network's name is one word.");
  if (findNetwork(name)) return QStringLiteral("There is a network named %1 already.").arg(name);
  if (!m_makeConnection) return QStringLiteral("This program holds one network only.");
  makeNetwork(name, m_settings.addNetwork(name, prefs));
  return std::nullopt;
}

std::optional<QString> App::removeNetwork(const QString& name) {
  NetworkParts* parts = findNetwork(name);
  if (!parts) return QStringLiteral("There is no network named %1.").arg(name);
  if (parts == &m_first) return QStringLiteral("The first network stays; it can be disconnected.");
  Network& network = parts->network;
  network.stopTrying();
  if (network.session().linkState() != LinkState::Closed) network.endLink();
  network.dropHeldLink();
  // What it learned is kept before its table goes.
  parts->chainFiles.autosaveAll();
  parts->chainFiles.waitForJobs();
  const QString removed = parts->name;
  emit networkClosing(*parts);
  const bool wasCurrent = m_current == parts;
  if (wasCurrent) m_current = &m_first;
  m_others.erase(std::find_if(m_others.begin(), m_others.end(),
                              [parts](const std::unique_ptr<NetworkParts>& p) { return p.get() == parts; }));
  m_settings.removeNetwork(removed);
  emit networkClosed(removed);
  if (wasCurrent) emit currentNetworkChanged();
  return std::nullopt;
}

std::optional<QString> App::connectNetwork(const QString& name) {
  NetworkParts* parts = findNetwork(name);
  if (!parts) return QStringLiteral("There is no network named %1.").arg(name);
  if (parts == &m_first) return connectToServer(rememberedFields());
  if (parts->network.session().linkState() != LinkState::Closed)
    return QStringLiteral("%1 is connected or connecting already; disconnect it first.").arg(parts->name);
  sayStartNotes();
  parts->network.connectTo(loginFor(parts->settings->server()));
  parts->chainFiles.setNetwork(parts->name);
  parts->network.sayConnecting();
  return std::nullopt;
}

void App::showCaption() {
  const Network& network = m_current->network;
  const IrcSession& link = network.session();
  // A drop keeps the server's caption while the next try is awaited.
  if (!network.wantsLink() && link.linkState() == LinkState::Closed) {
    emit captionChanged(plainCaption());
    return;
  }
  emit captionChanged(link.login().host + QStringLiteral(" (") + link.nick() + QLatin1Char(')'));
}

void App::joinOnRegister() { joinOnRegister(m_first); }

void App::joinOnRegister(NetworkParts& parts) {
  const Settings& settings = *parts.settings;
  QList<RememberedChannel> remembered;
  for (const QString& channel : settings.channels()) remembered.append({channel, settings.joinKey(channel)});
  parts.network.joinOnRegister(remembered);
}

void App::channelOpened(NetworkParts& parts, int n) {
  ChannelTable& table = parts.network.channels();
  applyChannelOptions(parts, n);
  // Channels joined before this one that answer with its chain.
  for (int other = 1; other <= table.count(); ++other) {
    if (other == n || !table.isChannelSlot(other)) continue;
    const QString ai = parts.settings->channelOption(table.slot(other)->name, AiOption);
    if (ai.compare(table.entryOf(n), Qt::CaseInsensitive) == 0) table.slot(other)->aiSource = table.entryOf(n);
  }
}

std::optional<QString> App::connectToServer(const ConnectFields& f) {
  sayStartNotes();
  // A second connect on top of a live one would be ignored by the socket
  // while the pane claimed it was under way.
  if (session().linkState() != LinkState::Closed)
    return QStringLiteral("Already connected or connecting; disconnect first.");
  ServerPrefs prefs = m_settings.server();
  if (const std::optional<QString> why = prefsFromFields(f, &prefs)) return why;
  m_settings.setServer(prefs);
  ServerLogin login = loginFor(prefs);
  login.host = f.server;
  // A login set by the program (setSaslLogin) counts before the remembered one.
  if (m_sasl.mechanism != CapNegotiator::Mechanism::None) login.sasl = m_sasl;
  login.sasl.password.clear();
  if (!m_clientCertFile.isEmpty()) login.clientCertFile = m_clientCertFile;
  if (!m_clientKeyFile.isEmpty()) login.clientKeyFile = m_clientKeyFile;
  m_network.connectTo(login);
  m_chainFiles.setNetwork(f.server);
  showCaption();
  m_network.sayConnecting();
  return std::nullopt;
}

std::optional<QString> App::prefsFromFields(const ConnectFields& f, ServerPrefs* out) {
  const std::optional<int> port = parsePort(f.port);
  if (!port) return QStringLiteral("The port must be a number from 1 to 65535.");
  ServerPrefs prefs = *out;
  prefs.host = f.server.trimmed();
  prefs.port = *port;
  prefs.tls = f.useTls;
  prefs.nick = f.nick;
  prefs.altNicks = NickList(f.altNicks);
  prefs.realName = f.realName;
  prefs.userName = f.userName;
  prefs.hostName = f.hostName;
  using Sasl::Mechanism;
  const Mechanism mechanism = Sasl::fromName(f.saslMechanism).value_or(Mechanism::None);
  prefs.saslMechanism = Sasl::name(mechanism);
  prefs.saslUser = f.saslUser.trimmed();
  prefs.saslRequired = f.saslRequired;
  prefs.clientCertFile = f.clientCertFile.trimmed();
  prefs.clientKeyFile = f.clientKeyFile.trimmed();
  prefs.saslKeyFile = f.saslKeyFile.trimmed();
  // auto needs a password only when nothing else can prove who we are.
  const bool otherProof = !prefs.saslKeyFile.isEmpty() || !prefs.clientCertFile.isEmpty();
  if (mechanism == Mechanism::Auto && prefs.saslUser.isEmpty() && prefs.clientCertFile.isEmpty())
    return QStringLiteral("The SASL login needs an account name or a client certificate.");
  if (mechanism == Mechanism::EcdsaNist256pChallenge && (prefs.saslUser.isEmpty() || prefs.saslKeyFile.isEmpty()))
    return QStringLiteral("The SASL ECDSA-NIST256P-CHALLENGE login needs an account name and a key file.");
  if (mechanism == Mechanism::Plain || mechanism == Mechanism::ScramSha256 ||
      (mechanism == Mechanism::Auto && !prefs.saslUser.isEmpty())) {
    if (prefs.saslUser.isEmpty()) return QStringLiteral("The SASL login needs an account name.");
    if (!f.saslPassword.isEmpty()) {
      QString why;
      if (!passwords().write(f.saslPassword, &why))
        return QStringLiteral("The SASL password could not be kept: ") + why + QLatin1Char('.');
    } else if (!(mechanism == Mechanism::Auto && otherProof) && !saslPassword(prefs)) {
      return QStringLiteral("The SASL login needs a password.");
    }
  }
  if (mechanism == Mechanism::External && prefs.clientCertFile.isEmpty())
    return QStringLiteral("The SASL EXTERNAL login needs a client certificate.");
  const std::optional<QByteArray> pin = CertificatePin::parse(f.tlsFingerprint);
  if (!pin && !f.tlsFingerprint.trimmed().isEmpty())
    return QStringLiteral("The TLS fingerprint is no SHA-256 fingerprint (64 hex digits, colons optional).");
  prefs.tlsFingerprint = pin ? CertificatePin::text(*pin) : QString();
  // Said here at once; one that cannot be opened now is reported by the
  // connection that reads it.
  for (const QString& path : {prefs.clientKeyFile, prefs.saslKeyFile}) {
    QFile key(path);
    const QString exposed = !path.isEmpty() && key.open(QIODevice::ReadOnly) ? Sasl::keyFileExposed(key) : QString();
    if (!exposed.isEmpty()) return exposed.front().toUpper() + exposed.mid(1) + QLatin1Char('.');
  }
  *out = prefs;
  return std::nullopt;
}

ServerLogin App::loginFor(const ServerPrefs& prefs) {
  ServerLogin login;
  login.host = prefs.host;
  login.port = quint16(prefs.port);
  login.nick = prefs.nick;
  login.realName = prefs.realName;
  login.userName = prefs.userName;
  login.hostName = prefs.hostName;
  login.tls = prefs.tls;
  login.altNicks = prefs.altNicks;
  login.sasl.mechanism = Sasl::fromName(prefs.saslMechanism).value_or(Sasl::Mechanism::None);
  login.sasl.user = prefs.saslUser;
  login.sasl.keyFile = prefs.saslKeyFile;
  login.sasl.disconnectOnFailure = prefs.saslRequired;
  login.clientCertFile = prefs.clientCertFile;
  login.clientKeyFile = prefs.clientKeyFile;
  login.tlsPin = CertificatePin::parse(prefs.tlsFingerprint).value_or(QByteArray());
  return login;
}

ConnectFields App::rememberedFields() const { return rememberedFields(m_first); }

ConnectFields App::rememberedFields(const NetworkParts& parts) const {
  const ServerPrefs p = parts.settings->server();
  ConnectFields f;
  f.server = p.host;
  f.port = numStr(p.port);
  f.nick = p.nick;
  f.realName = p.realName;
  f.userName = p.userName;
  f.hostName = p.hostName;
  f.useTls = p.tls;
  f.altNicks = p.altNicks.join(QStringLiteral(", "));
  f.saslMechanism = p.saslMechanism;
  f.saslUser = p.saslUser;
  f.saslRequired = p.saslRequired;
  f.clientCertFile = p.clientCertFile;
  f.clientKeyFile = p.clientKeyFile;
  f.tlsFingerprint = p.tlsFingerprint;
  f.saslKeyFile = p.saslKeyFile;
  return f;
}

PasswordStore& App::passwords() {
  if (!m_passwords) m_passwords = PasswordStore::open(m_folders);
  return *m_passwords;
}

QString App::passwordSource() {
  const QString file = m_settings.server().saslPasswordFile;
  if (!file.isEmpty()) return QStringLiteral("The password is read from %1 at each connect.").arg(file);
  return passwords().where();
}

std::optional<QString> App::saslPassword() { return saslPassword(m_settings.server()); }

std::optional<QString> App::saslPassword(const ServerPrefs& prefs) {
  const QString file = prefs.saslPasswordFile;
  if (!file.isEmpty()) {
    QString why;
    std::optional<QString> password = readPasswordFile(file, &why);
    if (!password) m_pane.add(QStringLiteral("Could not read the SASL password file %1: %2").arg(file, why));
    return password;
  }
  return passwords().read();
}

QStringList App::reloadSettings() {
  m_settings.reload();
  // Networks written into the file by hand since are made now; one that
  // went from the file stays until /server remove.
  QStringList opened;
  if (m_makeConnection) {
    for (const QString& name : m_settings.networks()) {
      if (findNetwork(name)) continue;
      makeNetwork(name, *m_settings.network(name));
      opened.append(name);
    }
  }
  for (NetworkParts* parts : allNetworks()) {
    ChannelTable& table = parts->network.channels();
    for (int n = 1; n <= table.count(); ++n)
      if (table.isChannelSlot(n)) applyChannelOptions(*parts, n);
    table.show();
  }
  return opened;
}

void App::applyChannelOptions(NetworkParts& parts, int n) {
  const Settings& settings = *parts.settings;
  ChannelTable& table = parts.network.channels();
  Channel* c = table.slot(n);
  if (!c) return;
  const QString name = c->name;
  if (const std::optional<bool> on = OnOff(settings.channelOption(name, ListenOption))) c->listening = *on;
  if (const std::optional<bool> on = OnOff(settings.channelOption(name, ParticipateOption))) c->participating = *on;
  // A hand-edited percentage that is no whole number in the panel's range is
  // passed over rather than read as 0.
  bool ok = false;
  const int percent = settings.channelOption(name, PercentOption).trimmed().toInt(&ok);
  if (ok && percent >= -32768 && percent <= 32767) c->percent = percent;
  // The answering chain by its entry in the AI list; one that is not open
  // leaves the channel its own. One on another network is named with it,
  // and found there whenever it answers.
  const QString aiNetwork = settings.channelOption(name, AiNetworkOption);
  if (const QString ai = settings.channelOption(name, AiOption); !ai.isEmpty() && !aiNetwork.isEmpty()) {
    c->aiSource = ai;
    c->aiNetwork = aiNetwork;
  } else if (!ai.isEmpty()) {
    const QStringList& entries = table.listEntries();
    for (int i = 0; i < table.count() && i < entries.size(); ++i) {
      if (entries[i].compare(ai, Qt::CaseInsensitive) == 0 && table.slot(i + 1) && !table.slot(i + 1)->name.isEmpty()) {
        c->aiSource = entries[i];
        break;
      }
    }
  }
  // The rest (filters, ignore list, limits, ...) as /set would take them; a
  // remembered text that is no longer understood is passed over.
  for (const QString& option : ChannelOptions::names()) {
    const QString value = settings.channelOption(name, option);
    if (!value.isEmpty()) c->options.set(option, value, nullptr);
  }
}

void App::storeChannelOption(NetworkParts& parts, int n, const QString& option) {
  const ChannelTable& table = parts.network.channels();
  if (!table.isChannelSlot(n)) return;
  const Channel& c = *table.slot(n);
  // A chain of another network is remembered by its entry and that
  // network's name, as the window's AI list chooses it.
  if (option == AiOption && !c.aiNetwork.isEmpty()) {
    parts.settings->setChannelOption(c.name, AiOption, c.aiSource);
    parts.settings->setChannelOption(c.name, AiNetworkOption, c.aiNetwork);
    return;
  }
  const QString value = table.option(n, option);
  if (value.isNull()) return;
  parts.settings->setChannelOption(c.name, option, value);
  if (option == AiOption) parts.settings->setChannelOption(c.name, AiNetworkOption, QString());
}

void App::storeChannelOptions(NetworkParts& parts, int n) {
  Settings& settings = *parts.settings;
  const ChannelTable& table = parts.network.channels();
  if (!table.isChannelSlot(n)) return;
  const Channel& c = *table.slot(n);
  settings.setChannelOption(c.name, ListenOption, OnOffText(c.listening));
  settings.setChannelOption(c.name, ParticipateOption, OnOffText(c.participating));
  // The box takes any 16-bit number; beyond 0 to 100 they answer as 0 or 100
  // do, and the file keeps the value it reads back.
  settings.setChannelOption(c.name, PercentOption, numStr(qBound(0, c.percent, 100)));
  const QStringList& entries = table.listEntries();
  if (!c.aiNetwork.isEmpty()) {
    settings.setChannelOption(c.name, AiOption, c.aiSource);
    settings.setChannelOption(c.name, AiNetworkOption, c.aiNetwork);
  } else if (const int source = table.aiSlot(c); source >= 1) {
    settings.setChannelOption(c.name, AiOption, entries[source - 1]);
    settings.setChannelOption(c.name, AiNetworkOption, QString());
  }
}

bool App::requestQuit() {
  bool waiting = false;
  for (NetworkParts* parts : allNetworks()) {
    Network& network = parts->network;
    network.stopTrying();
    if (network.session().linkState() != LinkState::Connected) {
      // A try under way is given up with the program.
      network.session().quit();
      // Chains held over a drop, and loaded ones taught or changed since,
      // are not to go with the program.
      network.dropHeldLink();
      parts->chainFiles.saveRecoveryCopies();
      continue;
    }
    network.session().send(IrcSession::quitLine());
    network.setQuitting(true);
    waiting = true;
  }
  if (!waiting) return true;
  m_quitting = true;
  if (!m_quitTimer.isActive()) m_quitTimer.start();
  return false;
}

void App::endWithoutServer() {
  if (m_ended) return;
  m_quitTimer.stop();
  m_quitting = true;
  for (NetworkParts* parts : allNetworks()) {
    parts->network.setQuitting(true);
    if (parts->network.session().linkState() != LinkState::Closed || parts == &m_first) parts->network.endLink();
  }
}

void App::endProgram() {
  if (m_ended) return;
  m_ended = true;
  m_quitTimer.stop();
  // Chain files still being written (or waiting to be) are finished first:
  // the program never ends with half a file.
  for (NetworkParts* parts : allNetworks()) {
    parts->network.session().setTickActive(false);
    parts->chainFiles.waitForJobs();
  }
  emit programEnded();
}

void App::setShowTimestamps(bool on) {
  if (on == m_showTimestamps) return;
  m_showTimestamps = on;
  m_settings.setShowTimestamps(on);
  emit showTimestampsChanged(on);
}

void App::setClock(const std::function<QDateTime()>& clock) {
  m_paneClock = clock;
  for (NetworkParts* parts : allNetworks()) {
    parts->network.channels().setClock(clock);
    parts->pane.setClock(clock);
  }
}
