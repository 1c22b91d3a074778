#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The SASL test network (tests/support/sasl/) for one test: InspIRCd and
// Atheme services on 127.0.0.1, in a fresh folder, with the given accounts.
// Stopped by stop.sh, which signals only the recorded process ids, when the
// object goes.
class SaslNetwork {
 public:
  SaslNetwork() = default;
  SaslNetwork(const SaslNetwork&) = delete;
  SaslNetwork& operator=(const SaslNetwork&) = delete;
  ~SaslNetwork() { Stop(); }

  // accounts are NAME:PASSWORD; certAccount, when given, has the client
  // certificate (CLIENT_CERT) registered to it. False when the network did
  // not come up; Error says why (with the daemons' log tails).
  bool Start(const QStringList& accounts = {}, const QString& certAccount = {});
  void Stop();

  // A KEY=VALUE that start.sh printed (IRC_PORT, TLS_PORT, CA_CERT, ...), or
  // the empty text.
  QString Value(const QString& key) const { return m_values.value(key); }
  quint16 IrcPort() const { return quint16(Value(QStringLiteral("IRC_PORT")).toUInt()); }

  QString Error;

 private:
  static QString ScriptFolder();
  bool RunScript(const QString& script, const QStringList& args, int timeoutMs, QByteArray* out);

  std::unique_ptr<QTemporaryDir> m_dir;
  QHash<QString, QString> m_values;
};
