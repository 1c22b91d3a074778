#pragma once

#include "ai/Chain.h"
#include "ai/Pairs.h"
#include "ai/Placeholders.h"
#include "channels/Brain.h"
#include "channels/ChannelCounts.h"
#include "channels/ChannelOptions.h"
#include "channels/LineLog.h"
#include "irc/CaseMapping.h"
#include "irc/Framing.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The members of one channel in the order they came, which is the order the
// window lists them. Members are found by nick through an index, and a
// member's place in the list is counted in a Fenwick tree, so that a part,
// quit or rename in a channel of thousands does not walk the list.
class Roster {
 public:
  // The nick an entry names: the entry without its leading status marks
  // ("@", "+", and the "~", "&", "%" some servers give).
  static QString bareNick(const QString& entry);
  // entry with mark given (on) or taken away; its marks stay in the order of
  // rank (the server's, highest first), marks rank does not list after them.
  static QString withMark(const QString& entry, QChar mark, bool on, const QString& rank);
  // How nicks are compared: as the server folds them.
  QString key(const QString& nick) const { return ircFold(nick, m_mapping); }
  // The server's CASEMAPPING; the members are indexed anew under it.
  void setCaseMapping(CaseMapping mapping);

  // Adds an entry, or takes over its marks when the nick is listed already.
  // Returns the member's place when the list changed, otherwise -1 (an entry
  // that names no one, or one listed just so). isNew tells the two apart.
  int add(const QString& entry, bool* isNew = nullptr);
  // Takes the member off; returns the place it had, or -1.
  int remove(const QString& nick);
  // The member keeps its place and its marks under the new nick; returns the
  // place, or -1 when the nick is not listed. A rename onto a nick listed
  // already (a stale entry) drops the stale one first.
  int rename(const QString& from, const QString& to);

  bool contains(const QString& nick) const { return m_index.contains(key(nick)); }
  // The place of a listed nick in the list, or -1.
  int place(const QString& nick) const;
  // The entry of a listed nick ("@bob"), or the empty text.
  QString entryOf(const QString& nick) const;
  int size() const { return m_alive; }
  QStringList entries() const;
  void clear();

 private:
  int placeOf(int index) const;
  void treeAdd(int index, int delta);
  void treeAppend(int value);
  void compact();

  // Every entry ever added since the last compaction; a null text marks one
  // that left.
  std::vector<QString> m_entries;
  // Fenwick tree over m_entries (1 for a present entry), 1-based.
  std::vector<int> m_tree{0};
  QHash<QString, int> m_index;
  int m_alive = 0;
  CaseMapping m_mapping = CaseMapping::Rfc1459;
};

// A channel name as the server tells channels apart: the bytes it came as,
// folded by the server's case mapping (which folds ASCII alone). Two names
// alike but for the case of other letters, or for how their line was read
// (see WireBytes), are two channels.
QByteArray channelKey(QByteArrayView wire, CaseMapping mapping = CaseMapping::Rfc1459);
inline QByteArray channelKey(const QString& name, bool latin1, CaseMapping mapping = CaseMapping::Rfc1459) {
  return channelKey(WireBytes(name, latin1), mapping);
}

// What a slot's entry in the channel list stands for.
enum class SlotKind { Channel, Query, File };

// One channel slot: a channel we are in, one we left, a private
// conversation (a query), or a loaded chain file.
struct Channel {
  QString name;  // empty marks a slot emptied by our own PART or a KICK
  // The name came in a line read as ISO-8859-1: to the server it is the
  // bytes of its characters' codes, another channel than its UTF-8.
  bool nameLatin1 = false;
  LineLog log;
  bool listening = false;
  bool participating = false;
  // The chain that answers here, by its AI-list entry (a channel's name, or
  // a loaded file's "name (file)"); empty for none. A name, not a position:
  // the table says which slot holds it now (ChannelTable::aiSlot).
  QString aiSource;
  // The network whose channel aiSource names, when it is not this one's;
  // empty for the channel's own network.
  QString aiNetwork;
  int percent = 0;
  // What the bot learns and answers here, by name.
  ChannelOptions options;
  Chain chain;
  // What came after every two words, beside the chain; kept in a file of its
  // own beside the chain file.
  Pairs pairs;
  // We are (or, while the link is down, were and will be again) in the
  // channel: our own JOIN made or took the slot.
  bool joined = false;
  // The roster is from before a dropped link; the NAMES after the rejoin
  // replaces it.
  bool stale = false;
  // When the chain was last written to (or read from) a chain file; invalid
  // while it never was.
  QDateTime chainSavedAt;
  // Loaded from a chain file (or a recovery copy) rather than opened by our
  // JOIN: it has no autosave file of its own.
  bool fromFile = false;
  // The recovery copy this chain was loaded from (a full path): it holds
  // the chain as loaded, so it stays until the chain is saved to a file.
  QString recoveryCopy;
  // As the server last told it (TOPIC, or the reply to our JOIN).
  QString topic;
  // A line marked for the operator came while another channel was shown.
  bool unseenHighlight = false;
  // Why an emptied slot is no longer a channel we are in ("You left #c",
  // "You were kicked from #c by ..."), for the window to show; empty while
  // we are in it.
  QString leftNote;
  // A query: name is the nick we talk with, not a channel. It is never
  // joined, and learns and answers only once the operator says so.
  bool query = false;
  // The channel's modes as the server told them (324, then MODE lines):
  // each mode letter with its parameter, empty for none; a key reads as
  // "(hidden)".
  QMap<QChar, QString> modes;
  // When the channel was made (329); invalid until the server says.
  QDateTime createdAt;

  // When the chain may change while a file job reads it, what waits
  // meanwhile, and whether it holds words no file has.
  Brain brain{chain, pairs};

  // What was heard, learned and answered here.
  ChannelCounts counts;

  // The chain was past the bot's warning size when it last learned.
  bool chainOverWarnBytes = false;

  // Lower-cased runs that name a member: every entry, and every entry with
  // its marks taken off. Lets the placeholder pass test a word without
  // walking the roster; it follows joins, parts, quits and renames.
  NickRuns nickRuns;

  // The roster entries as the server sent them ("@op", "+voice", "plain"),
  // one per member, in the order they came.
  QStringList people() const { return m_roster.entries(); }
  const Roster& roster() const { return m_roster; }

  // Adds a roster entry (see Roster::add); an entry that names no one is
  // left out.
  int addPerson(const QString& entry, bool* isNew = nullptr);
  // Takes a member off (see Roster::remove).
  int removePerson(const QString& nick);
  // Follows a member's NICK (see Roster::rename).
  int renamePerson(const QString& from, const QString& to);
  // A MODE gave a member a mark or took it (see Roster::withMark); the
  // member keeps its place. Returns the place, or -1 when nothing changed.
  int markPerson(const QString& nick, QChar mark, bool on, const QString& rank);
  // Our own PART or a KICK of us: the members are no longer ours to know.
  void clearPeople();
  void setCaseMapping(CaseMapping mapping) { m_roster.setCaseMapping(mapping); }

 private:
  void addRuns(const QString& entry);
  void dropRuns(const QString& entry);

  Roster m_roster;
};
