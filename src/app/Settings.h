#pragma once

#include "app/ConnectDefaults.h"
#include "irc/CaseMapping.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

class SettingsStore;

// The words the settings file and the command line take, so that both
// refuse the same ones.
namespace SettingWords {
// Not empty, and no blank, comma or control character: one word on the wire.
bool plainWord(const QString& text);
// A plain word that does not start as a channel, a mode prefix or a number.
bool nickname(const QString& text);
// The text with each control character as \xNN, so that a message quoting
// it stays one line and cannot drive the terminal.
QString visible(const QString& text);
}  // namespace SettingWords

// The server and the login as the connect dialog last held them. Never a
// password: that lives in the keyring, a 0600 file, or a file the operator
// names (read at each connect).
struct ServerPrefs {
  QString host = ConnectDefaults::servers().first();
  int port = ConnectDefaults::port().toInt();
  bool tls = false;
  QString nick = ConnectDefaults::nick();
  // Tried in order when the nick is refused; empty for the built-in ones.
  QStringList altNicks;
  QString realName = ConnectDefaults::realName();
  QString userName = ConnectDefaults::userName();
  QString hostName = ConnectDefaults::hostName();
  // "" (no login), "auto" or a mechanism's name (Sasl::choosableNames()).
  QString saslMechanism;
  QString saslUser;
  // A file whose first line is the password, read at each connect.
  QString saslPasswordFile;
  // The client certificate of every TLS connection (EXTERNAL logs in with
  // it) and its key (PEM).
  QString clientCertFile;
  QString clientKeyFile;
  // ECDSA-NIST256P-CHALLENGE's private key (PEM).
  QString saslKeyFile;
  // A failed login ends the connection instead of going on without it.
  bool saslRequired = false;
  // The pinned server certificate's SHA-256 fingerprint ("AB:CD:..."), the
  // only one TLS trusts; empty for the usual checks.
  QString tlsFingerprint;

  bool operator==(const ServerPrefs& o) const;
  bool operator!=(const ServerPrefs& o) const { return !(*this == o); }
};

// What the program remembers between runs: the server, the channels that
// were joined with their options (by channel name, letter case folded), and
// loose values such as display options. Every change is written through at
// once, so a crash loses none. A value that is not what its setting takes
// (a port of -1, a switch that reads "maybe") is read as the setting's
// default; problems() names each.
//
// The server, its channels and their keys make one network. The first
// network is the one a file of a single server holds at its top (named by
// its host), so such a file reads as it did; the others are kept under
// network/<name>/ with the same keys, and each has a Settings of its own
// (network()). The display options and chain sizes are shared.
class Settings : public QObject {
  Q_OBJECT

 public:
  explicit Settings(SettingsStore& store, QObject* parent = nullptr);
  ~Settings() override;

  // The networks' names, the first network's first.
  QStringList networks() const;
  // The first network's name: its host.
  QString firstNetwork() const { return server().host; }
  // The settings of the network of that name (letter case aside), the first
  // network's being these; null when there is none.
  Settings* network(const QString& name);
  // The network of that name, kept from now on (a new one with the given
  // server) when there was none.
  Settings& addNetwork(const QString& name, const ServerPrefs& prefs);
  // Forgets a network that is not the first, with its channels and keys.
  bool removeNetwork(const QString& name);
  // A name a network can have: one plain word.
  static bool networkName(const QString& text);

  // One line for each thing wrong with the settings: the file (a folder, no
  // regular file, unreadable: then it is never written) and every value
  // that is ignored for its default.
  QStringList problems();

  ServerPrefs server() const;
  void setServer(const ServerPrefs& prefs);

  // A name or key that a JOIN line can carry as one item of its lists.
  static bool joinable(const QString& text);

  // Who may command the bot from IRC on this network: "account:NAME"
  // entries and nick!user@host masks, as /owner keeps them.
  QStringList owners() const;
  void setOwners(const QStringList& owners);

  // The channels to join on connect, in the order they were first joined;
  // those a JOIN line cannot carry are left out.
  QStringList channels() const;
  void addChannel(const QString& channel);
  // Forgets the channel's key with it.
  void removeChannel(const QString& channel);
  // The key a channel is joined with (a secret: kept in the settings file,
  // which only its owner can read, and never shown); empty for none, or for
  // one a JOIN line cannot carry.
  QString joinKey(const QString& channel) const;
  // An empty key forgets the channel's.
  void setJoinKey(const QString& channel, const QString& key);

  // A channel's option as text (listen, participate, percent, ai, ...), or
  // an empty string when it was never set or is no value the option takes;
  // kept whether or not the channel is joined.
  QString channelOption(const QString& channel, const QString& name) const;
  void setChannelOption(const QString& channel, const QString& name, const QString& value);
  // The names of the options set for channel.
  QStringList channelOptionNames(const QString& channel) const;

  // Whether the panes draw each line's time (on for a new user).
  bool showTimestamps() const;
  void setShowTimestamps(bool on);
  // The size past which a chain is said to have grown big; nothing for the
  // built-in one.
  std::optional<qint64> chainWarnBytes() const;

  QVariant value(const QString& key, const QVariant& fallback = {}) const;
  void setValue(const QString& key, const QVariant& value);
  void removeValue(const QString& key);

  // How channel names fold into keys: the server's CASEMAPPING. Keys written
  // before names folded so (letter case alone) are still read.
  void setCaseMapping(CaseMapping mapping) { m_mapping = mapping; }

  // Takes in what changed in the file since (a SIGHUP asks for it), and
  // tells its problems again.
  void reload();

 signals:
  void changed();
  void reloaded();
  // A problem with the settings found after the start (the file could not
  // be written, or is no longer one that can be read), for the operator.
  void noted(const QString& line);

 private:
  // One network's settings, under prefix.
  Settings(SettingsStore& store, const QString& prefix, QObject* parent);
  // The server fields; each value ignored is named in notes, when given.
  ServerPrefs readServer(QStringList* notes) const;
  // The problems of this network's server, channels and keys.
  void networkProblems(QStringList& notes) const;
  // The names under network/, in the order they were added.
  QStringList otherNetworks() const;
  static QString NetworkPrefix(const QString& name);
  // Writes through to the file and passes on what went wrong.
  void write();

  // The channel's folded name as one key part, and the lower-cased one that
  // older settings files use when it differs.
  QStringList channelKeyParts(const QString& channel) const;
  QString channelKey(const QString& channel) const { return channelKeyOf(channelKeyParts(channel).first()); }
  QString joinKeyKey(const QString& channel) const { return joinKeyOf(channelKeyParts(channel).first()); }
  QString channelKeyOf(const QString& part) const;
  QString joinKeyOf(const QString& part) const;
  // The value under the folded key, else under the older one.
  QVariant channelValue(const QString& channel, QString (Settings::*keyOf)(const QString&) const,
                        const QString& suffix = {}) const;

  SettingsStore& m_store;
  // Where this network's keys start: empty for the first network.
  QString m_prefix;
  CaseMapping m_mapping = CaseMapping::Rfc1459;
  // The other networks' settings, by folded name (the first network's only).
  std::map<QString, std::unique_ptr<Settings>> m_networks;
};
