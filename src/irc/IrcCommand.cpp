/*
 * Builds outgoing lines as parts and turns them into bytes only at the end. The IrcCommand
 * functions fill an OutgoingMessage through the make helpers or, for a line kept whole, through
 * raw; wireLine or wireFields later joins the parts. The builders do not reject bad names: a blank
 * in a middle parameter goes out as given, so a name from outside needs isPlainWord first. CR, LF
 * and NUL are removed only in the two wire functions, so the stored parts may still hold them.
 */
#include "irc/IrcCommand.h"

namespace {

OutgoingMessage make(const char* command, QStringList middle) {
  OutgoingMessage m;
  m.command = command;
  m.middle = std::move(middle);
  return m;
}

OutgoingMessage make(const char* command, QStringList middle, const QString& trailing) {
  OutgoingMessage m = make(command, std::move(middle));
  m.trailing = trailing;
  // Set even when the text is empty, since an empty trailing part still goes out: topic with no
  // text gives "TOPIC #a :", while topicQuery, without the flag, gives "TOPIC #a".
  m.hasTrailing = true;
  return m;
}

// A text that may be left out: the line has no trailing part without it.
OutgoingMessage makeOptional(const char* command, QStringList middle, const QString& trailing) {
  return trailing.isEmpty() ? make(command, std::move(middle)) : make(command, std::move(middle), trailing);
}

}  // namespace

QByteArray cleanField(const QString& text) {
  QByteArray bytes = text.toUtf8();
  // None of these bytes occurs inside a UTF-8 sequence, so removing them
  // leaves every other character whole.
  if (bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0')) {
    bytes.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  }
  return bytes;
}

// Joined in order, the pieces equal wireLine's result, so a change to one must be made in the
// other. A KICK with #a, bob and the reason bye gives "KICK #a", " bob" and " :bye"; a raw line
// stays one piece.
QList<QByteArray> OutgoingMessage::wireFields() const {
  if (isRaw()) return {cleanField(raw)};
  QList<QByteArray> fields;
  fields.reserve(middle.size() + 1);
  QByteArray first = command;
  if (!middle.isEmpty()) first += ' ' + cleanField(middle.first());
  fields.append(first);
  for (qsizetype i = 1; i < middle.size(); ++i) fields.append(' ' + cleanField(middle[i]));
  if (hasTrailing) fields.append(" :" + cleanField(trailing));
  return fields;
}

QByteArray OutgoingMessage::wireLine() const {
  if (isRaw()) return cleanField(raw);
  QByteArray line = command;
  for (const QString& param : middle) line += ' ' + cleanField(param);
  if (hasTrailing) line += " :" + cleanField(trailing);
  return line;
}

bool isPlainParam(const QString& word) {
  if (word.isEmpty() || word.front() == QLatin1Char(':')) return false;
  for (const QChar c : word)
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

bool isPlainWord(const QString& word) { return isPlainParam(word) && !word.contains(QLatin1Char(',')); }

namespace IrcCommand {

OutgoingMessage privmsg(const QString& target, const QString& text, SendKind kind) {
  OutgoingMessage m = make("PRIVMSG", {target}, text);
  m.kind = kind;
  return m;
}

OutgoingMessage action(const QString& target, const QString& text) {
  const QChar ctcp(1);
  return make("PRIVMSG", {target}, ctcp + QStringLiteral("ACTION ") + text + ctcp);
}

OutgoingMessage notice(const QString& target, const QString& text) { return make("NOTICE", {target}, text); }

OutgoingMessage ctcp(const QString& target, const QString& command, const QString& args) {
  const QChar mark(1);
  QString body = command.toUpper();
  QString rest = args;
  // Marks go before the emptiness check below, so args made of marks alone add no blank after the
  // command.
  rest.remove(mark);
  body.remove(mark);
  if (!rest.isEmpty()) body += QLatin1Char(' ') + rest;
  return make("PRIVMSG", {target}, mark + body + mark);
}

OutgoingMessage whois(const QStringList& words) { return make("WHOIS", words); }

OutgoingMessage whowas(const QStringList& words) { return make("WHOWAS", words); }

OutgoingMessage who(const QStringList& words) { return make("WHO", words); }

OutgoingMessage list(const QStringList& words) { return make("LIST", words); }

OutgoingMessage names(const QString& channels) { return make("NAMES", {channels}); }

OutgoingMessage join(const QString& channels, const QString& key) {
  // An empty key passed as a parameter would leave a blank at the end of the line.
  return key.isEmpty() ? make("JOIN", {channels}) : make("JOIN", {channels, key});
}

OutgoingMessage part(const QString& channels) { return make("PART", {channels}); }

OutgoingMessage nick(const QString& nick) { return make("NICK", {nick}); }

OutgoingMessage user(const QString& user, const QString& host, const QString& server, const QString& realName) {
  return make("USER", {user, host, server}, realName);
}

OutgoingMessage quit(const QString& text) { return makeOptional("QUIT", {}, text); }

// A token that cannot stand as a word (empty, as in "PING :", or with a
// blank) goes back as the trailing text, so the server reads the same token.
OutgoingMessage pong(const QString& token) {
  // Sent as a word, ":x" would lose its colon to the trailing marker; as trailing text it goes out
  // as "PONG ::x" and reads back as ":x".
  if (token.isEmpty() || token.contains(QLatin1Char(' ')) || token.startsWith(QLatin1Char(':')))
    return make("PONG", {}, token);
  return make("PONG", {token});
}

OutgoingMessage ping(const QString& token) { return make("PING", {token}); }

OutgoingMessage topic(const QString& channel, const QString& text) { return make("TOPIC", {channel}, text); }

OutgoingMessage topicQuery(const QString& channel) { return make("TOPIC", {channel}); }

OutgoingMessage invite(const QString& nick, const QString& channel) { return make("INVITE", {nick, channel}); }

OutgoingMessage mode(const QString& target, const QString& modes) {
  // modes stays one entry even with arguments: "+o bob" reads as two parameters on the wire, yet
  // wireFields does not cut between them.
  return modes.isEmpty() ? make("MODE", {target}) : make("MODE", {target, modes});
}

OutgoingMessage kick(const QString& channel, const QString& nick, const QString& reason) {
  return makeOptional("KICK", {channel, nick}, reason);
}

OutgoingMessage away(const QString& text) { return makeOptional("AWAY", {}, text); }

OutgoingMessage raw(const QString& line) {
  OutgoingMessage m;
  m.raw = line;
  return m;
}

OutgoingMessage secretRaw(const QString& line) {
  OutgoingMessage m = raw(line);
  // The wire bytes do not depend on this flag; code that shows or logs a message has to check it
  // itself.
  m.secret = true;
  return m;
}

}  // namespace IrcCommand
