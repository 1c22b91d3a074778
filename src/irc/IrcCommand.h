#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How urgent an outgoing line is; the send queue uses it to order and drop.
enum class SendKind {
  Normal,
  Reply,  // a generated reply: worthless once it would arrive late
};

// One line for the server, kept in its parts until it goes on the wire, so
// that the send queue can judge and split it without reading text back.
struct OutgoingMessage {
  QByteArray command;  // "PRIVMSG", "JOIN", ...; empty for a raw line
  // The parameters before the trailing one, each sent after a blank and as
  // given: a blank inside one (text the operator typed) stays a blank.
  QStringList middle;
  QString trailing;  // sent after " :" when hasTrailing
  bool hasTrailing = false;
  QString raw;  // the whole line as typed (/quote); only when command is empty
  SendKind kind = SendKind::Normal;
  // The line carries a credential (a SASL login): it goes on the wire as
  // any other, but is never shown, logged or recorded as text.
  bool secret = false;

  bool isRaw() const { return command.isEmpty(); }
  // The line as UTF-8 without its CR LF. CR, LF and NUL are removed from
  // every field, so no outside text can start a line of its own.
  QByteArray wireLine() const;
  // The same bytes cut before every parameter after the first: the command
  // with its first parameter, then each further one with its separator
  // (" key", " :text").
  QList<QByteArray> wireFields() const;
};

// A field's bytes on the wire: UTF-8 without CR, LF or NUL.
QByteArray cleanField(const QString& text);

// A word that can stand as one parameter naming a target (a nick, a
// channel, a mask): not empty, no blank, control character or comma, and
// not read as the trailing text. A name from outside that is none cannot be
// sent to, or it would reach other targets or carry other parameters.
bool isPlainWord(const QString& word);
// The same, but a comma may join several ("#a,#b" for LIST, "a,b" for a
// message to two): what the operator types as one parameter.
bool isPlainParam(const QString& word);

// The one place that spells the command words we send.
namespace IrcCommand {
OutgoingMessage privmsg(const QString& target, const QString& text, SendKind kind = SendKind::Normal);
// A CTCP ACTION ("/me"): the text framed as "\x01ACTION text\x01".
OutgoingMessage action(const QString& target, const QString& text);
OutgoingMessage notice(const QString& target, const QString& text);
// A client query: "\x01COMMAND args\x01"; a \x01 in args, which would end
// it early, is left out.
OutgoingMessage ctcp(const QString& target, const QString& command, const QString& args = {});
// Each word its own parameter.
OutgoingMessage whois(const QStringList& words);
OutgoingMessage whowas(const QStringList& words);
OutgoingMessage who(const QStringList& words);
OutgoingMessage list(const QStringList& words = {});
OutgoingMessage names(const QString& channels);
// The channel list as given; the key only when there is one.
OutgoingMessage join(const QString& channels, const QString& key = {});
OutgoingMessage part(const QString& channels);
OutgoingMessage nick(const QString& nick);
OutgoingMessage user(const QString& user, const QString& host, const QString& server, const QString& realName);
// Without a text the line is "QUIT" alone.
OutgoingMessage quit(const QString& text = {});
OutgoingMessage pong(const QString& token);
OutgoingMessage ping(const QString& token);
// Sets the topic; an empty text clears it.
OutgoingMessage topic(const QString& channel, const QString& text);
// Asks the server for the topic (answered with 332 and 333, or 331).
OutgoingMessage topicQuery(const QString& channel);
OutgoingMessage invite(const QString& nick, const QString& channel);
// modes: the mode string and its arguments as typed.
OutgoingMessage mode(const QString& target, const QString& modes = {});
// The reason only when there is one.
OutgoingMessage kick(const QString& channel, const QString& nick, const QString& reason = {});
// Without a text the line is "AWAY" alone, which ends being away.
OutgoingMessage away(const QString& text = {});
OutgoingMessage raw(const QString& line);
// A raw line that carries a credential (see OutgoingMessage::secret).
OutgoingMessage secretRaw(const QString& line);
}  // namespace IrcCommand
