/*
 * Turns the command line into a RunOptions value, and later that value into changes of the stored
 * settings. Parsing checks the general shape first (unknown options, stray arguments, an option
 * given twice) and then runs three readers in turn. Each reader fills its own part of the result
 * and returns a text that is empty on success and otherwise the reason the whole parse is dropped.
 * The settings stay untouched until applyRunOptions, which starts from what is stored and
 * overwrites just the fields that were given.
 */
#include "app/RunOptions.h"

#include "app/Settings.h"
#include "irc/CertificatePin.h"
#include "irc/SaslMechanisms.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <tuple>

namespace {

// The settings' own check of listen and participate takes on or off, so this spelling has to stay
// one it accepts.
const QString On = QStringLiteral("on");

// A blank, a comma or a control character ends a word on the wire; none may
// hide in a name that goes into a line we send.
bool PlainWord(const QString& text) { return SettingWords::plainWord(text); }

// A mark alone is no channel, so at least one more character has to follow: "#goats" passes, "#"
// and "goats" do not. The size is tested first, which also keeps front() away from an empty text.
bool ChannelName(const QString& name) {
  static const QString Marks = QStringLiteral("#&+!");
  return name.size() > 1 && Marks.contains(name.front()) && PlainWord(name);
}

QString Visible(const QString& text) { return SettingWords::visible(text); }

// The quotes make an empty value visible in a message, and Visible spells out control characters
// (a newline becomes \x0a), so an error stays on one line.
QString Shown(const QString& text) { return QLatin1Char('\'') + Visible(text) + QLatin1Char('\''); }

// A whole number from lo to hi, or nothing.
std::optional<int> Number(const QString& text, int lo, int hi) {
  // An empty, non-numeric or overflowing text leaves ok false. Base 10 is fixed, so "010" is ten
  // and "0x10" is refused. Both bounds belong to the range.
  bool ok = false;
  const int n = text.toInt(&ok, 10);
  if (!ok || n < lo || n > hi) return std::nullopt;
  return n;
}

}  // namespace

namespace {

// The options the program takes, and those QApplication reads itself (so that
// "zibbet -platform offscreen" and "-style fusion" work as in any Qt program).
struct OptionSet {
  // An option with a value name (HOST, N) takes a value, one without is a plain switch. The
  // descriptions are left empty because runOptionsHelp spells the help out by hand.
  QCommandLineOption headless{QStringLiteral("headless")};
  QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
  QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")}};
  QCommandLineOption server{QStringLiteral("server"), {}, QStringLiteral("HOST")};
  QCommandLineOption port{QStringLiteral("port"), {}, QStringLiteral("N")};
  QCommandLineOption tls{QStringLiteral("tls")};
  QCommandLineOption nick{QStringLiteral("nick"), {}, QStringLiteral("NICK")};
  QCommandLineOption join{QStringLiteral("join"), {}, QStringLiteral("CHANNELS")};
  QCommandLineOption listen{QStringLiteral("listen"), {}, QStringLiteral("CHANNELS")};
  QCommandLineOption participate{QStringLiteral("participate"), {}, QStringLiteral("CHANNELS")};
  QCommandLineOption percent{QStringLiteral("percent"), {}, QStringLiteral("N")};
  QCommandLineOption saslUser{QStringLiteral("sasl-user"), {}, QStringLiteral("NAME")};
  QCommandLineOption saslPasswordFile{QStringLiteral("sasl-password-file"), {}, QStringLiteral("FILE")};
  QCommandLineOption saslMechanism{QStringLiteral("sasl-mechanism"), {}, QStringLiteral("NAME")};
  QCommandLineOption tlsCert{QStringLiteral("tls-cert"), {}, QStringLiteral("FILE")};
  QCommandLineOption tlsKey{QStringLiteral("tls-key"), {}, QStringLiteral("FILE")};
  QCommandLineOption saslKey{QStringLiteral("sasl-key"), {}, QStringLiteral("FILE")};
  QCommandLineOption dataDir{QStringLiteral("data-dir"), {}, QStringLiteral("DIR")};
  QCommandLineOption tlsFingerprint{QStringLiteral("tls-fingerprint"), {}, QStringLiteral("HEX")};
  QList<QCommandLineOption> qtOptions;

  OptionSet() {
    // These must be declared as taking a value. Otherwise the "offscreen" of "-platform offscreen"
    // would count as a positional argument, and parseRunOptions refuses those.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "style", "stylesheet",
                             "display", "geometry", "qwindowgeometry", "qwindowtitle", "qwindowicon", "session"})
      qtOptions.append(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("VALUE")));
    // Plain switches; declared with a value, each would swallow the argument after it.
    for (const char* name : {"reverse", "nograb", "dograb", "sync"})
      qtOptions.append(QCommandLineOption(QString::fromLatin1(name)));
  }
  void addTo(QCommandLineParser& parser) const {
    parser.addOptions({headless, help, version, server, port, tls, nick, join, listen, participate, percent, saslUser,
                       saslPasswordFile, saslMechanism, tlsCert, tlsKey, saslKey, dataDir, tlsFingerprint});
    parser.addOptions(qtOptions);
  }
  // Those that take one value: given twice, one of the values would go
  // silently unused.
  QList<const QCommandLineOption*> single() const {
    // A new option that takes a value belongs in this list as well as in addTo, because
    // parser.value() gives just the last of several. Switches are left out, since repeating one
    // changes nothing.
    return {&server,           &port,          &nick,    &join,   &listen,  &participate, &percent,       &saslUser,
            &saslPasswordFile, &saslMechanism, &tlsCert, &tlsKey, &saslKey, &dataDir,     &tlsFingerprint};
  }
};

// The server, port, nick and pinned certificate; why not, or nothing.
QString ReadServer(const QCommandLineParser& parser, const OptionSet& s, RunOptions& o) {
  // An option that was not given leaves its optional unset, which applyRunOptions takes as "keep
  // what is stored".
  if (parser.isSet(s.server)) {
    const QString host = parser.value(s.server);
    if (!PlainWord(host)) return QStringLiteral("--server: %1 is no host name").arg(Shown(host));
    o.server = host;
  }
  if (parser.isSet(s.port)) {
    // A failed Number lands in o.port as nothing, which the next line turns into the error: 0 and
    // 65536 both end there.
    o.port = Number(parser.value(s.port), 1, 65535);
    if (!o.port) return QStringLiteral("--port: %1 is no port from 1 to 65535").arg(Shown(parser.value(s.port)));
  }
  if (parser.isSet(s.nick)) {
    const QString n = parser.value(s.nick);
    if (!SettingWords::nickname(n)) return QStringLiteral("--nick: %1 is no nickname").arg(Shown(n));
    o.nick = n;
  }
  if (parser.isSet(s.tlsFingerprint)) {
    const QString text = parser.value(s.tlsFingerprint);
    const std::optional<QByteArray> pin = CertificatePin::parse(text);
    // A blank text is a request to forget the pin, not a mistake, so only a text with something in
    // it that does not parse is refused.
    if (!pin && !text.trimmed().isEmpty())
      return QStringLiteral("--tls-fingerprint: %1 is no SHA-256 fingerprint (64 hex digits, colons optional)")
          .arg(Shown(text));
    // An optional that holds an empty text differs from an unset one: the first clears the stored
    // pin, the second leaves it alone. A good pin is kept in CertificatePin's own spelling,
    // however it was typed.
    o.tlsFingerprint = pin ? CertificatePin::text(*pin) : QString();
  }
  return {};
}

// The channel lists and the percentage of the answering ones.
QString ReadChannels(const QCommandLineParser& parser, const OptionSet& s, RunOptions& o) {
  for (const auto& [option, into] :
       {std::pair{&s.join, &o.join}, std::pair{&s.listen, &o.listen}, std::pair{&s.participate, &o.participate}}) {
    if (!parser.isSet(*option)) continue;
    // Empty pieces are kept by split and then fail ChannelName, so "#a,,#b" or a trailing comma is
    // reported instead of passed over.
    for (const QString& name : parser.value(*option).split(QLatin1Char(','))) {
      if (!ChannelName(name))
        return QStringLiteral("--%1: %2 is no channel name (like #goats)")
            .arg(option->names().constFirst(), Shown(name));
      // A name given twice is appended twice; addChannel later skips the one it already has.
      into->append(name);
    }
  }
  if (parser.isSet(s.percent)) {
    o.percent = Number(parser.value(s.percent), 0, 100);
    if (!o.percent)
      return QStringLiteral("--percent: %1 is no whole number from 0 to 100").arg(Shown(parser.value(s.percent)));
    // This test needs the channel loop above to have run, as it looks at the list that loop fills.
    if (o.participate.isEmpty()) return QStringLiteral("--percent: needs --participate to name its channels");
  }
  return {};
}

// The SASL login and the data folder.
QString ReadLoginAndFolder(const QCommandLineParser& parser, const OptionSet& s, RunOptions& o) {
  if (parser.isSet(s.saslUser)) {
    const QString user = parser.value(s.saslUser);
    if (!PlainWord(user)) return QStringLiteral("--sasl-user: %1 is no account name").arg(Shown(user));
    o.saslUser = user;
  }
  if (parser.isSet(s.saslPasswordFile)) {
    // Only the path is looked at: the password is read at each connect.
    const QFileInfo file(parser.value(s.saslPasswordFile));
    if (!file.isFile() || !file.isReadable())
      return QStringLiteral("--sasl-password-file: %1 is no readable file")
          .arg(Shown(parser.value(s.saslPasswordFile)));
    // Made absolute because the path is remembered: a later run may start in another working
    // folder.
    o.saslPasswordFile = file.absoluteFilePath();
  }
  if (parser.isSet(s.saslMechanism)) {
    const std::optional<Sasl::Mechanism> m = Sasl::fromName(parser.value(s.saslMechanism));
    // fromName can also yield None, which is no way to log in, so it is refused together with
    // unknown names.
    if (!m || *m == Sasl::Mechanism::None)
      return QStringLiteral("--sasl-mechanism: %1 is not %2")
          .arg(Shown(parser.value(s.saslMechanism)), Sasl::choosableNames().join(QStringLiteral(", ")));
    // The mechanism's own name is kept, not the spelling that was typed, so the settings hold one
    // form.
    o.saslMechanism = Sasl::name(*m);
  }
  // The files are read at each connect; a key is checked now as it will be
  // then, so a mistake shows at once.
  for (const auto& [option, into, key] :
       {std::tuple{&s.tlsCert, &o.tlsCert, false}, std::tuple{&s.tlsKey, &o.tlsKey, true},
        std::tuple{&s.saslKey, &o.saslKey, true}}) {
    if (!parser.isSet(*option)) continue;
    const QString name = option->names().constFirst();
    const QFileInfo file(parser.value(*option));
    if (!file.isFile() || !file.isReadable())
      return QStringLiteral("--%1: %2 is no readable file").arg(name, Shown(parser.value(*option)));
    QString why;
    // The third tuple member is false for --tls-cert: the certificate file only has to be
    // readable, while the two key files must also load as private keys. The text in why follows
    // the option's name in the message.
    if (key && !Sasl::readPrivateKeyFile(file.absoluteFilePath(), &why))
      return QStringLiteral("--%1: ").arg(name) + why;
    *into = file.absoluteFilePath();
  }
  if (parser.isSet(s.dataDir)) {
    const QString dir = parser.value(s.dataDir);
    // An empty dataDir stands for the user's own folders, so an empty value has to be an error
    // here or it would quietly mean "not given".
    if (dir.isEmpty()) return QStringLiteral("--data-dir: an empty name is no folder");
    const QFileInfo info(dir);
    // A folder that does not exist yet is accepted; only something else already at that path is
    // refused.
    if (info.exists() && !info.isDir()) return QStringLiteral("--data-dir: %1 is not a folder").arg(Shown(dir));
    // A service's working folder is not the operator's.
    o.dataDir = QDir::cleanPath(info.absoluteFilePath());
  }
  return {};
}

}  // namespace

// The first problem found ends the parse, and *error, when the caller passes one, is empty exactly
// when the parse succeeded.
RunOptions parseRunOptions(const QStringList& arguments, QString* error) {
  QCommandLineParser parser;
  // By default Qt reads "-platform" as a bundle of one-letter options. In this mode a single dash
  // works for long names too, so "-headless" equals "--headless", while -h and -v keep working.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const OptionSet s;
  s.addTo(parser);

  // A fresh RunOptions is returned, so fields filled before the failure do not reach the caller.
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return RunOptions{};
  };
  if (error) error->clear();
  // parse() returns on an error, where process() would print and end the program itself. The error
  // text can quote an argument, hence Visible.
  if (!parser.parse(arguments)) return fail(Visible(parser.errorText()));
  if (!parser.positionalArguments().isEmpty())
    return fail(QStringLiteral("unexpected argument %1").arg(Shown(parser.positionalArguments().constFirst())));
  for (const QCommandLineOption* single : s.single()) {
    // values() holds one entry per occurrence, so "--port 1 --port 2" has two and is refused.
    if (parser.values(*single).size() > 1)
      return fail(QStringLiteral("--%1: given more than once").arg(single->names().constFirst()));
  }

  RunOptions o;
  o.headless = parser.isSet(s.headless);
  // Needs o.headless from the line above: the same option is an error without a window and merely
  // noted with one.
  for (const QCommandLineOption& qt : s.qtOptions) {
    if (!parser.isSet(qt)) continue;
    // A program without a window has nothing to give them to.
    if (o.headless) return fail(QStringLiteral("-%1 is for the window; --headless opens none").arg(qt.names().first()));
    o.windowSystemOptions = true;
  }
  // Help and version do not cut the checks short: "--help --port 0" is still reported as a bad
  // port.
  o.help = parser.isSet(s.help);
  o.version = parser.isSet(s.version);
  o.tls = parser.isSet(s.tls);
  // The readers share one signature so that they can run from this list. A new one has to return
  // an empty text on success.
  for (const auto read : {&ReadServer, &ReadChannels, &ReadLoginAndFolder}) {
    if (const QString why = read(parser, s, o); !why.isEmpty()) return fail(why);
  }
  return o;
}

// Written by hand, not built from OptionSet: a new option, a changed range or another value name
// has to be repeated here.
QString runOptionsHelp() {
  return QStringLiteral(
      "Usage: zibbet [options]\n"
      "An IRC client that takes part in channel conversation as a word-chain chatter bot.\n"
      "\n"
      "  --headless                 run without a window: the server pane and channel logs go to\n"
      "                             standard output, commands and text are read from standard input\n"
      "  --server HOST              the IRC server\n"
      "  --port N                   its port (1-65535)\n"
      "  --tls                      connect with TLS\n"
      "  --tls-fingerprint HEX      trust only the server certificate of this SHA-256 fingerprint\n"
      "                             (colons optional; '' forgets it), self-signed or not\n"
      "  --nick NICK                the nickname\n"
      "  --join '#a,#b'             channels to join\n"
      "  --listen '#a,#b'           channels to learn from (joined too)\n"
      "  --participate '#a'         channels to answer in (joined too)\n"
      "  --percent N                the chance of an answer in the --participate channels (0-100)\n"
      "  --sasl-user NAME           the account to log in with (SASL)\n"
      "  --sasl-password-file FILE  a file whose first line is the password; read at each connect\n"
      "  --sasl-mechanism NAME      auto (the default with a login: what the server offers decides),\n"
      "                             PLAIN, EXTERNAL, SCRAM-SHA-256 or ECDSA-NIST256P-CHALLENGE\n"
      "  --tls-cert FILE            the client certificate (PEM) of every TLS connection\n"
      "  --tls-key FILE             its private key (PEM, readable by you alone); else in --tls-cert's file\n"
      "  --sasl-key FILE            the private key (PEM, P-256) of ECDSA-NIST256P-CHALLENGE\n"
      "  --data-dir DIR             keep settings, chains and recovery copies under DIR\n"
      "  -h, --help                 show this text\n"
      "  -v, --version              show the version\n"
      "\n"
      "The window also takes Qt's own options, such as -platform NAME, -style NAME and -display X.\n"
      "\n"
      "Every option but --headless, --data-dir, --help and --version is remembered, as a change\n"
      "made in the window is.\n"
      "\n"
      "Exit status: 0 after a quit (a /quit, SIGTERM or SIGINT); 1 when the program cannot start;\n"
      "2 for a bad command line (an unknown option or a bad value), which restarting cannot mend.\n");
}

// The stored server fields are copied, the given ones replaced and the whole written back. The
// channels follow, each through its own setter.
void applyRunOptions(const RunOptions& o, Settings& settings) {
  ServerPrefs p = settings.server();
  const ServerPrefs before = p;
  if (o.server) p.host = *o.server;
  if (o.port) p.port = *o.port;
  // The switch can only turn TLS on; leaving it out keeps the stored choice.
  if (o.tls) p.tls = true;
  if (o.nick) p.nick = *o.nick;
  if (o.saslUser) p.saslUser = *o.saslUser;
  if (o.saslPasswordFile) p.saslPasswordFile = *o.saslPasswordFile;
  if (o.tlsFingerprint) p.tlsFingerprint = *o.tlsFingerprint;
  if (o.tlsCert) p.clientCertFile = *o.tlsCert;
  if (o.tlsKey) p.clientKeyFile = *o.tlsKey;
  if (o.saslKey) p.saslKeyFile = *o.saslKey;
  // A login given without a mechanism gets "auto" only when none is stored: with PLAIN stored,
  // --sasl-user bob keeps PLAIN. An explicit --sasl-mechanism wins over both.
  if (o.saslMechanism)
    p.saslMechanism = *o.saslMechanism;
  else if ((o.saslUser || o.saslKey) && p.saslMechanism.isEmpty())
    p.saslMechanism = Sasl::name(Sasl::Mechanism::Auto);
  // setServer writes the file and emits changed even for equal values, so a start that changes
  // nothing skips it.
  if (p != before) settings.setServer(p);

  // addChannel passes over a channel it knows, so one named by both --join and --listen is added
  // once.
  for (const QStringList* list : {&o.join, &o.listen, &o.participate})
    for (const QString& channel : *list) settings.addChannel(channel);
  for (const QString& channel : o.listen) settings.setChannelOption(channel, QStringLiteral("listen"), On);
  for (const QString& channel : o.participate) {
    settings.setChannelOption(channel, QStringLiteral("participate"), On);
    // One percentage serves all --participate channels of this run; without --percent each keeps
    // its stored one.
    if (o.percent) settings.setChannelOption(channel, QStringLiteral("percent"), QString::number(*o.percent));
  }
}
