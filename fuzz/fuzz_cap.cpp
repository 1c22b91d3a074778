// Arbitrary server text through a session that logs in with SASL (PLAIN,
// EXTERNAL, SCRAM-SHA-256 or auto), arriving in pieces on a clock the input
// moves: the capability negotiation holds no more than its bounds allow and
// is over once MaxExchangeMs have passed, whatever the server says; no login
// is claimed unless we authenticated; the password is never on the wire
// outside the lines marked secret.
#include "FuzzSupport.h"

#include "irc/CapNegotiator.h"
#include "irc/IrcSession.h"
#include "support/Fakes.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

const QString Password = QStringLiteral("pw-Fuzz-9");

void Check(bool ok) {
  if (!ok) std::abort();
}

// What the negotiator keeps of the server's list stays within its bounds.
void CheckHeld(const IrcSession& session) {
  const CapNegotiator* cap = session.negotiator();
  if (!cap) return;
  qsizetype chars = 0;
  for (const QString& offered : cap->offered()) chars += offered.size() + 1;
  Check(chars <= CapNegotiator::MaxOfferedChars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  FuzzInput in(data, size);
  const uint8_t steer = in.Byte();

  FakeConnection tcp;
  qint64 now = 0;
  {
    IrcSession session(tcp);
    session.setClock([&now] { return now; });
    session.setPasswordSource([] { return Password; });
    ServerLogin login{QStringLiteral("irc.test"),
                      6667,
                      QStringLiteral("Zibbet"),
                      QStringLiteral("Zibbet Chainy"),
                      QStringLiteral("ploven"),
                      QStringLiteral("localhost"),
                      bool(steer & 4),
                      {},
                      {},
                      {},
                      {}};
    using Mechanism = CapNegotiator::Mechanism;
    const Mechanism mechanisms[] = {Mechanism::Plain, Mechanism::External, Mechanism::ScramSha256, Mechanism::Auto};
    login.sasl.mechanism = mechanisms[(steer & 1) | (steer >> 2 & 2)];
    login.sasl.user = QStringLiteral("zib");
    login.sasl.disconnectOnFailure = steer & 2;
    session.connectTo(login);
    tcp.RaiseConnected();
    Check(session.negotiator() != nullptr);

    // Each piece: how far the clock moves (in tenths of a second), its
    // length, its bytes.
    while (!in.Empty()) {
      now += qint64(in.Byte()) * 100;
      size_t got = 0;
      const uint8_t* p = in.Take(size_t(in.Byte()) + 1, &got);
      tcp.RaiseData(QByteArray(reinterpret_cast<const char*>(p), qsizetype(got)));
      // A piece is far fewer lines than a step takes, and the step's time
      // is on our clock: one step takes them all.
      session.drainLines();
      CheckHeld(session);
      if (now >= CapNegotiator::MaxExchangeMs) Check(session.negotiator() == nullptr);
    }
    now = qMax(now, CapNegotiator::MaxExchangeMs);
    session.drainLines();
    Check(session.negotiator() == nullptr);

    bool authenticated = false;
    for (const QByteArray& line : tcp.Sends) {
      Check(!line.contains(Password.toUtf8()) && !line.contains(Password.toUtf8().toBase64()));
      for (const char* name : {"PLAIN", "EXTERNAL", "SCRAM-SHA-256"})
        if (line.startsWith(QByteArray("AUTHENTICATE ") + name)) authenticated = true;
    }
    if (!session.account().isEmpty()) Check(authenticated);
  }
  // The negotiator goes once the event loop would have run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
