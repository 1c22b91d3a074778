#include "headless/LineOutput.h"

#include "app/App.h"
#include "channels/LineLog.h"

#include <cstdio>

QString harmlessText(const QString& t) {
  const QString plain = withoutFormatting(t);
  QString out;
  out.reserve(plain.size());
  for (const QChar ch : plain) {
    const char16_t c = ch.unicode();
    if (c < 0x20) {
      out += QLatin1Char('^');
      out += QChar(char16_t(c + 0x40));
    } else if (c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      out += QStringLiteral("^?");
    } else if (c == 0x2028 || c == 0x2029) {
      // Line and paragraph separators would start a line of their own.
      out += QLatin1Char(' ');
    } else {
      out += ch;
    }
  }
  return out;
}

LineOutput::LineOutput(App& app, Sink sink, Clock clock, QObject* parent)
    : QObject(parent), m_app(app), m_sink(std::move(sink)), m_clock(std::move(clock)) {
  watchPane(app.serverPane());
  watchTable(app.channels(), QString());
  const QStringList names = app.networkNames();
  for (qsizetype i = 1; i < names.size(); ++i) {
    if (NetworkParts* parts = app.findNetwork(names[i])) {
      watchPane(parts->pane);
      watchTable(parts->network.channels(), parts->name);
    }
  }
  connect(&app, &App::networkOpened, this, [this](NetworkParts& parts) {
    watchPane(parts.pane);
    watchTable(parts.network.channels(), parts.name);
  });
}

void LineOutput::toStdout(const QByteArray& line) {
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

LineOutput::Clock LineOutput::standardClock() {
  if (qEnvironmentVariableIsSet("JOURNAL_STREAM")) return {};
  return &QTime::currentTime;
}

void LineOutput::watchPane(ServerPane& pane) {
  connect(&pane, &ServerPane::appended, this, [this, &pane](const QString& text) { serverText(&pane, text); });
}

void LineOutput::serverText(const ServerPane* pane, const QString& text) {
  // Pane texts come with CR LF, sometimes several lines at once, sometimes a
  // line in pieces; a lone CR or LF ends a line too.
  QString& partial = m_partial[pane];
  QString all = partial + text;
  all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = all.split(QLatin1Char('\n'));
  partial = lines.takeLast();
  // The pane's empty lines only space its sections out; stamped, they are noise.
  for (const QString& line : std::as_const(lines))
    if (!line.isEmpty()) emitLine(QString(), line);
}

void LineOutput::watchTable(ChannelTable& table, const QString& network) {
  // A network that goes takes its table, and with it this connection.
  connect(&table, &ChannelTable::logAppended, this,
          [this, &table, network](int slot, const QString& text) { logLine(table, network, slot, text); });
}

void LineOutput::logLine(const ChannelTable& table, const QString& network, int slot, const QString& text) {
  const Channel* c = table.slot(slot);
  QString prefix = c && !c->name.isEmpty() ? harmlessText(c->name) + QLatin1Char(' ') : QString();
  if (!prefix.isEmpty() && !network.isEmpty()) prefix = harmlessText(network) + QLatin1Char('/') + prefix;
  QString all = text;
  all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A log text ends its line whether or not it carries a line end.
  if (all.endsWith(QLatin1Char('\n'))) all.chop(1);
  for (const QString& line : all.split(QLatin1Char('\n'))) emitLine(prefix, line);
}

void LineOutput::emitLine(const QString& prefix, const QString& line) {
  const QString stamp =
      m_clock ? QLatin1Char('[') + m_clock().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") : QString();
  m_sink((stamp + prefix + harmlessText(line)).toUtf8() + '\n');
}
