// The commands about the program's networks: which are kept, which are
// connected, and which one the command line talks to.
#include "app/App.h"

#include "ai/NumText.h"
#include "irc/CertificatePin.h"

#include <QRegularExpression>

namespace {

// Handles the words server, owner, connect, disconnect and network. runNetworkCommand splits the
// text after the word, then acts at once or passes the raw text to serverCommand or ownerCommand.
// A new server goes through ReadServer, which fills a ServerPrefs, before addNetwork gets it.
// Failures come back as an optional text, where no value means success, and are said to the
// command's context. m_current is the state these commands share: /disconnect and /network fall
// back to it when no name is given, and the list marks it.
const QString ServerUsage = QStringLiteral(
    "Usage: /server add NAME HOST[/PORT] [-tls] [-nick NICK] [-fingerprint SHA256], /server list, "
    "/server remove NAME");

QStringList Words(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  // Runs of blanks leave no empty words, so "  add  x " gives two words and blank text gives an
  // empty list, which callers take as "no name given".
  return text.split(blanks, Qt::SkipEmptyParts);
}

QString StateText(const Network& network) {
  switch (network.session().linkState()) {
    case LinkState::Connected:
      return QStringLiteral("connected");
    case LinkState::Closed:
      // A closed link that the network still holds is between two attempts, so it is told apart
      // from one that is simply down.
      return network.linkHeld() ? QStringLiteral("reconnecting") : QStringLiteral("not connected");
    default:
      return QStringLiteral("connecting");
  }
}

// "NAME HOST[/PORT] [-tls] [-nick NICK] [-fingerprint HEX]" into a server;
// the reason when it is none.
std::optional<QString> ReadServer(const QStringList& words, ServerPrefs* prefs) {
  // words[0] is the network's name, which is left to the caller; words[1] must be there before it
  // is read below.
  if (words.size() < 2) return ServerUsage;
  const QString& where = words[1];
  // For "host.test/6697" slash is 9, so the host is the first 9 characters and the port text is
  // "6697". Without a slash the port keeps the default of ServerPrefs.
  const qsizetype slash = where.indexOf(QLatin1Char('/'));
  prefs->host = slash < 0 ? where : where.left(slash);
  if (!SettingWords::plainWord(prefs->host)) return QStringLiteral("That is no host name.");
  if (slash >= 0) {
    const std::optional<int> port = parsePort(where.mid(slash + 1));
    if (!port) return QStringLiteral("The port must be a number from 1 to 65535.");
    prefs->port = *port;
  }
  // Options may come in any order, and a repeated one overrides the earlier. An option that takes
  // a value moves i past it; as the last word it fails the size check and ends in the usage text.
  for (qsizetype i = 2; i < words.size(); ++i) {
    if (words[i] == QLatin1String("-tls")) {
      prefs->tls = true;
    } else if (words[i] == QLatin1String("-nick") && i + 1 < words.size()) {
      prefs->nick = words[++i];
      if (!SettingWords::nickname(prefs->nick)) return QStringLiteral("That is no nickname.");
    } else if (words[i] == QLatin1String("-fingerprint") && i + 1 < words.size()) {
      // Kept as the connect dialog keeps it; it holds for a link STS moves
      // to TLS too, so it does not call for -tls.
      const std::optional<QByteArray> pin = CertificatePin::parse(words[++i]);
      if (!pin) return QStringLiteral("The fingerprint is no SHA-256 fingerprint (64 hex digits, colons optional).");
      prefs->tlsFingerprint = CertificatePin::text(*pin);
    } else {
      return ServerUsage;
    }
  }
  return std::nullopt;
}

}  // namespace

// True means the word was one of these, even when the command failed and said why; false leaves
// the word to the caller.
bool App::runNetworkCommand(const QString& word, const QString& rest, const CommandContext& ctx) {
  const QStringList words = Words(rest);
  if (word == QLatin1String("server")) {
    serverCommand(rest, ctx);
  } else if (word == QLatin1String("owner")) {
    ownerCommand(rest, ctx);
  } else if (word == QLatin1String("connect")) {
    if (words.size() != 1) {
      ctx.say(QStringLiteral("Usage: /connect NAME"));
    } else if (const std::optional<QString> why = connectNetwork(words[0])) {
      ctx.say(*why);
    }
  } else if (word == QLatin1String("disconnect")) {
    // named has already told the operator when it returns null, so nothing more is said here.
    if (NetworkParts* parts = words.isEmpty() ? m_current : named(words[0], ctx)) parts->network.disconnectFromServer();
  } else if (word == QLatin1String("network")) {
    if (NetworkParts* parts = words.isEmpty() ? m_current : named(words[0], ctx)) {
      setCurrentNetwork(*parts);
      ctx.say(QStringLiteral("Typing goes to %1.").arg(nameOf(*parts)));
    }
  } else {
    return false;
  }
  return true;
}

QString App::nameOf(const NetworkParts& parts) const {
  // The first network is known by its address, and its name is asked of the settings each time
  // instead of being taken from parts.name.
  return &parts == &m_first ? m_settings.firstNetwork() : parts.name;
}

NetworkParts* App::named(const QString& name, const CommandContext& ctx) {
  NetworkParts* parts = findNetwork(name);
  if (!parts) ctx.say(QStringLiteral("There is no network named %1.").arg(name));
  return parts;
}

void App::serverCommand(const QString& rest, const CommandContext& ctx) {
  const QStringList words = Words(rest);
  const QString what = words.value(0).toLower();
  if (what == QLatin1String("list") && words.size() == 1) return listNetworks(ctx);
  if (what == QLatin1String("remove") && words.size() == 2) {
    if (const std::optional<QString> why = removeNetwork(words[1])) return ctx.say(*why);
    return ctx.say(QStringLiteral("Forgot the network %1.").arg(words[1]));
  }
  if (what != QLatin1String("add")) return ctx.say(ServerUsage);
  ServerPrefs prefs;
  // Dropping "add" puts the name at index 0 and the host at 1. Success also proves that words[1]
  // below exists, since ReadServer refuses fewer than two words.
  if (const std::optional<QString> why = ReadServer(words.mid(1), &prefs)) return ctx.say(*why);
  if (const std::optional<QString> why = addNetwork(words[1], prefs)) return ctx.say(*why);
  ctx.say(QStringLiteral("Added the network %1; /connect %1 connects it.").arg(words[1]));
}

void App::listNetworks(const CommandContext& ctx) {
  for (NetworkParts* parts : allNetworks()) {
    const ServerPrefs p = parts->settings->server();
    const QString name = nameOf(*parts);
    // Whether a certificate is pinned, not which: the settings hold that.
    QStringList marks;
    if (p.tls) marks.append(QStringLiteral("TLS"));
    if (!p.tlsFingerprint.isEmpty()) marks.append(QStringLiteral("pinned"));
    const QString shown = marks.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(marks.join(QStringLiteral(", ")));
    // One arg call fills all seven places at once, so a percent sign in a name or nick is not
    // taken for a place; it needs strings, hence numStr for the port.
    ctx.say(QStringLiteral("%1%2: %3/%4%5 as %6, %7")
                .arg(parts == m_current ? QStringLiteral("* ") : QStringLiteral("  "), name, p.host, numStr(p.port),
                     shown, p.nick, StateText(parts->network)));
  }
}
