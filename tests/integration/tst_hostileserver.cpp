#include "WiredZibbet.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

// A server on 127.0.0.1 that lists capabilities without end, as fast as the
// socket takes them, and lets us register once our CAP END has come: the
// program must end the negotiation, register and join its channels, with
// what it holds of the flood bounded all the while.
class TestHostileServer : public QObject {
  Q_OBJECT

 private slots:
  void endlessCapabilityList();
};

namespace {

// Its own thread, so that it writes whenever the socket has room, however
// busy the program is.
class FloodingServer {
 public:
  ~FloodingServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
  }

  bool Start() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    Port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
  }

  // What the program sent so far.
  std::string Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

  quint16 Port = 0;
  std::atomic<qint64> FloodBytes{0};

 private:
  void Run() {
    pollfd accepting{m_listener, POLLIN, 0};
    while (!m_stop && ::poll(&accepting, 1, 50) <= 0) {
    }
    if (m_stop) return;
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK);
    if (fd < 0) return;
    std::string ls;
    for (int i = 0; i < 12; ++i) ls += ":srv CAP * LS * :cap" + std::to_string(i) + "=abcdefghijklmnop\r\n";
    const std::string welcome = ":srv 001 Zibbet :Welcome\r\n";
    std::string out;
    bool welcomed = false;
    while (!m_stop) {
      pollfd p{fd, short(POLLIN | POLLOUT), 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (p.revents & (POLLERR | POLLHUP)) break;
      if (p.revents & POLLIN) {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buf, size_t(n));
        if (!welcomed && m_received.find("CAP END\r\n") != std::string::npos) {
          welcomed = true;
          out += welcome;
        }
      }
      if (p.revents & POLLOUT) {
        // The capability list goes on, welcome or not.
        if (out.size() < ls.size()) out += ls;
        const ssize_t n = ::write(fd, out.data(), out.size());
        if (n > 0) {
          out.erase(0, size_t(n));
          FloodBytes += n;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
          break;
        }
      }
    }
    ::close(fd);
  }

  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::string m_received;
};

}  // namespace

void TestHostileServer::endlessCapabilityList() {
  FloodingServer server;
  QVERIFY(server.Start());
  WiredZibbet z;
  z.Z.settings().addChannel("#kept");
  CapNegotiator::Settings sasl;
  sasl.mechanism = CapNegotiator::Mechanism::Plain;
  sasl.user = QStringLiteral("acct");
  z.Z.setSaslLogin(sasl);
  z.Z.setSaslPasswordSource([] { return QStringLiteral("never-sent"); });
  // What the program holds of the flood, each time some of it comes in.
  qsizetype held = 0;
  bool paused = false;
  connect(&z.Tcp, &Connection::DataArrived, this, [&] {
    held = qMax(held, z.Session.framer().buffered().size());
    paused = paused || z.Session.readingPaused();
  });
  QVERIFY(!z.Z.connectToServer(
      {"127.0.0.1", QString::number(server.Port), "Zibbet", "Zibbet Chainy", "ploven", "localhost", false}));
  // The list goes on after the welcome, long enough to fill any buffer.
  const qint64 flood = 16 * IrcSession::MaxBacklogBytes;
  const bool joined = z.Until(
      [&] { return server.Received().find("JOIN #kept\r\n") != std::string::npos && server.FloodBytes > flood; });
  const std::string sent = server.Received();
  QVERIFY2(sent.find("CAP END\r\n") != std::string::npos, sent.c_str());
  QVERIFY2(joined, sent.c_str());
  QVERIFY(z.Session.registered());
  QVERIFY(!z.Session.negotiator());
  QVERIFY2(z.Ui.ServerText.contains("capability list is too long"), qPrintable(z.Ui.ServerText));
  QCOMPARE(sent.find("AUTHENTICATE"), std::string::npos);
  // It kept no more than its bound and one read of the socket.
  QVERIFY2(held <= IrcSession::MaxBacklogBytes + TcpConnection::ReadChunkBytes, qPrintable(QString::number(held)));
  QVERIFY(paused);
}

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
