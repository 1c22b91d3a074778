#include "LiveZibbet.h"

#include "support/Ngircd.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>

LiveZibbet::LiveZibbet()
    : Z(Queue, Rng, Files, DataFolders::standard(), &Store), Table(Z.channels()), Session(Z.session()) {
  Queue.SetNotify([this](const QString& text) { Z.serverPane().add(text); });
  connect(&Queue, &Connection::Closed, this, [this] { Closed = true; });
  // The tick is the session's own timer: its timer event starts the clock,
  // and a handler connected after the session's stops it once the tick's
  // work is done.
  QCoreApplication::instance()->installEventFilter(this);
}

LiveZibbet::~LiveZibbet() { QCoreApplication::instance()->removeEventFilter(this); }

// The session keeps its timer as a member: of the timers with the tick's
// interval, it is the one that lies inside the session object.
bool LiveZibbet::isSessionTick(QObject* o) const {
  const auto* timer = qobject_cast<const QTimer*>(o);
  if (!timer || timer->interval() != IrcSession::TickMs) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(timer);
  const auto session = reinterpret_cast<std::uintptr_t>(&Session);
  return at >= session && at < session + sizeof(IrcSession);
}

bool LiveZibbet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Timer && (watched == m_tick || (!m_tick && isSessionTick(watched)))) {
    if (!m_tick) {
      m_tick = static_cast<QTimer*>(watched);
      connect(m_tick, &QTimer::timeout, this, [this] {
        LongestTickMs = std::max(LongestTickMs, m_tickClock.elapsed());
        ++Ticks;
      });
    }
    m_tickClock.start();
  }
  return QObject::eventFilter(watched, event);
}

bool LiveZibbet::Connect(quint16 port, const QString& nick, int timeoutMs) {
  ConnectFields f;
  f.server = QStringLiteral("127.0.0.1");
  f.port = QString::number(port);
  f.nick = nick;
  f.realName = QStringLiteral("Zibbet Chainy");
  f.userName = QStringLiteral("ploven");
  f.hostName = QStringLiteral("localhost");
  if (Z.connectToServer(f)) return false;
  // The message of the day (or the error that there is none) follows the
  // welcome, so registration is done once it shows.
  return WaitUntil([this] { return Ui.ServerText.contains(QLatin1String("message of the day"), Qt::CaseInsensitive); },
                   timeoutMs);
}

qint64 LiveZibbet::LoggedLines(const QString& channel, const QByteArray& text, qint64* bytes) {
  Z.diskLog().flush();
  const QString day = Z.diskLog().pathFor(Z.chainFiles().network(), channel, false, QDateTime::currentDateTime());
  const QDir folder = QFileInfo(day).dir();
  qint64 lines = 0;
  if (bytes) *bytes = 0;
  for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (bytes) *bytes += file.size();
    while (!file.atEnd())
      if (file.readLine().contains(text)) ++lines;
  }
  return lines;
}

bool LiveZibbet::JoinAndParticipate(const QString& channel, int timeoutMs) {
  Z.joinChannel(channel);
  if (!WaitUntil([&] { return Table.find(channel) != 0; }, timeoutMs)) return false;
  Table.select(Table.find(channel) - 1);
  Table.setListening(true);
  Table.setParticipating(true);
  Table.applyPercent(QStringLiteral("100"));
  return true;
}
