#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// The IRCv3 capabilities of one connection: what the server offers, each
// with its value ("sasl" with "PLAIN,EXTERNAL", "sts" with "port=6697,..."),
// and which of them it acknowledged for us. The offer comes from CAP LS
// while registering and changes with CAP NEW and CAP DEL later (cap-notify);
// CAP ACK turns a capability on, "-name" in an ACK or a DEL turns it off.
// Everyone who acts on a capability asks here, or listens.
class Capabilities : public QObject {
  Q_OBJECT

 public:
  // Names and values a server may make us keep, at most: as many as a full
  // CAP LS may list (CapNegotiator::MaxOfferedChars), so that CAP NEW
  // cannot grow the list for ever. Offers past it are passed over.
  static constexpr qsizetype MaxOfferedChars = 16 * 1024;

  using QObject::QObject;

  // What the program uses, and so requests whenever the server offers it.
  static const QStringList& wanted();
  // Tokens of a CAP LS, NEW or ACK ("name", "name=value", "-name"), split
  // into name and value; an empty name is none.
  static QString nameOf(const QString& token);
  static QString valueOf(const QString& token);

  // A new connection: nothing offered, nothing on.
  void reset();
  // LS or NEW tokens: offered from now on, with their values.
  void offer(const QStringList& tokens);
  // DEL names: no longer offered, and off.
  void withdraw(const QStringList& names);
  // ACK tokens: on, or off for "-name".
  void acknowledge(const QStringList& tokens);

  bool isOffered(const QString& name) const { return m_offered.contains(name); }
  // The value offered with name; empty for none (or a name not offered).
  QString value(const QString& name) const { return m_offered.value(name); }
  // Every offered name with its value, by name.
  const QMap<QString, QString>& offered() const { return m_offered; }
  bool isEnabled(const QString& name) const { return m_enabled.contains(name); }
  // The acknowledged capabilities, by name.
  QStringList enabled() const;
  // Of names, those wanted() holds that are offered and not on yet, in the
  // order wanted() lists them.
  QStringList toRequest(const QStringList& names) const;

 signals:
  // name is offered now (newly, or with another value).
  void capabilityOffered(const QString& name, const QString& value);
  void capabilityWithdrawn(const QString& name);
  // name was turned on or off by the server.
  void enabledChanged(const QString& name, bool on);

 private:
  void setEnabled(const QString& name, bool on);

  QMap<QString, QString> m_offered;
  qsizetype m_offeredChars = 0;
  QSet<QString> m_enabled;
};
