#include "support/SaslNetwork.h"

#include <QProcess>
#include <QProcessEnvironment>

QString SaslNetwork::ScriptFolder() {
  // Set by zibbet_add_test; the scripts lie in the source tree.
  return QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZIBBET_TEST_SOURCE_DIR")) +
         QStringLiteral("/tests/support/sasl");
}

bool SaslNetwork::RunScript(const QString& script, const QStringList& args, int timeoutMs, QByteArray* out) {
  QProcess p;
  p.setProgram(QStringLiteral("/bin/bash"));
  p.setArguments(QStringList{ScriptFolder() + QLatin1Char('/') + script} + args);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    Error = script + QStringLiteral(" did not finish in time");
    return false;
  }
  if (out) *out = p.readAllStandardOutput();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    Error = script + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError());
    return false;
  }
  return true;
}

bool SaslNetwork::Start(const QStringList& accounts, const QString& certAccount) {
  Stop();
  Error.clear();
  m_dir = std::make_unique<QTemporaryDir>();
  if (!m_dir->isValid()) {
    Error = QStringLiteral("no temporary folder");
    m_dir.reset();
    return false;
  }
  QStringList args{m_dir->path()};
  for (const QString& a : accounts) args << QStringLiteral("--account") << a;
  if (!certAccount.isEmpty()) args << QStringLiteral("--cert-account") << certAccount;
  QByteArray out;
  // start.sh waits up to its own 30 s for readiness and then cleans up.
  if (!RunScript(QStringLiteral("start.sh"), args, 60000, &out)) {
    m_dir.reset();
    return false;
  }
  for (const QByteArray& line : out.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) m_values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  if (IrcPort() == 0) {
    Error = QStringLiteral("start.sh printed no IRC_PORT: ") + QString::fromUtf8(out);
    Stop();
    return false;
  }
  return true;
}

void SaslNetwork::Stop() {
  if (!m_dir) return;
  const QString error = Error;
  RunScript(QStringLiteral("stop.sh"), {m_dir->path()}, 30000, nullptr);
  Error = error;
  m_values.clear();
  // The run folder belongs to nobody when we are root, and QTemporaryDir
  // removes it as the owner of its parent.
  m_dir.reset();
}
