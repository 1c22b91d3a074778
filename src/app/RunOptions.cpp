#include "app/RunOptions.h"

#include "app/Settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

const QString On = QStringLiteral("on");

// A blank, a comma or a control character ends a word on the wire; none may
// hide in a name that goes into a line we send.
bool PlainWord(const QString& text) { return SettingWords::plainWord(text); }

bool ChannelName(const QString& name) {
  static const QString Marks = QStringLiteral("#&+!");
  return name.size() > 1 && Marks.contains(name.front()) && PlainWord(name);
}

QString Visible(const QString& text) { return SettingWords::visible(text); }

QString Shown(const QString& text) { return QLatin1Char('\'') + Visible(text) + QLatin1Char('\''); }

// A whole number from lo to hi, or nothing.
std::optional<int> Number(const QString& text, int lo, int hi) {
  bool ok = false;
  const int n = text.toInt(&ok, 10);
  if (!ok || n < lo || n > hi) return std::nullopt;
  return n;
}

}  // namespace

RunOptions parseRunOptions(const QStringList& arguments, QString* error) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption headless(QStringLiteral("headless"));
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
  const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("HOST"));
  const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("N"));
  const QCommandLineOption tls(QStringLiteral("tls"));
  const QCommandLineOption nick(QStringLiteral("nick"), {}, QStringLiteral("NICK"));
  const QCommandLineOption join(QStringLiteral("join"), {}, QStringLiteral("CHANNELS"));
  const QCommandLineOption listen(QStringLiteral("listen"), {}, QStringLiteral("CHANNELS"));
  const QCommandLineOption participate(QStringLiteral("participate"), {}, QStringLiteral("CHANNELS"));
  const QCommandLineOption percent(QStringLiteral("percent"), {}, QStringLiteral("N"));
  const QCommandLineOption saslUser(QStringLiteral("sasl-user"), {}, QStringLiteral("NAME"));
  const QCommandLineOption saslPasswordFile(QStringLiteral("sasl-password-file"), {}, QStringLiteral("FILE"));
  const QCommandLineOption dataDir(QStringLiteral("data-dir"), {}, QStringLiteral("DIR"));
  parser.addOptions({headless, help, version, server, port, tls, nick, join, listen, participate, percent, saslUser,
                     saslPasswordFile, dataDir});
  // What QApplication reads itself, so that "zibbet -platform offscreen" and
  // "-style fusion" work as in any Qt program.
  QList<QCommandLineOption> qtOptions;
  for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "style", "stylesheet",
                           "display", "geometry", "qwindowgeometry", "qwindowtitle", "qwindowicon", "session"})
    qtOptions.append(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("VALUE")));
  for (const char* name : {"reverse", "nograb", "dograb", "sync"})
    qtOptions.append(QCommandLineOption(QString::fromLatin1(name)));
  parser.addOptions(qtOptions);

  RunOptions o;
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return RunOptions{};
  };
  if (error) error->clear();
  if (!parser.parse(arguments)) return fail(Visible(parser.errorText()));
  if (!parser.positionalArguments().isEmpty())
    return fail(QStringLiteral("unexpected argument %1").arg(Shown(parser.positionalArguments().constFirst())));

  // An option given twice would leave one of its values silently unused.
  for (const QCommandLineOption* single :
       {&server, &port, &nick, &join, &listen, &participate, &percent, &saslUser, &saslPasswordFile, &dataDir}) {
    if (parser.values(*single).size() > 1)
      return fail(QStringLiteral("--%1: given more than once").arg(single->names().constFirst()));
  }

  o.headless = parser.isSet(headless);
  for (const QCommandLineOption& qt : std::as_const(qtOptions)) {
    if (!parser.isSet(qt)) continue;
    // A program without a window has nothing to give them to.
    if (o.headless) return fail(QStringLiteral("-%1 is for the window; --headless opens none").arg(qt.names().first()));
    o.windowSystemOptions = true;
  }
  o.help = parser.isSet(help);
  o.version = parser.isSet(version);
  o.tls = parser.isSet(tls);

  if (parser.isSet(server)) {
    const QString host = parser.value(server);
    if (!PlainWord(host)) return fail(QStringLiteral("--server: %1 is no host name").arg(Shown(host)));
    o.server = host;
  }
  if (parser.isSet(port)) {
    o.port = Number(parser.value(port), 1, 65535);
    if (!o.port) return fail(QStringLiteral("--port: %1 is no port from 1 to 65535").arg(Shown(parser.value(port))));
  }
  if (parser.isSet(nick)) {
    const QString n = parser.value(nick);
    if (!SettingWords::nickname(n)) return fail(QStringLiteral("--nick: %1 is no nickname").arg(Shown(n)));
    o.nick = n;
  }
  const auto channels = [&](const QCommandLineOption& option, QStringList* into) {
    if (!parser.isSet(option)) return true;
    const QString text = parser.value(option);
    for (const QString& name : text.split(QLatin1Char(','))) {
      if (!ChannelName(name)) {
        fail(QStringLiteral("--%1: %2 is no channel name (like #goats)").arg(option.names().constFirst(), Shown(name)));
        return false;
      }
      into->append(name);
    }
    return true;
  };
  if (!channels(join, &o.join) || !channels(listen, &o.listen) || !channels(participate, &o.participate))
    return RunOptions{};
  if (parser.isSet(percent)) {
    o.percent = Number(parser.value(percent), 0, 100);
    if (!o.percent)
      return fail(QStringLiteral("--percent: %1 is no whole number from 0 to 100").arg(Shown(parser.value(percent))));
    if (o.participate.isEmpty()) return fail(QStringLiteral("--percent: needs --participate to name its channels"));
  }
  if (parser.isSet(saslUser)) {
    const QString user = parser.value(saslUser);
    if (!PlainWord(user)) return fail(QStringLiteral("--sasl-user: %1 is no account name").arg(Shown(user)));
    o.saslUser = user;
  }
  if (parser.isSet(saslPasswordFile)) {
    // Only the path is looked at: the password is read at each connect.
    const QFileInfo file(parser.value(saslPasswordFile));
    if (!file.isFile() || !file.isReadable())
      return fail(
          QStringLiteral("--sasl-password-file: %1 is no readable file").arg(Shown(parser.value(saslPasswordFile))));
    o.saslPasswordFile = file.absoluteFilePath();
  }
  if (parser.isSet(dataDir)) {
    const QString dir = parser.value(dataDir);
    if (dir.isEmpty()) return fail(QStringLiteral("--data-dir: an empty name is no folder"));
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) return fail(QStringLiteral("--data-dir: %1 is not a folder").arg(Shown(dir)));
    // A service's working folder is not the operator's.
    o.dataDir = QDir::cleanPath(info.absoluteFilePath());
  }
  return o;
}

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
      "  --nick NICK                the nickname\n"
      "  --join '#a,#b'             channels to join\n"
      "  --listen '#a,#b'           channels to learn from (joined too)\n"
      "  --participate '#a'         channels to answer in (joined too)\n"
      "  --percent N                the chance of an answer in the --participate channels (0-100)\n"
      "  --sasl-user NAME           the account to log in with (SASL PLAIN)\n"
      "  --sasl-password-file FILE  a file whose first line is the password; read at each connect\n"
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

void applyRunOptions(const RunOptions& o, Settings& settings) {
  ServerPrefs p = settings.server();
  const ServerPrefs before = p;
  if (o.server) p.host = *o.server;
  if (o.port) p.port = *o.port;
  if (o.tls) p.tls = true;
  if (o.nick) p.nick = *o.nick;
  if (o.saslUser) {
    p.saslUser = *o.saslUser;
    if (p.saslMechanism.isEmpty()) p.saslMechanism = QStringLiteral("PLAIN");
  }
  if (o.saslPasswordFile) p.saslPasswordFile = *o.saslPasswordFile;
  if (p != before) settings.setServer(p);

  for (const QStringList* list : {&o.join, &o.listen, &o.participate})
    for (const QString& channel : *list) settings.addChannel(channel);
  for (const QString& channel : o.listen) settings.setChannelOption(channel, QStringLiteral("listen"), On);
  for (const QString& channel : o.participate) {
    settings.setChannelOption(channel, QStringLiteral("participate"), On);
    if (o.percent) settings.setChannelOption(channel, QStringLiteral("percent"), QString::number(*o.percent));
  }
}
