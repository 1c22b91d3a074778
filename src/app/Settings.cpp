#include "app/Settings.h"

#include "app/SettingsStore.h"

#include <QUrl>

namespace {

const QString ServerGroup = QStringLiteral("server/");
const QString ChannelGroup = QStringLiteral("channels");
const QString JoinKey = QStringLiteral("join/channels");
const QString KeyGroup = QStringLiteral("join/keys/");

// The text with each control character as \xNN.
QString Visible(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

}  // namespace

bool ServerPrefs::operator==(const ServerPrefs& o) const {
  return host == o.host && port == o.port && tls == o.tls && nick == o.nick && altNicks == o.altNicks &&
         realName == o.realName && userName == o.userName && hostName == o.hostName &&
         saslMechanism == o.saslMechanism && saslUser == o.saslUser && saslPasswordFile == o.saslPasswordFile &&
         clientCertFile == o.clientCertFile && clientKeyFile == o.clientKeyFile && saslRequired == o.saslRequired;
}

Settings::Settings(SettingsStore& store, QObject* parent) : QObject(parent), m_store(store) {}

QStringList Settings::problems() {
  QStringList notes = m_store.takeNotes();
  // A link's target is named: each note stays one line.
  for (QString& line : notes) line = Visible(line);
  return notes;
}

void Settings::write() {
  m_store.sync();
  for (const QString& line : m_store.takeNotes()) emit noted(Visible(line));
}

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
  // An empty value is no nick.
  p.altNicks.removeAll(QString());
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
  write();
  emit changed();
}

QStringList Settings::channels() const {
  QStringList list = m_store.value(JoinKey).toStringList();
  // An empty list is kept as an empty value.
  list.removeAll(QString());
  return list;
}

void Settings::addChannel(const QString& channel) {
  QStringList list = channels();
  for (const QString& c : std::as_const(list))
    if (c.compare(channel, Qt::CaseInsensitive) == 0) return;
  list.append(channel);
  m_store.setValue(JoinKey, list);
  write();
  emit changed();
}

void Settings::removeChannel(const QString& channel) {
  QStringList list = channels();
  const qsizetype before = list.size();
  list.removeIf([&](const QString& c) { return c.compare(channel, Qt::CaseInsensitive) == 0; });
  const bool keyed = m_store.value(joinKeyKey(channel)).isValid();
  if (keyed) m_store.remove(joinKeyKey(channel));
  if (list.size() == before && !keyed) return;
  m_store.setValue(JoinKey, list);
  write();
  emit changed();
}

// A channel name as one key part: folded, and percent-encoded so that "/"
// or any other character cannot make groups of its own.
QString Settings::channelKey(const QString& channel) {
  return ChannelGroup + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(channel.toLower()));
}

QString Settings::joinKeyKey(const QString& channel) {
  return KeyGroup + QString::fromLatin1(QUrl::toPercentEncoding(channel.toLower()));
}

QString Settings::joinKey(const QString& channel) const { return m_store.value(joinKeyKey(channel)).toString(); }

void Settings::setJoinKey(const QString& channel, const QString& key) {
  const QString path = joinKeyKey(channel);
  const QVariant old = m_store.value(path);
  if (key.isEmpty()) {
    if (!old.isValid()) return;
    m_store.remove(path);
  } else {
    if (old.isValid() && old.toString() == key) return;
    m_store.setValue(path, key);
  }
  write();
  emit changed();
}

QString Settings::channelOption(const QString& channel, const QString& name) const {
  return m_store.value(channelKey(channel) + QLatin1Char('/') + name).toString();
}

void Settings::setChannelOption(const QString& channel, const QString& name, const QString& value) {
  // A panel click stores every option of its channel; only the one that
  // changed costs a write of the file.
  const QString key = channelKey(channel) + QLatin1Char('/') + name;
  const QVariant old = m_store.value(key);
  if (old.isValid() && old.toString() == value) return;
  m_store.setValue(key, value);
  write();
  emit changed();
}

QStringList Settings::channelOptionNames(const QString& channel) const {
  return m_store.childKeys(channelKey(channel));
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const { return m_store.value(key, fallback); }

void Settings::setValue(const QString& key, const QVariant& value) {
  m_store.setValue(key, value);
  write();
  emit changed();
}

void Settings::reload() {
  write();
  emit reloaded();
}
