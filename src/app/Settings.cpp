/*
 * Keeps the remembered settings in one SettingsStore and checks them on reading, so that a bad
 * entry in the file gives way to a default or is left out. The first network's object uses bare
 * keys and hands out a view for each further network: the same class on the same store, with a
 * prefix before its server, channel, join and owner keys. Setters store the value, call write to
 * sync the file and then emit changed, and the first object passes its views' signals on. The
 * problems method runs the checks again with a list that collects a note for each value ignored.
 */
#include "app/Settings.h"

#include "app/SettingsStore.h"
#include "channels/ChannelOptions.h"
#include "irc/CertificatePin.h"
#include "irc/SaslMechanisms.h"
#include "network/JoinBatches.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

const QString ServerGroup = QStringLiteral("server/");
// Without the slash that ServerGroup ends in, because this one is also passed to childGroups as a
// group's name.
const QString ChannelGroup = QStringLiteral("channels");
const QString JoinKey = QStringLiteral("join/channels");
const QString OwnersKey = QStringLiteral("owners/trusted");
const QString KeyGroupName = QStringLiteral("join/keys");
// Built from KeyGroupName, which has to stay above it: such constants of one file are initialized
// from top to bottom. The form without the slash is the one childKeys takes.
const QString KeyGroup = KeyGroupName + QLatin1Char('/');
const QString TimestampsKey = QStringLiteral("display/timestamps");
const QString WarnBytesKey = QStringLiteral("chains/warn-bytes");
// The networks after the first, by name; each one's keys under
// network/<folded name>/.
const QString NetworksKey = QStringLiteral("networks/names");
const QString NetworkGroup = QStringLiteral("network/");

// Looser than plainWord: blanks and commas pass, as a real name or a file path may hold them. Tabs
// and newlines count as control characters.
bool HasControl(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

// A name or key that a JOIN line can carry as one item of its lists.
bool Joinable(const QString& text) { return JoinBatches::joinable(text); }

// This and the three checks below share the signature Reader::text expects, so each can be passed
// to it by name.
bool HostName(const QString& text) { return SettingWords::plainWord(text) && text.size() <= 255; }
bool OneLine(const QString& text) { return !HasControl(text); }
// An empty text means that no certificate is pinned, so it is valid.
bool PinText(const QString& text) { return text.isEmpty() || CertificatePin::parse(text); }
bool RealName(const QString& text) { return !text.trimmed().isEmpty() && !HasControl(text); }

// A value as a text: a list (a comma outside quotes in the file) as it was
// typed.
QString Text(const QVariant& value) {
  // A line such as real-name=Billy, the goat arrives as a list of two and is joined back to
  // "Billy, the goat".
  if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
    return value.toStringList().join(QStringLiteral(", "));
  // The invalid value of a missing key becomes an empty text here, which joinKey, channelOption
  // and chainWarnBytes count on.
  return value.toString();
}

// A value as a note quotes it: one line, and not the whole of a long one.
QString Quoted(const QString& text) {
  // Escaping comes before cutting because it lengthens the text. A long one ends up at 57
  // characters and three dots, 60 in all.
  const QString shown = SettingWords::visible(text);
  return shown.size() > 60 ? shown.left(57) + QStringLiteral("...") : shown;
}

// Blanks around the number are allowed, both bounds belong to the range, and an overflowing number
// counts as none.
std::optional<int> WholeNumber(const QString& text, int lo, int hi) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  if (!ok || n < lo || n > hi) return std::nullopt;
  return n;
}

std::optional<bool> Switch(const QString& text) {
  bool on = false;
  if (!ChannelOptions::readSwitch(text, &on)) return std::nullopt;
  return on;
}

// The Listen and Participate boxes as the program writes them.
std::optional<bool> OnOff(const QString& text) {
  // Only these two words pass, in upper or lower case; other spellings of a switch are refused for
  // listen and participate.
  if (text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

QString SwitchText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// Whether value is one a channel's option takes; if not, why, and the
// channel's own value used instead (null when the option has none).
bool ChannelValue(const QString& option, const QString& value, QString* why = nullptr, QString* used = nullptr) {
  // Gives false in every case, so a caller can return it directly. Both pointers may be null, as
  // when channelOption wants just the verdict.
  const auto refuse = [&](const QString& reason, const QString& instead) {
    if (why) *why = reason;
    if (used) *used = instead;
    return false;
  };
  if (option == QLatin1String("listen") || option == QLatin1String("participate")) {
    if (OnOff(value)) return true;
    return refuse(option + QStringLiteral(" takes on or off"),
                  option == QLatin1String("listen") ? QStringLiteral("on") : QStringLiteral("off"));
  }
  if (option == QLatin1String("percent")) {
    if (WholeNumber(value, 0, 100)) return true;
    return refuse(QStringLiteral("percent takes a whole number from 0 to 100"), QStringLiteral("100"));
  }
  // Names a list entry (and the network it is on), which may not be open yet.
  if (option == QLatin1String("ai") || option == QLatin1String("ainetwork")) return true;
  if (ChannelOptions::names().contains(option, Qt::CaseInsensitive)) {
    ChannelOptions defaults;
    QString reason;
    // The value is tried on a temporary copy, so defaults stays as built and can still supply the
    // value named in the note.
    if (ChannelOptions(defaults).set(option, value, &reason)) return true;
    const QString instead = defaults.get(option);
    return refuse(option + QLatin1Char(' ') + reason, instead.isEmpty() ? QStringLiteral("none") : instead);
  }
  // A null text, not just an empty one: Reader::ignored tests isNull and then leaves out the
  // "using" part.
  return refuse(QStringLiteral("no channel setting has that name"), QString());
}

// Reads values and, when asked to, names each one that is ignored.
class Reader {
 public:
  // With null notes the Reader reads silently; with a list it reports as well. It keeps a
  // reference and a pointer, so the store and the list must outlive it.
  Reader(const SettingsStore& store, QStringList* notes) : m_store(store), m_notes(notes) {}

  // Nothing means that the key is absent, which is no fault and gets no note. A key that is there
  // but empty comes back as an empty text and is checked.
  std::optional<QString> raw(const QString& key) const {
    const QVariant v = m_store.value(key);
    if (!v.isValid()) return std::nullopt;
    return Text(v);
  }

  // used: what is taken instead, null when nothing is; of: whose setting
  // it is, when the key does not say.
  void ignored(const QString& key, const QString& value, const QString& why, const QString& used,
               const QString& of = {}) const {
    if (!m_notes) return;
    // All values go into one arg() call, so a "%1" inside a stored value is not replaced in turn.
    // A channel's note reads: Ignored the setting percent=150 of #goats in (the store's place):
    // percent takes a whole number from 0 to 100; using 100.
    m_notes->append(QStringLiteral("Ignored the setting %1=%2%3 in %4: %5%6.")
                        .arg(Quoted(key), Quoted(value), of.isEmpty() ? QString() : QStringLiteral(" of ") + of,
                             m_store.where(), why, used.isNull() ? QString() : QStringLiteral("; using ") + used));
  }

  QString text(const QString& key, const QString& fallback, bool (*ok)(const QString&), const QString& why) const {
    const std::optional<QString> v = raw(key);
    // An absent key gives the fallback without a note and without a check, so the fallback itself
    // need not pass ok.
    if (!v || ok(*v)) return v.value_or(fallback);
    ignored(key, *v, why, fallback.isEmpty() ? QStringLiteral("none") : fallback);
    return fallback;
  }

  int number(const QString& key, int fallback, int lo, int hi, const QString& why) const {
    const std::optional<QString> v = raw(key);
    if (!v) return fallback;
    if (const std::optional<int> n = WholeNumber(*v, lo, hi)) return *n;
    ignored(key, *v, why, QString::number(fallback));
    return fallback;
  }

  bool flag(const QString& key, bool fallback) const {
    const std::optional<QString> v = raw(key);
    if (!v) return fallback;
    if (const std::optional<bool> on = Switch(*v)) return *on;
    ignored(key, *v, QStringLiteral("not true or false"), SwitchText(fallback));
    return fallback;
  }

  // The alternative nicks, separated by commas or blanks; those that are
  // none are left out.
  QStringList nicks(const QString& key) const {
    // Built once and reused. The splitting also serves values stored as a list, since raw joins
    // those with commas first.
    static const QRegularExpression gaps(QStringLiteral("[,\\s]+"));
    const std::optional<QString> v = raw(key);
    if (!v) return {};
    QStringList good;
    QString bad;
    for (const QString& nick : v->split(gaps, Qt::SkipEmptyParts)) {
      // Good nicks are kept even beside bad ones, and just the first bad one is named: "bob,
      // 9lives, #x" gives bob and a note about 9lives. A null bad means that none was found so
      // far.
      if (SettingWords::nickname(nick))
        good.append(nick);
      else if (bad.isNull())
        bad = nick;
    }
    if (!bad.isNull())
      ignored(key, *v, Quoted(bad) + QStringLiteral(" is not a nickname"),
              good.isEmpty() ? QStringLiteral("none") : good.join(QStringLiteral(", ")));
    return good;
  }

 private:
  const SettingsStore& m_store;
  QStringList* m_notes;
};

}  // namespace

namespace SettingWords {

// The blank itself (0x20) is refused with the control characters below it, and so is an empty
// text, which lets callers use front() after this test.
bool plainWord(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char(',')) return false;
  return true;
}

bool nickname(const QString& text) {
  // Beyond plainWord only the first character is judged: goat7 passes, 7goat does not. In IRC a
  // leading # or & marks a channel, and a colon starts a line's last parameter.
  static const QString BadStarts = QStringLiteral("#&:+!-0123456789");
  return plainWord(text) && !BadStarts.contains(text.front());
}

QString visible(const QString& text) {
  QString out;
  for (const QChar c : text) {
    // Two hex digits, filled with a zero: a newline becomes \x0a. The result holds no control
    // characters, so running it again changes nothing; problems does that to notes already quoted.
    // A backslash is not doubled, so the text is for reading, not for turning back.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

}  // namespace SettingWords

// A new field has to be compared here too, or applyRunOptions takes a change of it for none and
// does not store it.
bool ServerPrefs::operator==(const ServerPrefs& o) const {
  return host == o.host && port == o.port && tls == o.tls && nick == o.nick && altNicks == o.altNicks &&
         realName == o.realName && userName == o.userName && hostName == o.hostName &&
         saslMechanism == o.saslMechanism && saslUser == o.saslUser && saslPasswordFile == o.saslPasswordFile &&
         clientCertFile == o.clientCertFile && clientKeyFile == o.clientKeyFile && saslKeyFile == o.saslKeyFile &&
         saslRequired == o.saslRequired && tlsFingerprint == o.tlsFingerprint;
}

Settings::Settings(SettingsStore& store, QObject* parent) : QObject(parent), m_store(store) {}

Settings::Settings(SettingsStore& store, const QString& prefix, QObject* parent)
    : QObject(parent), m_store(store), m_prefix(prefix) {}

Settings::~Settings() = default;

bool Settings::networkName(const QString& text) { return SettingWords::plainWord(text) && text.size() <= 255; }

QString Settings::NetworkPrefix(const QString& name) {
  // Lower case makes names that differ only in case share one group, and the encoding keeps a
  // slash from opening a deeper one: "Goat/Net" gives "network/goat%2Fnet/".
  return NetworkGroup + QString::fromLatin1(QUrl::toPercentEncoding(name.toLower())) + QLatin1Char('/');
}

QStringList Settings::otherNetworks() const {
  QStringList names;
  // The stored list is filtered on each read: names that are not plain words, repeats in another
  // case and the first network's own name are dropped. Of two equal names the earlier spelling
  // stays.
  for (const QString& name : m_store.value(NetworksKey).toStringList()) {
    const bool twice = std::any_of(names.cbegin(), names.cend(),
                                   [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    if (networkName(name) && !twice && name.compare(firstNetwork(), Qt::CaseInsensitive) != 0) names.append(name);
  }
  return names;
}

QStringList Settings::networks() const {
  // A non-empty prefix marks a view. Views know no networks of their own; only the first network's
  // object lists them and hands them out.
  if (!m_prefix.isEmpty()) return {};
  return QStringList{firstNetwork()} + otherNetworks();
}

// Gives this object for the first network, and null for an unlisted name or when asked of a view.
// The view is made at the first request and kept, so later calls give the same object until
// removeNetwork.
Settings* Settings::network(const QString& name) {
  if (!m_prefix.isEmpty()) return nullptr;
  if (name.compare(firstNetwork(), Qt::CaseInsensitive) == 0) return this;
  const QStringList others = otherNetworks();
  if (!others.contains(name, Qt::CaseInsensitive)) return nullptr;
  // A reference into the map, so the reset below fills the map's own slot.
  std::unique_ptr<Settings>& view = m_networks[name.toLower()];
  if (!view) {
    // The view also gets this object as its QObject parent. The map, a member, is destroyed before
    // the QObject base, so the view is deleted there and has left the parent's children by then.
    view.reset(new Settings(m_store, NetworkPrefix(name), this));
    connect(view.get(), &Settings::changed, this, &Settings::changed);
    connect(view.get(), &Settings::noted, this, &Settings::noted);
  }
  return view.get();
}

Settings& Settings::addNetwork(const QString& name, const ServerPrefs& prefs) {
  // A known name gives the existing network, and prefs is then not used.
  if (Settings* known = network(name)) return *known;
  // The name goes into the list first, because network() finds only listed names. For the same
  // reason addNetwork must be called on the first network's object with a name that networkName
  // accepts; otherwise network() gives null.
  m_store.setValue(NetworksKey, otherNetworks() << name);
  Settings& added = *network(name);
  added.setServer(prefs);
  return added;
}

bool Settings::removeNetwork(const QString& name) {
  if (!m_prefix.isEmpty() || name.compare(firstNetwork(), Qt::CaseInsensitive) == 0) return false;
  QStringList others = otherNetworks();
  const qsizetype before = others.size();
  others.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
  // No entry matched, so nothing is written or announced.
  if (others.size() == before) return false;
  // Destroys the view: a pointer or reference obtained from network() must not be used after this.
  m_networks.erase(name.toLower());
  m_store.setValue(NetworksKey, others);
  // The prefix without its last slash names the group that holds the network's settings:
  // "network/goatnet/" becomes "network/goatnet".
  m_store.remove(NetworkPrefix(name).chopped(1));
  write();
  emit changed();
  return true;
}

bool Settings::joinable(const QString& text) { return Joinable(text); }

ServerPrefs Settings::server() const { return readServer(nullptr); }

// The one reading of the server fields, shared by server(), which passes null and stays silent,
// and networkProblems, which wants the notes. A field that is missing or fails its check takes its
// value from a default ServerPrefs.
ServerPrefs Settings::readServer(QStringList* notes) const {
  const Reader r(m_store, notes);
  const auto key = [this](const char* name) { return m_prefix + ServerGroup + QLatin1String(name); };
  const ServerPrefs d;
  ServerPrefs p;
  p.host = r.text(key("host"), d.host, HostName, QStringLiteral("not a host name"));
  p.port = r.number(key("port"), d.port, 1, 65535, QStringLiteral("not a port (1-65535)"));
  p.tls = r.flag(key("tls"), d.tls);
  p.nick = r.text(key("nick"), d.nick, SettingWords::nickname, QStringLiteral("not a nickname"));
  p.altNicks = r.nicks(key("alt-nicks"));
  p.realName = r.text(key("real-name"), d.realName, RealName,
                      QStringLiteral("not a name on one line (it is empty or holds a control character)"));
  p.userName = r.text(key("user-name"), d.userName, SettingWords::plainWord, QStringLiteral("not a user name"));
  p.hostName = r.text(key("host-name"), d.hostName, SettingWords::plainWord, QStringLiteral("not a host name"));
  const std::optional<QString> mechanism = r.raw(key("sasl-mechanism"));
  // An absent key is looked up as an empty text. That has to stay a name fromName knows, since the
  // note below reads the stored value.
  const std::optional<Sasl::Mechanism> known = Sasl::fromName(mechanism.value_or(QString()));
  p.saslMechanism = known ? Sasl::name(*known) : QString();
  if (!known)
    r.ignored(key("sasl-mechanism"), *mechanism,
              QStringLiteral("not %1 or empty").arg(Sasl::choosableNames().join(QStringLiteral(", "))),
              QStringLiteral("none"));
  const QString controls = QStringLiteral("it holds a control character");
  p.saslUser = r.text(key("sasl-user"), d.saslUser, OneLine, controls);
  p.saslPasswordFile = r.text(key("sasl-password-file"), d.saslPasswordFile, OneLine, controls);
  p.clientCertFile = r.text(key("client-cert"), d.clientCertFile, OneLine, controls);
  p.clientKeyFile = r.text(key("client-key"), d.clientKeyFile, OneLine, controls);
  p.saslKeyFile = r.text(key("sasl-key"), d.saslKeyFile, OneLine, controls);
  p.saslRequired = r.flag(key("sasl-required"), d.saslRequired);
  const QString pin = r.text(key("tls-fingerprint"), d.tlsFingerprint, PinText,
                             QStringLiteral("not a SHA-256 fingerprint (64 hex digits, colons optional)"));
  // PinText lets an empty pin through and parse then gives nothing, so the field keeps its
  // default. Any other pin is put into one spelling, so that operator== does not take two ways of
  // typing it for a change.
  if (const std::optional<QByteArray> digest = CertificatePin::parse(pin))
    p.tlsFingerprint = CertificatePin::text(*digest);
  return p;
}

void Settings::networkProblems(QStringList& notes) const {
  const Reader r(m_store, &notes);
  // Called just for its notes; the values it returns are not needed here.
  readServer(&notes);
  const QString joinKey = m_prefix + JoinKey;
  // The same entries that channels() leaves out silently. Empty ones get no note.
  for (const QString& channel : m_store.value(joinKey).toStringList()) {
    if (channel.isEmpty() || Joinable(channel)) continue;
    notes.append(QStringLiteral("Ignored the channel %1 in %2 of %3: a JOIN line cannot carry it.")
                     .arg(Quoted(channel), joinKey, m_store.where()));
  }
  // A key is never shown, not even a broken one.
  const QString keyGroup = m_prefix + KeyGroupName;
  for (const QString& name : m_store.childKeys(keyGroup)) {
    if (Joinable(Text(m_store.value(keyGroup + QLatin1Char('/') + name)))) continue;
    notes.append(QStringLiteral("Ignored the key of %1 in %2 of %3: a JOIN line cannot carry it; joining without one.")
                     .arg(Quoted(QUrl::fromPercentEncoding(name.toLatin1())), keyGroup, m_store.where()));
  }
  const QString channelGroup = m_prefix + ChannelGroup;
  // Group names are percent-encoded channels: the raw form is used to look up values, the decoded
  // one is shown in the note.
  for (const QString& group : m_store.childGroups(channelGroup)) {
    const QString channel = QUrl::fromPercentEncoding(group.toLatin1());
    const QString prefix = channelGroup + QLatin1Char('/') + group + QLatin1Char('/');
    for (const QString& option : m_store.childKeys(channelGroup + QLatin1Char('/') + group)) {
      const QString value = Text(m_store.value(prefix + option));
      QString why, used;
      if (!ChannelValue(option, value, &why, &used)) r.ignored(option, value, why, used, Quoted(channel));
    }
  }
}

// Collects the store's own notes first, then those of this network, of the others and of the
// shared keys. It belongs on the first network's object, because a view's network() gives null.
QStringList Settings::problems() {
  QStringList notes = m_store.takeNotes();
  const Reader r(m_store, &notes);
  networkProblems(notes);
  for (const QString& name : otherNetworks()) network(name)->networkProblems(notes);
  // Read for its note alone; showTimestamps does the reading that counts.
  r.flag(TimestampsKey, true);
  // chainWarnBytes gives nothing both for a missing key and for a bad one; raw tells the two
  // apart, so only the bad one is noted.
  if (const std::optional<QString> bytes = r.raw(WarnBytesKey); bytes && !chainWarnBytes())
    r.ignored(WarnBytesKey, *bytes, QStringLiteral("not a size in bytes (a whole number above 0)"),
              QStringLiteral("the built-in size"));
  // A reason may quote the value (a mask of the ignore list), and a link's
  // target is named: each note stays one line.
  for (QString& line : notes) line = SettingWords::visible(line);
  return notes;
}

// Setters call this before they emit changed, so notes about the file reach listeners before the
// news of the change.
void Settings::write() {
  m_store.sync();
  for (const QString& line : m_store.takeNotes()) emit noted(SettingWords::visible(line));
}

// Stores all fields without comparing or checking them: the checks happen on reading, and a caller
// that wants no needless write compares first, as applyRunOptions does.
void Settings::setServer(const ServerPrefs& p) {
  auto put = [this](const char* key, const QVariant& v) {
    m_store.setValue(m_prefix + ServerGroup + QLatin1String(key), v);
  };
  put("host", p.host);
  put("port", p.port);
  put("tls", p.tls);
  put("nick", p.nick);
  put("alt-nicks", p.altNicks);
  put("real-name", p.realName);
  put("user-name", p.userName);
  put("host-name", p.hostName);
  put("sasl-mechanism", p.saslMechanism);
  put("sasl-user", p.saslUser);
  put("sasl-password-file", p.saslPasswordFile);
  put("client-cert", p.clientCertFile);
  put("client-key", p.clientKeyFile);
  put("sasl-key", p.saslKeyFile);
  put("sasl-required", p.saslRequired);
  put("tls-fingerprint", p.tlsFingerprint);
  write();
  emit changed();
}

QStringList Settings::owners() const { return m_store.value(m_prefix + OwnersKey).toStringList(); }

void Settings::setOwners(const QStringList& owners) {
  // An unchanged list costs no write and sends no signal.
  if (owners == this->owners()) return;
  if (owners.isEmpty())
    m_store.remove(m_prefix + OwnersKey);
  else
    m_store.setValue(m_prefix + OwnersKey, owners);
  write();
  emit changed();
}

// Entries that a JOIN line cannot carry are left out here, while the file still holds them.
QStringList Settings::channels() const {
  QStringList list = m_store.value(m_prefix + JoinKey).toStringList();
  list.removeIf([](const QString& c) { return !Joinable(c); });
  return list;
}

void Settings::addChannel(const QString& channel) {
  // Starts from the filtered list, so storing a new channel also drops the unjoinable entries from
  // the file.
  QStringList list = channels();
  const QString folded = ircFold(channel, m_mapping);
  // Names are compared folded: with "#goats" in the list, adding "#Goats" changes nothing and the
  // first spelling stays.
  for (const QString& c : std::as_const(list))
    if (ircFold(c, m_mapping) == folded) return;
  list.append(channel);
  m_store.setValue(m_prefix + JoinKey, list);
  write();
  emit changed();
}

// Takes the channel off the list and forgets its join key. Its options, such as percent, stay
// stored and apply again if it is added later.
void Settings::removeChannel(const QString& channel) {
  QStringList list = channels();
  const qsizetype before = list.size();
  const QString folded = ircFold(channel, m_mapping);
  list.removeIf([&](const QString& c) { return ircFold(c, m_mapping) == folded; });
  bool keyed = false;
  for (const QString& part : channelKeyParts(channel)) {
    if (!m_store.value(joinKeyOf(part)).isValid()) continue;
    keyed = true;
    m_store.remove(joinKeyOf(part));
  }
  // A key may be stored for a channel that is not on the list; removing that alone still has to be
  // written.
  if (list.size() == before && !keyed) return;
  m_store.setValue(m_prefix + JoinKey, list);
  write();
  emit changed();
}

// A channel name as one key part: folded, and percent-encoded so that "/"
// or any other character cannot make groups of its own.
QStringList Settings::channelKeyParts(const QString& channel) const {
  // Up to two spellings, the IRC fold first. Where the mapping folds [ to {, "#Goat[1]" gives
  // "%23goat%7B1%7D" and "%23goat%5B1%5D"; where both folds agree there is one. Readers take the
  // first that holds a value, and removers go through both.
  const QString folded = QString::fromLatin1(QUrl::toPercentEncoding(ircFold(channel, m_mapping)));
  const QString lowered = QString::fromLatin1(QUrl::toPercentEncoding(channel.toLower()));
  return folded == lowered ? QStringList{folded} : QStringList{folded, lowered};
}

QString Settings::channelKeyOf(const QString& part) const { return m_prefix + ChannelGroup + QLatin1Char('/') + part; }

QString Settings::joinKeyOf(const QString& part) const { return m_prefix + KeyGroup + part; }

// keyOf picks the family of keys, join keys or channel options, so that both share one search. The
// result is invalid when no spelling of the name has a value.
QVariant Settings::channelValue(const QString& channel, QString (Settings::*keyOf)(const QString&) const,
                                const QString& suffix) const {
  for (const QString& part : channelKeyParts(channel)) {
    const QVariant v = m_store.value((this->*keyOf)(part) + suffix);
    if (v.isValid()) return v;
  }
  return {};
}

QString Settings::joinKey(const QString& channel) const {
  const QString key = Text(channelValue(channel, &Settings::joinKeyOf));
  // A key that a JOIN line cannot carry is treated as none, so the channel is joined without one.
  return Joinable(key) ? key : QString();
}

// An empty key removes the stored one. Another is written only when it differs, and a call that
// changes nothing sends no signal.
void Settings::setJoinKey(const QString& channel, const QString& key) {
  const QString path = joinKeyKey(channel);
  const QVariant old = m_store.value(path);
  if (key.isEmpty()) {
    // A key kept under the older fold would otherwise be read again.
    bool kept = false;
    for (const QString& part : channelKeyParts(channel)) {
      if (!m_store.value(joinKeyOf(part)).isValid()) continue;
      kept = true;
      m_store.remove(joinKeyOf(part));
    }
    if (!kept) return;
  } else {
    if (old.isValid() && old.toString() == key) return;
    m_store.setValue(path, key);
  }
  write();
  emit changed();
}

QString Settings::channelOption(const QString& channel, const QString& name) const {
  const QString value = Text(channelValue(channel, &Settings::channelKeyOf, QLatin1Char('/') + name));
  // A stored value that fails its check reads as an empty text, just like an option that was never
  // set.
  return value.isEmpty() || ChannelValue(name, value) ? value : QString();
}

void Settings::setChannelOption(const QString& channel, const QString& name, const QString& value) {
  // A panel click stores every option of its channel; only the one that
  // changed costs a write of the file.
  const QString key = channelKey(channel) + QLatin1Char('/') + name;
  const QVariant old = m_store.value(key);
  // isValid is needed beside the comparison: a missing key also reads as an empty text, and
  // storing an empty value for the first time would otherwise be skipped.
  if (old.isValid() && old.toString() == value) return;
  m_store.setValue(key, value);
  write();
  emit changed();
}

QStringList Settings::channelOptionNames(const QString& channel) const {
  QStringList names;
  // Options may lie under both spellings of the channel; a name found in both is listed once.
  for (const QString& part : channelKeyParts(channel))
    for (const QString& name : m_store.childKeys(channelKeyOf(part)))
      if (!names.contains(name)) names.append(name);
  return names;
}

// Read without the prefix, so every network shares this switch. A value that Switch cannot read
// counts as on.
bool Settings::showTimestamps() const { return Switch(Text(m_store.value(TimestampsKey))).value_or(true); }

void Settings::setShowTimestamps(bool on) { setValue(TimestampsKey, on); }

std::optional<qint64> Settings::chainWarnBytes() const {
  bool ok = false;
  const qint64 bytes = Text(m_store.value(WarnBytesKey)).trimmed().toLongLong(&ok);
  // Zero, a negative, an overflowing and a missing number all give nothing, which leaves the
  // caller to use the built-in size.
  if (!ok || bytes <= 0) return std::nullopt;
  return bytes;
}

// Plain access for other keys: the prefix is not added and the value is not checked, so a view
// reaches the same entry as the first object.
QVariant Settings::value(const QString& key, const QVariant& fallback) const { return m_store.value(key, fallback); }

// Writes and emits changed on every call, even for an equal value.
void Settings::setValue(const QString& key, const QVariant& value) {
  m_store.setValue(key, value);
  write();
  emit changed();
}

void Settings::removeValue(const QString& key) {
  m_store.remove(key);
  write();
  emit changed();
}

void Settings::reload() {
  // The sync comes first, so that the problems below are those of the synced store. Notes go out
  // before reloaded, and changed is not emitted here.
  write();
  for (const QString& line : problems()) emit noted(line);
  emit reloaded();
}
