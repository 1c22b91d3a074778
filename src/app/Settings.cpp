#include "app/Settings.h"

#include "app/SettingsStore.h"

#include <QUrl>

namespace {

const QString ServerGroup = QStringLiteral("server/");
const QString ChannelGroup = QStringLiteral("channels");
const QString JoinKey = QStringLiteral("join/channels");
const QString KeyGroup = QStringLiteral("join/keys/");

}  // namespace

bool ServerPrefs::operator==(const ServerPrefs& o) const {
  return host == o.host && port == o.port && tls == o.tls && nick == o.nick && altNicks == o.altNicks &&
         realName == o.realName && userName == o.userName && hostName == o.hostName &&
         saslMechanism == o.saslMechanism && saslUser == o.saslUser && saslPasswordFile == o.saslPasswordFile &&
         clientCertFile == o.clientCertFile && clientKeyFile == o.clientKeyFile && saslRequired == o.saslRequired;
}

Settings::Settings(SettingsStore& store, QObject* parent) : QObject(parent), m_store(store) {}

ServerPrefs Settings::server() const {
  const ServerPrefs d;
  ServerPrefs p;
  auto text = [this](const char* key, const QString& fallback) {
    return m_store.value(ServerGroup + QLatin1String(key), fallback).toString();
  };
  p.host = text("host", d.host);
  bool ok = false;
  const int port = m_store.value(ServerGroup + QStringLiteral("port"), d.port).toInt(&ok);
  p.port = ok && port >= 1 && port <= 65535 ? port : d.port;
  p.tls = m_store.value(ServerGroup + QStringLiteral("tls"), d.tls).toBool();
  p.nick = text("nick", d.nick);
  p.altNicks = m_store.value(ServerGroup + QStringLiteral("alt-nicks")).toStringList();
  p.realName = text("real-name", d.realName);
  p.userName = text("user-name", d.userName);
  p.hostName = text("host-name", d.hostName);
  p.saslMechanism = text("sasl-mechanism", d.saslMechanism).toUpper();
  if (p.saslMechanism != QLatin1String("PLAIN") && p.saslMechanism != QLatin1String("EXTERNAL"))
    p.saslMechanism.clear();
  p.saslUser = text("sasl-user", d.saslUser);
  p.saslPasswordFile = text("sasl-password-file", d.saslPasswordFile);
  p.clientCertFile = text("client-cert", d.clientCertFile);
  p.clientKeyFile = text("client-key", d.clientKeyFile);
  p.saslRequired = m_store.value(ServerGroup + QStringLiteral("sasl-required"), d.saslRequired).toBool();
  return p;
}

void Settings::setServer(const ServerPrefs& p) {
  auto put = [this](const char* key, const QVariant& v) { m_store.setValue(ServerGroup + QLatin1String(key), v); };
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
  put("sasl-required", p.saslRequired);
  m_store.sync();
  emit changed();
}

QStringList Settings::channels() const { return m_store.value(JoinKey).toStringList(); }

void Settings::addChannel(const QString& channel) {
  QStringList list = channels();
  const QString folded = ircFold(channel, m_mapping);
  for (const QString& c : std::as_const(list))
    if (ircFold(c, m_mapping) == folded) return;
  list.append(channel);
  m_store.setValue(JoinKey, list);
  m_store.sync();
  emit changed();
}

void Settings::removeChannel(const QString& channel) {
  QStringList list = channels();
  const qsizetype before = list.size();
  const QString folded = ircFold(channel, m_mapping);
  list.removeIf([&](const QString& c) { return ircFold(c, m_mapping) == folded; });
  bool keyed = false;
  for (const QString& part : channelKeyParts(channel)) {
    if (!m_store.value(JoinKeyOf(part)).isValid()) continue;
    keyed = true;
    m_store.remove(JoinKeyOf(part));
  }
  if (list.size() == before && !keyed) return;
  m_store.setValue(JoinKey, list);
  m_store.sync();
  emit changed();
}

// A channel name as one key part: folded, and percent-encoded so that "/"
// or any other character cannot make groups of its own.
QStringList Settings::channelKeyParts(const QString& channel) const {
  const QString folded = QString::fromLatin1(QUrl::toPercentEncoding(ircFold(channel, m_mapping)));
  const QString lowered = QString::fromLatin1(QUrl::toPercentEncoding(channel.toLower()));
  return folded == lowered ? QStringList{folded} : QStringList{folded, lowered};
}

QString Settings::ChannelKeyOf(const QString& part) { return ChannelGroup + QLatin1Char('/') + part; }

QString Settings::JoinKeyOf(const QString& part) { return KeyGroup + part; }

QVariant Settings::channelValue(const QString& channel, QString (*keyOf)(const QString&), const QString& suffix) const {
  for (const QString& part : channelKeyParts(channel)) {
    const QVariant v = m_store.value(keyOf(part) + suffix);
    if (v.isValid()) return v;
  }
  return {};
}

QString Settings::joinKey(const QString& channel) const { return channelValue(channel, JoinKeyOf).toString(); }

void Settings::setJoinKey(const QString& channel, const QString& key) {
  const QString path = joinKeyKey(channel);
  const QVariant old = m_store.value(path);
  if (key.isEmpty()) {
    // A key kept under the older fold would otherwise be read again.
    bool kept = false;
    for (const QString& part : channelKeyParts(channel)) {
      if (!m_store.value(JoinKeyOf(part)).isValid()) continue;
      kept = true;
      m_store.remove(JoinKeyOf(part));
    }
    if (!kept) return;
  } else {
    if (old.isValid() && old.toString() == key) return;
    m_store.setValue(path, key);
  }
  m_store.sync();
  emit changed();
}

QString Settings::channelOption(const QString& channel, const QString& name) const {
  return channelValue(channel, ChannelKeyOf, QLatin1Char('/') + name).toString();
}

void Settings::setChannelOption(const QString& channel, const QString& name, const QString& value) {
  // A panel click stores every option of its channel; only the one that
  // changed costs a write of the file.
  const QString key = channelKey(channel) + QLatin1Char('/') + name;
  const QVariant old = m_store.value(key);
  if (old.isValid() && old.toString() == value) return;
  m_store.setValue(key, value);
  m_store.sync();
  emit changed();
}

QStringList Settings::channelOptionNames(const QString& channel) const {
  QStringList names;
  for (const QString& part : channelKeyParts(channel))
    for (const QString& name : m_store.childKeys(ChannelKeyOf(part)))
      if (!names.contains(name)) names.append(name);
  return names;
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const { return m_store.value(key, fallback); }

void Settings::setValue(const QString& key, const QVariant& value) {
  m_store.setValue(key, value);
  m_store.sync();
  emit changed();
}

void Settings::reload() {
  m_store.sync();
  emit reloaded();
}
