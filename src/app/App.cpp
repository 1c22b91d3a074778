#include "app/App.h"

#include "ai/NumText.h"
#include "irc/IrcCommand.h"
#include "irc/IrcMessage.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar CtcpMark(1);

// How a PRIVMSG text reads in a pane: an action as ":nick text", any other
// CTCP request by its command word alone, plain text wrapped in the sender's
// brackets ("[nick]" privately, "<nick>" in a channel).
QString DisplayLine(const QString& nick, const QString& text, const QString& open, const QString& close) {
  if (!text.startsWith(CtcpMark) || !text.endsWith(CtcpMark)) return open + nick + close + QLatin1Char(' ') + text;
  if (text.mid(1, 6) == QLatin1String("ACTION")) {
    const QString action = text.size() > 9 ? text.mid(8, text.size() - 9) : QString();
    return QLatin1Char(':') + nick + QLatin1Char(' ') + action;
  }
  const QString inner = text.size() > 1 ? text.mid(1, text.size() - 2) : QString();
  const QString word = inner.section(QLatin1Char(' '), 0, 0);
  return open + nick + close + QStringLiteral(" CTCP") + (word.isEmpty() ? QString() : QLatin1Char(' ') + word);
}

// A server error reply in words: its parameters, the last one (the reply's
// text) after a colon, e.g. "Zibbet: Nickname is already in use".
QString ErrorLine(const IrcMessage& m) {
  if (m.params.isEmpty()) return QStringLiteral("Server error %1").arg(m.numeric);
  const QStringList words = m.params.mid(0, m.params.size() - 1);
  if (words.isEmpty()) return m.params.last();
  return words.join(QLatin1Char(' ')) + QStringLiteral(": ") + m.params.last();
}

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

// A name or key that a JOIN line can carry as one item of its lists.
bool ListItem(const QString& text) { return Settings::joinable(text); }

// How a channel key reads wherever a line would show it.
const QString HiddenKey = QStringLiteral("(hidden)");

// A reason or message after an event line, in brackets; nothing when empty.
QString Reason(const QString& text) {
  return text.isEmpty() ? QString() : QStringLiteral(" (") + text + QLatin1Char(')');
}

// How a NOTICE reads: "-nick- text", "-nick/#chan- text" in a channel. A
// client query inside a notice is someone's answer, shown for what it is.
QString NoticeLine(const QString& from, const QString& text) {
  if (text.size() >= 2 && text.startsWith(CtcpMark)) {
    QString inner = text.mid(1);
    if (inner.endsWith(CtcpMark)) inner.chop(1);
    const QString word = inner.section(QLatin1Char(' '), 0, 0);
    const QString rest = inner.section(QLatin1Char(' '), 1);
    return QLatin1Char('-') + from + QStringLiteral("- CTCP ") + word + QStringLiteral(" reply") +
           (rest.isEmpty() ? QString() : QStringLiteral(": ") + rest);
  }
  return QLatin1Char('-') + from + QStringLiteral("- ") + text;
}

}  // namespace

App::App(Connection& connection, Random& rng, FileChooser& files, const DataFolders& folders, SettingsStore* store,
         QObject* parent)
    : QObject(parent),
      m_folders(folders),
      m_ownStore(store ? nullptr : std::make_unique<IniSettingsStore>(folders.settingsFile())),
      m_settings(store ? *store : *m_ownStore),
      m_session(connection, QStringLiteral(ZIBBET_VERSION)),
      m_chainFiles(m_table, m_pane, files, folders),
      m_bot(m_table, m_session, m_pane, rng),
      m_console(m_session, m_table, m_pane, rng),
      m_logImport(m_table, m_pane) {
  m_console.setBot(&m_bot);
  m_console.setChainFiles(&m_chainFiles);
  connect(&m_console, &Console::importRequested, this, [this](int slot, const QStringList& paths) {
    if (m_logImport.running()) {
      m_pane.add(QStringLiteral("An import is running already; the new one can start when it is over."));
      return;
    }
    m_logImport.start(slot, paths, m_session.nick());
  });
  connect(&m_session, &IrcSession::notice, &m_pane, &ServerPane::add);
  connect(&m_session, &IrcSession::nickChanged, this, &App::showCaption);
  connect(&m_session, &IrcSession::messageReceived, this, &App::dispatch);
  connect(&m_session, &IrcSession::closed, this, &App::linkClosed);
  m_quitTimer.setSingleShot(true);
  m_quitTimer.setInterval(QuitWaitMs);
  // A server that never closes after the quit line must not keep the
  // program running.
  connect(&m_quitTimer, &QTimer::timeout, this, &App::endWithoutServer);
  connect(&m_table, &ChannelTable::optionsChanged, this, &App::storeChannelOptions);
  // The keys of /join are remembered once the server lets us in.
  connect(&m_console, &Console::joinKeysGiven, this, &App::noteJoinKeys);
  // /quit while a try to reconnect waits stops the tries, as Disconnect does.
  connect(&m_console, &Console::quitWithoutLink, this, &App::disconnectFromServer);
  // What /set and the channel settings dialog change is remembered too.
  connect(&m_table, &ChannelTable::optionChanged, this, &App::storeChannelOption);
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
  // The password of a SASL login, asked for at each connection attempt.
  m_session.setPasswordSource([this] { return saslPassword().value_or(QString()); });
  m_retryTimer.setSingleShot(true);
  connect(&m_retryTimer, &QTimer::timeout, this, &App::reconnectNow);
  connect(&m_session, &IrcSession::attemptFailed, this, &App::attemptFailed);
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  m_clock = [timer] { return timer->elapsed(); };
}

void App::setClock(std::function<qint64()> clock) {
  m_clock = clock;
  m_session.setClock(std::move(clock));
}

void App::sayStartNotes() {
  if (m_settingsNotesSaid) return;
  m_settingsNotesSaid = true;
  for (const QString& line : std::exchange(m_settingsNotes, {})) m_pane.add(line);
}

std::optional<QString> App::connectToServer(const ConnectFields& f) {
  sayStartNotes();
  // A second connect on top of a live one would be ignored by the socket
  // while the pane claimed it was under way.
  if (m_session.linkState() != LinkState::Closed)
    return QStringLiteral("Already connected or connecting; disconnect first.");
  const std::optional<int> port = parsePort(f.port);
  if (!port) return QStringLiteral("The port must be a number from 1 to 65535.");
  ServerPrefs prefs = m_settings.server();
  prefs.host = f.server.trimmed();
  prefs.port = *port;
  prefs.tls = f.useTls;
  prefs.nick = f.nick;
  prefs.altNicks = NickList(f.altNicks);
  prefs.realName = f.realName;
  prefs.userName = f.userName;
  prefs.hostName = f.hostName;
  const QString mechanism = f.saslMechanism.toUpper();
  prefs.saslMechanism =
      mechanism == QLatin1String("PLAIN") || mechanism == QLatin1String("EXTERNAL") ? mechanism : QString();
  prefs.saslUser = f.saslUser.trimmed();
  prefs.saslRequired = f.saslRequired;
  prefs.clientCertFile = f.clientCertFile.trimmed();
  prefs.clientKeyFile = f.clientKeyFile.trimmed();
  if (prefs.saslMechanism == QLatin1String("PLAIN")) {
    if (prefs.saslUser.isEmpty()) return QStringLiteral("The SASL login needs an account name.");
    if (!f.saslPassword.isEmpty()) {
      QString why;
      if (!passwords().write(f.saslPassword, &why))
        return QStringLiteral("The SASL password could not be kept: ") + why + QLatin1Char('.');
    } else if (!saslPassword()) {
      return QStringLiteral("The SASL login needs a password.");
    }
  }
  if (prefs.saslMechanism == QLatin1String("EXTERNAL") && prefs.clientCertFile.isEmpty())
    return QStringLiteral("The SASL EXTERNAL login needs a client certificate.");
  m_settings.setServer(prefs);
  ServerLogin login;
  login.host = f.server;
  login.port = *port;
  login.nick = f.nick;
  login.realName = f.realName;
  login.userName = f.userName;
  login.hostName = f.hostName;
  login.tls = f.useTls;
  login.altNicks = prefs.altNicks;
  // A login set by the program (setSaslLogin) counts before the remembered one.
  login.sasl = m_sasl;
  if (login.sasl.mechanism == CapNegotiator::Mechanism::None) {
    if (prefs.saslMechanism == QLatin1String("PLAIN")) login.sasl.mechanism = CapNegotiator::Mechanism::Plain;
    if (prefs.saslMechanism == QLatin1String("EXTERNAL")) login.sasl.mechanism = CapNegotiator::Mechanism::External;
    login.sasl.user = prefs.saslUser;
    login.sasl.disconnectOnFailure = prefs.saslRequired;
  }
  login.sasl.password.clear();
  login.clientCertFile = m_clientCertFile.isEmpty() ? prefs.clientCertFile : m_clientCertFile;
  login.clientKeyFile = m_clientKeyFile.isEmpty() ? prefs.clientKeyFile : m_clientKeyFile;
  // The operator's own Connect starts the tries afresh.
  m_retryTimer.stop();
  m_policy.reset();
  m_wantLink = true;
  m_session.connectTo(login);
  m_chainFiles.setNetwork(f.server);
  showCaption();
  m_pane.add(QStringLiteral("Connecting to ") + m_session.login().host + QLatin1Char(':') +
             numStr(m_session.login().port) + QStringLiteral("...") + CrLf);
  return std::nullopt;
}

ConnectFields App::rememberedFields() const {
  const ServerPrefs p = m_settings.server();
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

std::optional<QString> App::saslPassword() {
  const QString file = m_settings.server().saslPasswordFile;
  if (!file.isEmpty()) {
    QString why;
    std::optional<QString> password = readPasswordFile(file, &why);
    if (!password) m_pane.add(QStringLiteral("Could not read the SASL password file %1: %2").arg(file, why));
    return password;
  }
  return passwords().read();
}

void App::reloadSettings() {
  m_settings.reload();
  for (int n = 1; n <= m_table.count(); ++n)
    if (isChannelSlot(n)) applyChannelOptions(n);
  m_table.show();
}

bool App::isChannelSlot(int n) const {
  const Channel* c = m_table.slot(n);
  // A loaded chain file's entry carries " (file)" after its channel's name.
  return c && !c->name.isEmpty() && n - 1 < m_table.listEntries().size() && m_table.listEntries()[n - 1] == c->name;
}

void App::applyChannelOptions(int n) {
  Channel* c = m_table.slot(n);
  if (!c) return;
  const QString name = c->name;
  if (const std::optional<bool> on = OnOff(m_settings.channelOption(name, ListenOption))) c->listening = *on;
  if (const std::optional<bool> on = OnOff(m_settings.channelOption(name, ParticipateOption))) c->participating = *on;
  // A hand-edited percentage that is no whole number in the panel's range is
  // passed over rather than read as 0.
  bool ok = false;
  const int percent = m_settings.channelOption(name, PercentOption).trimmed().toInt(&ok);
  if (ok && percent >= -32768 && percent <= 32767) c->percent = percent;
  // The answering chain by its entry in the AI list; one that is not open
  // leaves the channel its own.
  if (const QString ai = m_settings.channelOption(name, AiOption); !ai.isEmpty()) {
    const QStringList& entries = m_table.listEntries();
    for (int i = 0; i < m_table.count() && i < entries.size(); ++i) {
      if (entries[i].compare(ai, Qt::CaseInsensitive) == 0 && m_table.slot(i + 1) &&
          !m_table.slot(i + 1)->name.isEmpty()) {
        c->aiSource = i + 1;
        break;
      }
    }
  }
  // The rest (filters, ignore list, limits, ...) as /set would take them; a
  // remembered text that is no longer understood is passed over.
  for (const QString& option : ChannelOptions::names()) {
    const QString value = m_settings.channelOption(name, option);
    if (!value.isEmpty()) c->options.set(option, value, nullptr);
  }
}

void App::storeChannelOption(int n, const QString& option) {
  if (!isChannelSlot(n)) return;
  const QString value = m_table.option(n, option);
  if (!value.isNull()) m_settings.setChannelOption(m_table.slot(n)->name, option, value);
}

void App::storeChannelOptions(int n) {
  if (!isChannelSlot(n)) return;
  const Channel& c = *m_table.slot(n);
  m_settings.setChannelOption(c.name, ListenOption, OnOffText(c.listening));
  m_settings.setChannelOption(c.name, ParticipateOption, OnOffText(c.participating));
  // The box takes any 16-bit number; beyond 0 to 100 they answer as 0 or 100
  // do, and the file keeps the value it reads back.
  m_settings.setChannelOption(c.name, PercentOption, numStr(qBound(0, c.percent, 100)));
  const QStringList& entries = m_table.listEntries();
  if (c.aiSource >= 1 && c.aiSource <= entries.size() && m_table.slot(c.aiSource) &&
      !m_table.slot(c.aiSource)->name.isEmpty())
    m_settings.setChannelOption(c.name, AiOption, entries[c.aiSource - 1]);
}

void App::disconnectFromServer() {
  m_wantLink = false;
  m_retryTimer.stop();
  const bool up = m_session.linkState() == LinkState::Connected;
  m_session.quit();
  // Connected, the server's close does the rest, as it always has.
  if (!up && m_linkHeld) {
    m_pane.add(QStringLiteral("Reconnecting stopped."));
    releaseHeldLink();
  }
}

bool App::requestQuit() {
  m_wantLink = false;
  m_retryTimer.stop();
  if (m_session.linkState() != LinkState::Connected) {
    // A try under way is given up with the program.
    m_session.quit();
    // Chains held over a drop, and loaded ones taught or changed since, are
    // not to go with the program.
    m_linkHeld = false;
    m_chainFiles.saveRecoveryCopies();
    return true;
  }
  m_session.send(IrcSession::quitLine());
  m_quitting = true;
  if (!m_quitTimer.isActive()) m_quitTimer.start();
  return false;
}

void App::joinChannel(const QString& text) {
  // As typed (the server judges the name); the builder keeps it one line.
  // What follows a blank is the key, as with /join.
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank < 0) {
    m_session.send(IrcCommand::join(text));
    return;
  }
  const QString channels = text.left(blank);
  const QString keys = text.mid(blank + 1);
  noteJoinKeys(channels, keys);
  m_session.send(IrcCommand::join(channels, keys));
}

void App::noteJoinKeys(const QString& channels, const QString& keys) {
  // The server reads the first word; keys pair with the channels in order.
  const QStringList names = channels.split(QLatin1Char(','));
  const QStringList given = keys.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
  for (qsizetype i = 0; i < names.size() && i < given.size(); ++i)
    if (ListItem(names[i]) && ListItem(given[i])) m_pendingKeys.insert(names[i].toLower(), given[i]);
}

void App::badKey(const IrcMessage& m) {
  const QString channel = m.param(1);
  m_pendingKeys.remove(channel.toLower());
  m_pane.add(
      QStringLiteral("Cannot join %1: the channel key is wrong or missing (join with /join %1 KEY).").arg(channel));
}

void App::endWithoutServer() {
  if (m_ended) return;
  m_quitTimer.stop();
  m_quitting = true;
  m_session.abort();
  linkClosed();
}

void App::endProgram() {
  if (m_ended) return;
  m_ended = true;
  m_session.setTickActive(false);
  m_quitTimer.stop();
  // Chain files still being written (or waiting to be) are finished first:
  // the program never ends with half a file.
  m_chainFiles.waitForJobs();
  emit programEnded();
}

void App::linkClosed() {
  m_retryTimer.stop();
  if (m_quitting) {
    // The program ends with the table; learned chains are kept first.
    m_linkHeld = false;
    m_chainFiles.autosaveAll();
    endProgram();
    return;
  }
  m_policy.disconnected(m_clock());
  if (m_wantLink && !m_session.closedOnPurpose()) {
    linkDropped();
    return;
  }
  m_wantLink = false;
  releaseHeldLink();
}

void App::releaseHeldLink() {
  m_linkHeld = false;
  m_pane.add(QStringLiteral("Disconnected from server."));
  showCaption();
  // Written on the worker; the jobs hold the chains the table lets go of.
  m_chainFiles.autosaveAllLater();
  m_table.clear();
}

void App::linkDropped() {
  m_pane.add(QStringLiteral("Connection to the server lost."));
  m_linkHeld = true;
  m_table.markRostersStale();
  scheduleRetry();
  // The chains stay in memory for the rejoin, and on disk too in case the
  // program does not live to see it.
  m_chainFiles.autosaveAllLater();
}

void App::scheduleRetry() {
  const qint64 delay = m_policy.nextDelayMs();
  const ServerLogin& login = m_session.login();
  m_pane.add(QStringLiteral("Reconnecting to %1:%2 in %3 s (attempt %4)...")
                 .arg(login.host)
                 .arg(login.port)
                 .arg((delay + 999) / 1000)
                 .arg(m_policy.attempts()));
  m_retryTimer.start(int(delay));
}

void App::reconnectNow() {
  m_retryTimer.stop();
  if (!m_wantLink || m_quitting || m_ended || m_session.linkState() != LinkState::Closed) return;
  const ServerLogin login = m_session.login();
  m_pane.add(QStringLiteral("Connecting to ") + login.host + QLatin1Char(':') + numStr(login.port) +
             QStringLiteral("...") + CrLf);
  m_session.connectTo(login);
}

void App::attemptFailed() {
  if (m_wantLink && !m_quitting && (m_linkHeld || m_retryFirst)) {
    scheduleRetry();
    return;
  }
  m_wantLink = false;
  showCaption();
}

void App::showCaption() {
  // A drop keeps the server's caption while the next try is awaited.
  if (!m_wantLink && m_session.linkState() == LinkState::Closed) {
    emit captionChanged(plainCaption());
    return;
  }
  emit captionChanged(m_session.login().host + QStringLiteral(" (") + m_session.nick() + QLatin1Char(')'));
}

void App::registered() {
  m_policy.connected(m_clock());
  m_modes = ModeSupport{};
  m_pendingKeys.clear();
  joinOnRegister();
}

void App::joinOnRegister() {
  // The slots a dropped link left first, then the remembered channels; each
  // once. On a fresh connection the table holds no channel we are in.
  QStringList channels;
  if (m_linkHeld) channels = m_table.joinedChannels();
  m_linkHeld = false;
  if (!channels.isEmpty())
    m_pane.add(QStringLiteral("Reconnected; joining ") + channels.join(QStringLiteral(", ")) +
               QStringLiteral(" again."));
  channels += m_settings.channels();
  m_joins.start(channels, [this](const QString& channel) { return m_settings.joinKey(channel); });
}

void App::dispatch(const IrcMessage& m) {
  if (m.fromServer)
    serverLine(m);
  else
    peerLine(m);
}

void App::serverLine(const IrcMessage& m) {
  using Handler = void (*)(App&, const IrcMessage&);
  // The welcome (001) and a not-registered reply (451) are the session's; the
  // operator needs no line for them. The welcome joins the remembered channels.
  static const struct {
    int Numeric;
    Handler Handle;
  } table[] = {
      {1, [](App& a, const IrcMessage&) { a.registered(); }},
      {305, [](App& a,
               const IrcMessage&) { a.m_pane.add(QStringLiteral("You are no longer marked as being away.") + CrLf); }},
      {306,
       [](App& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("You are now marked as being away.") + CrLf); }},
      {331, [](App& a, const IrcMessage& m) { a.topicReply(m); }},
      {332, [](App& a, const IrcMessage& m) { a.topicReply(m); }},
      {333, [](App& a, const IrcMessage& m) { a.topicWhoTime(m); }},
      {353,
       [](App& a, const IrcMessage& m) {
         if (const int slot = a.m_table.find(m.param(2), m.latin1); slot >= 1) a.m_table.namesReply(slot, m.param(3));
       }},
      {475, [](App& a, const IrcMessage& m) { a.badKey(m); }},
      {5, [](App& a, const IrcMessage& m) { a.serverSupports(m); }},
      {372, [](App& a, const IrcMessage& m) { a.m_pane.add(m.param(1) + CrLf); }},
      {375, [](App& a, const IrcMessage&) { a.m_pane.add(CrLf + QStringLiteral("Message of the Day:") + CrLf); }},
      {376, [](App& a, const IrcMessage&) { a.m_pane.add(QStringLiteral("End of Message of the Day") + CrLf); }},
      {451, [](App&, const IrcMessage&) {}},
  };
  // A notice from the server itself (before registration too) is no numeric.
  if (m.command == QLatin1String("NOTICE")) return serverNotice(m);
  // A server (or services) setting modes has no nick; the host we asked for
  // stands in.
  if (m.command == QLatin1String("MODE")) return modeChange(m_session.login().host, m.target, m.params, m.latin1);
  for (const auto& entry : table) {
    if (m.numeric == entry.Numeric) {
      entry.Handle(*this, m);
      return;
    }
  }
  if (m.numeric >= 400 && m.numeric <= 599) m_pane.add(ErrorLine(m));
}

void App::peerLine(const IrcMessage& m) {
  // PING is the session's, which also takes our new nick from a NICK before
  // this sees it.
  using Handler = void (App::*)(const IrcMessage&);
  // One command a line, so that entries come and go alone.
  // clang-format off
  static const struct {
    QLatin1String Command;
    Handler Handle;
  } table[] = {
      {QLatin1String("PRIVMSG"), &App::privmsg},
      {QLatin1String("JOIN"), &App::joinLine},
      {QLatin1String("PART"), &App::part},
      {QLatin1String("KICK"), &App::kick},
      {QLatin1String("QUIT"), &App::quitLine},      // from every roster
      {QLatin1String("NICK"), &App::nickLine},      // in every roster
      {QLatin1String("TOPIC"), &App::topicLine},    // kept and logged
      {QLatin1String("NOTICE"), &App::noticeLine},  // shown, never answered
      {QLatin1String("MODE"), &App::modeLine},      // marks, the key, logged
  };
  // clang-format on
  for (const auto& entry : table) {
    if (m.command == entry.Command) {
      (this->*entry.Handle)(m);
      return;
    }
  }
}

void App::privmsg(const IrcMessage& m) {
  const QString target = m.param(1);
  const QString text = m.param(2);
  if (target == m_session.nick()) {
    m_pane.add(DisplayLine(m.srcNick, text, QStringLiteral("["), QStringLiteral("]")));
    return;
  }
  const int slot = m_table.find(target, m.latin1);
  if (slot < 1) return;
  // The bot may answer at once; its answer is logged before the message.
  m_bot.channelMessage(m.srcNick, target, text, m.srcUser, m.srcHost, m.latin1);
  m_table.appendLog(slot, DisplayLine(m.srcNick, text, QStringLiteral("<"), QStringLiteral(">")));
}

void App::join(const IrcMessage& m) {
  if (m.srcNick == m_session.nick()) {
    const QString channel = m.param(1);
    const bool opens = !channel.isEmpty() && m_table.find(channel, m.latin1) == 0;
    m_table.ownJoin(channel, m.latin1);
    if (channel.isEmpty()) return;
    m_settings.addChannel(channel);
    if (const auto it = m_pendingKeys.constFind(channel.toLower()); it != m_pendingKeys.constEnd()) {
      m_settings.setJoinKey(channel, *it);
      m_pendingKeys.erase(it);
    }
    if (opens) {
      const int n = m_table.find(channel, m.latin1);
      applyChannelOptions(n);
      // Channels joined before this one that answer with its chain.
      for (int other = 1; other <= m_table.count(); ++other) {
        if (other == n || !isChannelSlot(other)) continue;
        const QString ai = m_settings.channelOption(m_table.slot(other)->name, AiOption);
        if (ai.compare(m_table.listEntries()[n - 1], Qt::CaseInsensitive) == 0) m_table.slot(other)->aiSource = n;
      }
      m_table.show();
    }
  } else if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1) {
    m_table.memberJoin(slot, m.srcNick);
  }
}

void App::part(const IrcMessage& m) {
  const bool ours = m.srcNick == m_session.nick();
  // Left on purpose: not joined again next time. A KICK keeps it.
  if (ours) m_settings.removeChannel(m.param(1));
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return;
  if (ours) {
    m_table.ownPart(slot);
    return;
  }
  m_table.memberPart(slot, m.srcNick);
  m_table.appendLog(slot,
                    QStringLiteral("* ") + m.srcNick + QStringLiteral(" has left ") + m.param(1) + Reason(m.param(2)));
}

// Being kicked leaves the channel just as our own PART does; the operator is
// told who did it and why, since nothing else shows it.
void App::kick(const IrcMessage& m) {
  if (m.param(2) != m_session.nick()) {
    const int slot = m_table.find(m.param(1), m.latin1);
    if (slot < 1 || m.param(2).isEmpty()) return;
    m_table.memberPart(slot, m.param(2));
    m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has kicked ") + m.param(2) +
                                QStringLiteral(" from ") + m.param(1) + Reason(m.param(3)));
    return;
  }
  QString line = QStringLiteral("You were kicked from ") + m.param(1);
  if (!m.srcNick.isEmpty()) line += QStringLiteral(" by ") + m.srcNick;
  if (!m.param(3).isEmpty()) line += QStringLiteral(": ") + m.param(3);
  m_pane.add(line);
  if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1) m_table.ownPart(slot);
}

void App::modeLine(const IrcMessage& m) { modeChange(m.srcNick, m.param(1), m.params.mid(1), m.latin1); }

void App::modeChange(const QString& by, const QString& channel, const QStringList& words, bool latin1) {
  const int slot = m_table.find(channel, latin1);
  if (slot < 1 || !isChannelSlot(slot) || words.isEmpty()) return;
  const QString& modes = words.first();
  // Each mode that takes a parameter takes the next one, so that those
  // after it stay paired with theirs. The key takes one whatever the 005
  // says, so that it is never shown; parameters left over in a line with a
  // key may be the key, paired wrongly by the 005, and are not shown either.
  qsizetype next = 1;
  bool on = true;
  QStringList shown{modes};
  for (const QChar ch : modes) {
    if (ch == QLatin1Char('+') || ch == QLatin1Char('-')) {
      on = ch == QLatin1Char('+');
      continue;
    }
    const qsizetype rank = m_modes.prefixModes.indexOf(ch);
    const bool takes = ch == QLatin1Char('k') || rank >= 0 || m_modes.listModes.contains(ch) ||
                       m_modes.alwaysParam.contains(ch) || (on && m_modes.setParam.contains(ch));
    const QString arg = takes && next < words.size() ? words[next++] : QString();
    if (ch == QLatin1Char('k')) {
      if (!arg.isEmpty()) shown.append(HiddenKey);
      // A key the JOIN line could not carry is as good as none.
      if (!on || !arg.isEmpty()) m_settings.setJoinKey(channel, on && ListItem(arg) ? arg : QString());
      continue;
    }
    if (arg.isEmpty()) continue;
    shown.append(arg);
    if (rank >= 0 && rank < m_modes.prefixMarks.size())
      m_table.memberMark(slot, arg, m_modes.prefixMarks[rank], on, m_modes.prefixMarks);
  }
  const bool keyed = modes.contains(QLatin1Char('k'));
  for (; next < words.size(); ++next) shown.append(keyed ? HiddenKey : words[next]);
  m_table.appendLog(slot, QStringLiteral("* ") + by + QStringLiteral(" sets mode ") + shown.join(QLatin1Char(' ')));
}

void App::serverSupports(const IrcMessage& m) {
  for (const QString& token : m.params) {
    if (token.startsWith(QLatin1String("PREFIX="))) {
      // "(ov)@+": the modes and their marks, highest first; empty for none.
      const QString value = token.mid(7);
      const qsizetype close = value.indexOf(QLatin1Char(')'));
      if (value.isEmpty()) {
        m_modes.prefixModes.clear();
        m_modes.prefixMarks.clear();
      } else if (value.startsWith(QLatin1Char('(')) && close > 0 && value.size() - close - 1 == close - 1) {
        m_modes.prefixModes = value.mid(1, close - 1);
        m_modes.prefixMarks = value.mid(close + 1);
      }
    } else if (token.startsWith(QLatin1String("CHANMODES="))) {
      // "A,B,C,D": list modes, modes with a parameter always, with one when
      // set, and without one.
      const QStringList kinds = token.mid(10).split(QLatin1Char(','));
      if (kinds.size() < 3) continue;
      m_modes.listModes = kinds[0];
      m_modes.alwaysParam = kinds[1];
      m_modes.setParam = kinds[2];
    }
  }
}

void App::joinLine(const IrcMessage& m) {
  join(m);
  if (m.srcNick == m_session.nick() || m.srcNick.isEmpty()) return;
  if (const int slot = m_table.find(m.param(1), m.latin1); slot >= 1)
    m_table.appendLog(slot, QStringLiteral("* ") + m.srcNick + QStringLiteral(" has joined ") + m.param(1));
}

// A quit is told in every channel the member was in; a nick we share no
// channel with leaves no trace.
void App::quitLine(const IrcMessage& m) {
  if (m.srcNick.isEmpty()) return;
  const QString line = QStringLiteral("* ") + m.srcNick + QStringLiteral(" has quit") + Reason(m.param(1));
  for (const int slot : m_table.memberQuit(m.srcNick)) m_table.appendLog(slot, line);
}

void App::nickLine(const IrcMessage& m) {
  const QString to = m.param(1);
  if (m.srcNick.isEmpty() || to.isEmpty()) return;
  // The session took our new nick already.
  const bool ours = to == m_session.nick();
  const QString line = ours ? QStringLiteral("* You are now known as ") + to
                            : QStringLiteral("* ") + m.srcNick + QStringLiteral(" is now known as ") + to;
  for (const int slot : m_table.memberRename(m.srcNick, to)) m_table.appendLog(slot, line);
}

void App::topicLine(const IrcMessage& m) {
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return;
  m_table.setTopic(slot, m.param(2));
  m_table.appendLog(
      slot, m.param(2).isEmpty()
                ? QStringLiteral("* ") + m.srcNick + QStringLiteral(" has cleared the topic")
                : QStringLiteral("* ") + m.srcNick + QStringLiteral(" has changed the topic to: ") + m.param(2));
}

// 332: the topic of a channel we joined or asked about; 331: it has none.
// The answer about a channel we are not in goes to the server pane.
void App::topicReply(const IrcMessage& m) {
  const QString channel = m.param(1);
  const bool none = m.numeric == 331;
  const QString line = none ? QStringLiteral("* No topic is set for ") + channel
                            : QStringLiteral("* Topic for ") + channel + QStringLiteral(" is: ") + m.param(2);
  const int slot = m_table.find(channel, m.latin1);
  if (slot < 1) return m_pane.add(line);
  m_table.setTopic(slot, none ? QString() : m.param(2));
  m_table.appendLog(slot, line);
}

// 333: who set it and when.
void App::topicWhoTime(const IrcMessage& m) {
  const QString setter = m.param(2).section(QLatin1Char('!'), 0, 0);
  bool ok = false;
  const qint64 secs = m.param(3).toLongLong(&ok);
  QString line = QStringLiteral("* Topic for ") + m.param(1) + QStringLiteral(" set by ") + setter;
  if (ok)
    line += QStringLiteral(" at ") + QLocale().toString(QDateTime::fromSecsSinceEpoch(secs), QLocale::ShortFormat);
  const int slot = m_table.find(m.param(1), m.latin1);
  if (slot < 1) return m_pane.add(line);
  m_table.appendLog(slot, line);
}

void App::noticeLine(const IrcMessage& m) {
  const QString target = m.param(1);
  const QString from = m.srcNick.isEmpty() ? m_session.login().host : m.srcNick;
  if (const int slot = m_table.find(target, m.latin1); slot >= 1) {
    m_table.appendLog(slot, NoticeLine(from + QLatin1Char('/') + target, m.param(2)));
    return;
  }
  // To us, to "*" before we have a nick, or to a mask: the server pane.
  m_pane.add(NoticeLine(from, m.param(2)));
}

void App::serverNotice(const IrcMessage& m) {
  // A server line has no nick of its sender; the host we asked for stands in.
  // Its text is the last word after the one it addresses.
  m_pane.add(NoticeLine(m_session.login().host, m.params.isEmpty() ? m.target : m.params.last()));
}

void App::setShowTimestamps(bool on) {
  if (on == m_showTimestamps) return;
  m_showTimestamps = on;
  m_settings.setShowTimestamps(on);
  emit showTimestampsChanged(on);
}

void App::setClock(const std::function<QDateTime()>& clock) {
  m_table.setClock(clock);
  m_pane.setClock(clock);
}
