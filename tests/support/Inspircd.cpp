#include "support/Inspircd.h"

#include "support/Ngircd.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

bool Answers(quint16 port) {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), port);
  const bool ok = s.waitForConnected(200);
  s.abort();
  return ok;
}

}  // namespace

bool InspircdServer::Start() {
  Stop();
  m_dir = std::make_unique<QTemporaryDir>();
  if (!m_dir->isValid()) {
    Error = QStringLiteral("no temporary folder");
    return false;
  }
  const QString dir = m_dir->path();
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                 QFileDevice::ExeOther);
  Port = FreeLocalPort();
  // The connect class is the shipped example's, with fake lag off and no
  // per-address limits; host names are not looked up. A client that gives
  // the load password gets a class without flood limits, so that a test's
  // talker can send its burst.
  const QByteArray common =
      "timeout=\"20\" pingfreq=\"5m\" fakelag=\"no\" localmax=\"1000\" globalmax=\"1000\" "
      "resolvehostnames=\"no\" useident=\"no\" limit=\"5000\"";
  QByteArray conf;
  conf += "<server name=\"irc.zibbet.test\" description=\"Zibbet test server\" network=\"ZibbetTest\">\n";
  conf += "<admin name=\"Test\" nick=\"test\" email=\"test@localhost\">\n";
  conf += "<bind address=\"127.0.0.1\" port=\"" + QByteArray::number(Port) + "\" type=\"clients\">\n";
  conf += "<connect name=\"load\" allow=\"*\" password=\"" + LoadPassword.toUtf8() +
          "\" hardsendq=\"4M\" softsendq=\"1M\" recvq=\"1M\" threshold=\"1000000\" commandrate=\"100000000\" " +
          common + ">\n";
  conf +=
      "<connect name=\"main\" allow=\"*\" hardsendq=\"1M\" softsendq=\"8192\" recvq=\"10K\" threshold=\"10\" "
      "commandrate=\"1000\" " +
      common + ">\n";
  conf += "<dns timeout=\"1\">\n";
  conf += "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"/dev/null\">\n";
  const QString confPath = dir + QStringLiteral("/inspircd.conf");
  QFile f(confPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size()) {
    Error = QStringLiteral("cannot write the server's configuration");
    return false;
  }
  f.close();
  QFile::setPermissions(
      confPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

  QString program = QStringLiteral("/usr/sbin/inspircd");
  QStringList args = {QStringLiteral("--nofork"), QStringLiteral("--nopid"), QStringLiteral("--config=") + confPath};
  if (::geteuid() == 0) {
    args = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), program} +
           args;
    program = QStringLiteral("/usr/bin/setpriv");
  }
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.setWorkingDirectory(dir);
  qint64 pid = 0;
  if (!p.startDetached(&pid)) {
    Error = QStringLiteral("cannot start inspircd: ") + p.errorString();
    return false;
  }
  m_pid = pid;
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    if (Answers(Port)) return true;
    if (::kill(pid_t(m_pid), 0) != 0) break;
    QThread::msleep(50);
  }
  Error = QStringLiteral("inspircd did not start listening on port %1").arg(Port);
  Stop();
  return false;
}

void InspircdServer::Stop() {
  if (m_pid <= 0) return;
  ::kill(pid_t(m_pid), SIGTERM);
  for (int i = 0; i < 100; ++i) {
    ::waitpid(pid_t(m_pid), nullptr, WNOHANG);
    if (::kill(pid_t(m_pid), 0) != 0) break;
    QThread::msleep(20);
  }
  if (::kill(pid_t(m_pid), 0) == 0) ::kill(pid_t(m_pid), SIGKILL);
  m_pid = 0;
}
