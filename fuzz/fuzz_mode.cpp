// An arbitrary 005 (the input's first line) and then arbitrary MODE lines on
// a channel we are in (one per further line), each also sent again with +k
// and a key in front: a MODE changes members' marks at most, never who is
// listed, makes us send nothing, and never shows the key.
#include "FuzzSupport.h"

#include "channels/Channel.h"
#include "channels/ChannelTable.h"
#include "support/Fakes.h"

#include <QSet>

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

QSet<QString> Nicks(const Channel& c) {
  QSet<QString> out;
  for (const QString& entry : c.people()) out.insert(c.roster().key(Roster::bareNick(entry)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureFuzzApp();
  QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  input.replace('\r', ' ').replace('\0', ' ');
  QList<QByteArray> lines = input.split('\n');
  const QByteArray tokens = lines.takeFirst();
  const bool sentinelInInput = input.contains("sekrit");

  World w;
  if (w.Z.connectToServer({"irc.test", "6667", "Zibbet", "Zibbet Chainy", "ploven", "localhost", false})) return 0;
  w.Tcp.RaiseConnected();
  Arrive(w, ":srv 001 Zibbet :Welcome\r\n:srv 005 Zibbet " + tokens +
                " :are supported\r\n:Zibbet!z@h JOIN :#chat\r\n"
                ":srv 353 Zibbet = #chat :Zibbet @op +ann %cid ~dee eve\r\n");
  const int slot = w.Table.find(QStringLiteral("#chat"));
  Check(slot >= 1);
  const Channel& chan = *w.Table.slot(slot);
  const QSet<QString> members = Nicks(chan);
  w.ClearRecords();

  for (const QByteArray& body : std::as_const(lines)) {
    Arrive(w, ":op!o@h MODE #chat " + body + "\r\n");
    const qsizetype blank = body.indexOf(' ');
    const QByteArray modes = blank < 0 ? body : body.left(blank);
    const QByteArray rest = blank < 0 ? QByteArray() : body.mid(blank);
    Arrive(w, ":op!o@h MODE #chat +k" + modes + " sekritZ" + rest + "\r\n");
    Check(Nicks(chan) == members);
    Check(chan.people().size() == members.size());
  }
  Check(w.Tcp.Sends.isEmpty());
  if (!sentinelInInput) {
    Check(!chan.log.text().contains(QLatin1String("sekritZ")));
    Check(!w.Ui.ServerText.contains(QLatin1String("sekritZ")));
  }
  return 0;
}
