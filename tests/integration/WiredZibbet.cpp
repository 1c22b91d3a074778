/*
 * Builds an App on the fixture's own parts and polls conditions against its session.
 */
#include "WiredZibbet.h"

#include "support/Ngircd.h"

WiredZibbet::WiredZibbet()
    : Z(Tcp, Rng, Files, DataFolders::standard(), &Store), Table(Z.channels()), Session(Z.session()) {}

bool WiredZibbet::Until(const std::function<bool()>& cond, int timeoutMs) {
  return WaitUntil(
      [&] {
        // Drained first, so cond judges lines that have already arrived.
        Session.drainLines();
        return cond();
      },
      timeoutMs);
}
