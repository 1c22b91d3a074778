#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace {

int g_fds[2] = {-1, -1};

void onSignal(int sig) {
  // Only what is safe in a handler: one write, errno left as it was. A full
  // pipe means a request is already waiting, so dropping the byte is fine.
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  const ssize_t n = write(g_fds[1], &b, 1);
  (void)n;
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent), m_saved{{SIGTERM, false, {}}, {SIGINT, false, {}}, {SIGHUP, false, {}}} {
  if (g_fds[0] != -1) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_fds) != 0) {
    g_fds[0] = g_fds[1] = -1;
    return;
  }
  m_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (Saved& s : m_saved) {
    if (sigaction(s.Signal, nullptr, &s.Old) != 0) continue;
    // Started under nohup or the like: whoever started us wants it ignored.
    if (s.Old.sa_handler == SIG_IGN) continue;
    s.Caught = sigaction(s.Signal, &sa, nullptr) == 0;
  }
}

QuitSignals::~QuitSignals() {
  if (!m_notifier) return;
  for (Saved& s : m_saved)
    if (s.Caught) sigaction(s.Signal, &s.Old, nullptr);
  delete m_notifier;
  m_notifier = nullptr;
  close(g_fds[0]);
  close(g_fds[1]);
  g_fds[0] = g_fds[1] = -1;
}

void QuitSignals::drain() {
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = read(g_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) emit quitRequested(buf[i]);
  }
}
