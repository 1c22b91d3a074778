#include "irc/CtcpResponder.h"

#include <QElapsedTimer>
#include <QLocale>

namespace {
const QChar Mark(0x01);

bool IsChannel(const QString& target) { return !target.isEmpty() && QStringLiteral("#&+!").contains(target.front()); }

// A nick we may address a NOTICE to: nothing that would end the target word
// or the line, or make it a list of targets.
bool IsPlainNick(const QString& nick) {
  if (nick.isEmpty() || nick.front() == QLatin1Char(':') || IsChannel(nick)) return false;
  for (const QChar c : nick)
    if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c.unicode() == 0x7f) return false;
  return true;
}

// The token cut to a sane length, without control or format characters (no
// \x01 that would end our answer early, no line end, no colour codes).
QString CleanToken(const QString& token) {
  QList<uint> kept;
  for (const uint cp : token.toUcs4()) {
    const QChar::Category cat = QChar::category(char32_t(cp));
    if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate) continue;
    kept.append(cp);
    if (kept.size() == CtcpResponder::MaxPingToken) break;
  }
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).trimmed();
}
}  // namespace

CtcpResponder::CtcpResponder(const QString& version, Clock clock, WallClock wallClock)
    : m_version(version), m_clock(std::move(clock)), m_wallClock(std::move(wallClock)) {
  if (!m_clock) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
  }
  if (!m_wallClock) m_wallClock = [] { return QDateTime::currentDateTime(); };
}

bool CtcpResponder::isCtcp(const QString& text) { return text.size() > 1 && text.front() == Mark; }

std::optional<QString> CtcpResponder::respond(const QString& sender, const QString& target, const QString& text) {
  if (!isCtcp(text) || IsChannel(target) || !IsPlainNick(sender)) return std::nullopt;
  std::optional<QString> out = answer(text);
  if (!out || !takeBudget()) return std::nullopt;
  return out;
}

std::optional<QString> CtcpResponder::answer(const QString& text) const {
  QString body = text.mid(1);
  const qsizetype end = body.indexOf(Mark);
  if (end >= 0) body.truncate(end);
  const qsizetype blank = body.indexOf(QLatin1Char(' '));
  const QString command = (blank < 0 ? body : body.left(blank)).toUpper();
  const QString rest = blank < 0 ? QString() : body.mid(blank + 1);

  QString reply;
  if (command == QLatin1String("VERSION")) {
    reply = QStringLiteral("VERSION Zibbet ") + m_version;
  } else if (command == QLatin1String("PING")) {
    const QString token = CleanToken(rest);
    reply = token.isEmpty() ? QStringLiteral("PING") : QStringLiteral("PING ") + token;
  } else if (command == QLatin1String("TIME")) {
    // English names whatever the locale, as the other side expects.
    reply = QStringLiteral("TIME ") + QLocale::c().toString(m_wallClock(), QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
  } else if (command == QLatin1String("CLIENTINFO")) {
    reply = QStringLiteral("CLIENTINFO ACTION CLIENTINFO PING TIME VERSION");
  } else {
    return std::nullopt;
  }
  return Mark + reply + Mark;
}

bool CtcpResponder::takeBudget() {
  const qint64 now = m_clock();
  while (!m_answeredAt.empty() && now - m_answeredAt.front() >= WindowMs) m_answeredAt.pop_front();
  if (int(m_answeredAt.size()) >= MaxAnswers) return false;
  m_answeredAt.push_back(now);
  return true;
}
