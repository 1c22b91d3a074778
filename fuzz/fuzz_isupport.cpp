// Arbitrary 005 tokens (NICKLEN, PREFIX, CHANMODES and the rest), before the
// welcome and after it: every nick tried when ours is taken fits the NICKLEN
// the server gave, and whatever the tokens say of the channel modes, a key
// set with +k is kept for the next JOIN and never shown.
#include "FuzzSupport.h"

#include "channels/ChannelTable.h"
#include "irc/IrcMessage.h"
#include "support/Fakes.h"

#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every line taken in, however long a step takes on a slow build.
void Arrive(World& w, const QByteArray& lines) {
  w.Tcp.RaiseData(lines);
  DrainAll(w.Session);
}

// The last NICKLEN the line gives, as a number above 0; 0 for none.
int NickLenOf(const QByteArray& line) {
  int len = 0;
  for (const QString& token : parseLine(QString::fromUtf8(line.trimmed())).params) {
    if (!token.startsWith(QLatin1String("NICKLEN="))) continue;
    bool ok = false;
    const int n = token.mid(8).toInt(&ok);
    if (ok) len = n > 0 ? n : 0;
  }
  return len;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  QByteArray tokens(reinterpret_cast<const char*>(data), qsizetype(size));
  // One line, whatever the input holds.
  tokens.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
  const QByteArray isupport = ":srv 005 Zibbet " + tokens + " :are supported\r\n";
  const bool sentinelInInput = tokens.contains("sekrit");

  World w;
  if (w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false})) return 0;
  w.Tcp.RaiseConnected();
  w.ClearRecords();

  Arrive(w, isupport);
  const int nickLen = NickLenOf(isupport);
  for (int i = 0; i < 8; ++i) Arrive(w, ":srv 433 * Zibbet :Nickname is already in use\r\n");
  for (const QString& sent : w.SendTexts()) {
    if (!sent.startsWith(QLatin1String("NICK "))) continue;
    const QString nick = sent.mid(5).trimmed();
    Check(!nick.isEmpty());
    if (nickLen > 0) Check(nick.size() <= nickLen);
  }

  Arrive(w, ":srv 001 Zibbet :Welcome\r\n" + isupport +
                ":Zibbet!z@h JOIN :#chat\r\n:srv 353 Zibbet = #chat :Zibbet @op +ann cid\r\n"
                ":op!o@h MODE #chat +k sekritZ\r\n");
  const int slot = w.Table.find(QStringLiteral("#chat"));
  Check(slot >= 1);
  Check(w.Z.settings().joinKey(QStringLiteral("#chat")) == QLatin1String("sekritZ"));
  Arrive(w, ":op!o@h MODE #chat -k sekritZ\r\n");
  Check(w.Z.settings().joinKey(QStringLiteral("#chat")).isEmpty());
  if (!sentinelInInput) {
    Check(!w.Table.slot(slot)->log.text().contains(QLatin1String("sekritZ")));
    Check(!w.Ui.ServerText.contains(QLatin1String("sekritZ")));
  }
  CheckWire(w.Tcp);
  return 0;
}
