#include "support/Inspircd.h"

#include "support/Ngircd.h"
#include "support/TestServerProcess.h"

#include <QFile>

bool InspircdServer::Start() {
  Stop();
  m_dir = MakeServerFolder(&Error);
  if (!m_dir) return false;
  const QString dir = m_dir->path();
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
  OpenTestFile(confPath);

  const QStringList args = {QStringLiteral("--nofork"), QStringLiteral("--nopid"),
                            QStringLiteral("--config=") + confPath};
  if (!StartServerProcess(QStringLiteral("/usr/sbin/inspircd"), args, dir, &m_pid, &Error)) return false;
  const auto listening = [this] { return LocalPortAnswers(Port); };
  if (WaitForServer(m_pid, listening, 10000)) return true;
  Error = QStringLiteral("inspircd did not start listening on port %1").arg(Port);
  Stop();
  return false;
}

void InspircdServer::Stop() { StopServerProcess(m_pid); }
