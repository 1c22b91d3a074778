#pragma once

#include "irc/IrcCommand.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// The one connection to the IRC server. The real one runs on Qt's sockets;
// tests use a fake that records every send.
class Connection : public QObject {
  Q_OBJECT

 public:
  static constexpr int StateClosed = 0;
  static constexpr int StateConnecting = 6;
  static constexpr int StateConnected = 7;

  using QObject::QObject;

  virtual void ConnectTo(const QString& host, quint16 port, bool tls) = 0;
  // The client certificate (PEM files) that TLS connections from the next
  // attempt on present to the server; empty paths present none.
  virtual void SetClientCertificate(const QString& certFile, const QString& keyFile) {
    Q_UNUSED(certFile);
    Q_UNUSED(keyFile);
  }
  // The SHA-256 fingerprint of the one server certificate TLS connections
  // from the next attempt on trust, whoever signed it (or nobody); empty for
  // the usual checks.
  virtual void SetPinnedCertificate(const QByteArray& sha256) { Q_UNUSED(sha256); }
  // Sends text made of whole lines (several may go in one send). The text is
  // passed through SanitizeOutgoing first.
  virtual void Send(const QString& text, SendKind kind = SendKind::Normal) = 0;
  // Sends one line built by IrcCommand, as one send of its wire line.
  virtual void sendMessage(const OutgoingMessage& m);
  // Sends lines that belong together (USER and NICK) as one send, of the
  // first one's kind.
  virtual void sendMessages(const QList<OutgoingMessage>& ms);
  virtual int State() const = 0;
  virtual void Close() = 0;
  // Asked before a generated reply is made: false when it would be dropped
  // now (it would wait too long behind other lines), and then it counts as
  // dropped, so the caller need neither make nor show it.
  virtual bool ReplyWanted() { return true; }
  // While paused nothing more is taken from the peer: it waits in the
  // socket, and TCP slows a peer that keeps sending. What came meanwhile
  // arrives once reading goes on. A new attempt starts unpaused.
  virtual void PauseReading(bool paused) { Q_UNUSED(paused); }

 signals:
  void Connected();
  void DataArrived(const QByteArray& data);
  // The peer closed the connection.
  void Closed();
  // A connection attempt failed or the connection broke; the text says why.
  void Error(const QString& reason);
};

// The bytes that go on the wire for a text: UTF-8, with NUL and every CR or LF
// that is not part of a CR LF pair removed, so no outside text can start a
// line of its own.
QByteArray SanitizeOutgoing(const QString& text);
