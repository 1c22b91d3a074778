/*
 * Runs a daemon for a test: prepares a folder it can read, launches it, polls until it listens and
 * ends it by signal. The process id is the only link between the steps: StartServerProcess fills
 * it in, WaitForServer watches it and StopServerProcess clears it.
 */
#include "support/TestServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

std::unique_ptr<QTemporaryDir> MakeServerFolder(QString* error) {
  auto dir = std::make_unique<QTemporaryDir>();
  if (!dir->isValid()) {
    if (error) *error = QStringLiteral("no temporary folder");
    return nullptr;
  }
  // QTemporaryDir makes its folder for the owner alone; this opens it to 0755, so that another
  // user can enter and read but not write.
  QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
  return dir;
}

void OpenTestFile(const QString& file) {
  QFile::setPermissions(
      file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool LocalPortAnswers(quint16 port) {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), port);
  const bool ok = s.waitForConnected(200);
  // Drops the probe connection at once, with no orderly close to wait for.
  s.abort();
  return ok;
}

bool StartServerProcess(const QString& program, const QStringList& args, const QString& folder, qint64* pid,
                        QString* error) {
  QString run = program;
  QStringList runArgs = args;
  if (::geteuid() == 0) {
    // setpriv's own options come first, then the program and its arguments. setpriv execs the
    // program in its place, so the process id stays that of the daemon.
    runArgs = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), program} +
              args;
    run = QStringLiteral("/usr/bin/setpriv");
  }
  QProcess p;
  p.setProgram(run);
  p.setArguments(runArgs);
  // A detached process would otherwise inherit the test's own streams.
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.setWorkingDirectory(folder);
  if (!p.startDetached(pid)) {
    if (error)
      *error = QStringLiteral("cannot start ") + QFileInfo(program).fileName() + QStringLiteral(": ") + p.errorString();
    return false;
  }
  return true;
}

bool WaitForServer(qint64 pid, const std::function<bool()>& listening, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (listening()) return true;
    // Signal 0 delivers nothing and only asks whether the process is there, so a daemon that dies
    // on startup does not use up the whole timeout.
    if (::kill(pid_t(pid), 0) != 0) break;
    QThread::msleep(50);
  }
  return false;
}

void StopServerProcess(qint64& pid) {
  // kill() takes 0 and negative numbers as process groups. The guard also makes a second call do
  // nothing, as pid is zeroed below.
  if (pid <= 0) return;
  ::kill(pid_t(pid), SIGTERM);
  for (int i = 0; i < 100; ++i) {
    // Reaps it when it was our own child, so that it stops answering.
    ::waitpid(pid_t(pid), nullptr, WNOHANG);
    if (::kill(pid_t(pid), 0) != 0) break;
    QThread::msleep(20);
  }
  if (::kill(pid_t(pid), 0) == 0) ::kill(pid_t(pid), SIGKILL);
  pid = 0;
}
