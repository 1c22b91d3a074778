#pragma once

#include "channels/Channel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The channel slots, the one the panel shows, and what the channel panel
// shows of it. Slots are numbered from 1; the channel list and the AI list
// hold one entry per slot, position p for slot p + 1. The window draws from
// here and its clicks come back through the panel's handlers; nothing the
// window shows is read back from it.
class ChannelTable : public QObject {
  Q_OBJECT

 public:
  // What the panel shows of the current slot.
  struct Panel {
    bool listening = false;
    bool participating = false;
    QString percentText;
    int aiSelection = -1;  // position in the AI list; -1 selects nothing
  };

  using QObject::QObject;

  // The slot with that number, or nullptr when the table holds none. An
  // emptied last slot stays held (and can be shown) until a new slot takes
  // its number.
  Channel* slot(int n);
  const Channel* slot(int n) const;
  // The slot's record itself, for work that may outlive its place in the
  // table: a slot emptied, given out again or cleared drops the table's hold
  // only, so a chain being written stays whole until the writer lets go.
  std::shared_ptr<Channel> share(int n) const;
  // The slot the panel shows, or nullptr.
  Channel* current() { return slot(m_current); }
  const Channel* current() const { return slot(m_current); }
  int currentSlot() const { return m_current; }
  // Slots in use: the highest number not emptied from the end.
  int count() const { return m_count; }
  // Slots held, an emptied last one included.
  int heldCount() const { return int(m_slots.size()); }

  // Number of the first slot 1..count() that names the same channel as name
  // (from a line read as ISO-8859-1 when latin1): the same channelKey under
  // the server's case mapping; 0 when there is none, and always for an
  // empty name (which only emptied slots carry).
  int find(const QString& name, bool latin1 = false) const;

  // Creates slot count() + 1 as a fresh record and gives it its entry in
  // both lists at position slot - 1, replacing entries left behind by an
  // earlier slot of that number. Returns the new slot number.
  int createSlot(const QString& listEntry);
  // Empties a slot (our own PART or a KICK of ourselves).
  void emptySlot(int n);
  // After a disconnect: every slot and both lists go; the current number stays.
  void clear();
  // Takes out a slot that is no channel we are in (a loaded chain file, or
  // one we left), its unsaved words kept first (aboutToDropChain). The last
  // slot goes from both lists; one further up is emptied and keeps its
  // entry, as the slots after it keep their numbers.
  void dropSlot(int n);

  // Appends text (and a line end) to a slot's log, stamped with the clock's
  // time; a number that names no slot is ignored. A marked line (one naming
  // us, or a highlight word) leaves its channel with an unseen highlight
  // until the channel is shown.
  void appendLog(int n, const QString& text, bool marked = false);

  // The server's CASEMAPPING: how channel names and nicks compare, in every
  // slot and in the slots to come.
  void setCaseMapping(CaseMapping mapping);
  CaseMapping caseMapping() const { return m_mapping; }

  // Where the time of a log line comes from (tests set theirs).
  using Clock = std::function<QDateTime()>;
  void setClock(Clock clock) { m_clock = std::move(clock); }
  QDateTime now() const { return m_clock(); }

  // Shows the current slot afresh in the panel; without one the panel keeps
  // what it shows.
  void show();
  // Slot n has a line for the operator (a message in a query): marked
  // unseen unless it is the one shown, and the window may call for
  // attention.
  void noteUnseen(int n) {
    if (n != m_current) setUnseenHighlight(n, true);
    emit highlighted(n);
  }

  // The channel panel's handlers. Those that would act on a slot that does
  // not exist are ignored.
  void select(int pos);
  void setListening(bool on);
  void setParticipating(bool on);
  void chooseAi(int pos);
  void applyPercent(const QString& text);

  // The roster as the server's JOIN, PART, KICK, QUIT, NICK and names lines
  // drive it. Our JOIN of a channel that has a slot takes that slot; a stale
  // roster there is emptied for the NAMES that follows. latin1: the JOIN's
  // line was read as ISO-8859-1.
  void ownJoin(const QString& channel, bool latin1 = false);
  void memberJoin(int n, const QString& nick);
  // We left the channel of slot n (our own PART, or a KICK of ourselves);
  // why says how, for the slot's entry.
  void ownPart(int n, const QString& why = QString());
  // A member left slot n (PART, or a KICK of someone else); false when the
  // roster did not list it.
  bool memberPart(int n, const QString& nick);
  // A member left the server: it goes from every channel that lists it.
  // Returns those slots, in order.
  QList<int> memberQuit(const QString& nick);
  // A member (or we) changed nick: every roster that lists it follows, the
  // member keeping its place and marks. Returns those slots, in order.
  QList<int> memberRename(const QString& from, const QString& to);
  void namesReply(int n, const QString& names);
  // A MODE gave a member of slot n a mark or took it (rank: the server's
  // marks, highest first); the member keeps its place. False when the
  // roster did not change.
  bool memberMark(int n, const QString& nick, QChar mark, bool on, const QString& rank);
  // The channel's topic as the server tells it.
  void setTopic(int n, const QString& topic);
  // A member listed in some roster is away (or back): the server said so
  // (away-notify, a WHO reply, or our own 305/306). The window draws away
  // members greyed. A nick no roster lists is passed over, and one that
  // leaves every roster is forgotten.
  void setAway(const QString& nick, bool away);
  bool isAway(const QString& nick) const;
  // Some channel we are in lists the member.
  bool listsMember(const QString& nick) const;

  // Log lines are stamped with at rather than the clock's time while it is
  // valid: the time the server gave the line that caused them (server-time).
  void setStamp(const QDateTime& at) { m_stamp = at; }
  // The channel's modes (see Channel::modes) and when it was made, as the
  // server tells them.
  void setModes(int n, const QMap<QChar, QString>& modes);
  void setCreatedAt(int n, const QDateTime& at);
  // Slot n's modes as a line shows them: "+ntl 10", empty for none.
  QString modeText(int n) const;

  // The query with nick: its slot when it is open (or was closed and its
  // entry is still listed, which it takes again with its log), a new one
  // otherwise. It neither learns nor answers until the operator ticks
  // Listen or Participate, and opening it leaves the current slot as it
  // is. 0 for an empty nick.
  int openQuery(const QString& nick, bool latin1 = false);
  // The open query with nick, or 0.
  int findQuery(const QString& nick) const;
  // /close of a query: it takes no more lines; its entry stays listed, as a
  // parted channel's does, until its number is given out again.
  void closeQuery(int n);
  // What slot n's entry stands for; an emptied slot keeps the kind it had.
  SlotKind kindOf(int n) const;
  // A slot's settings by name, as text: "listen", "participate", "percent",
  // "ai" (the answering slot's list entry) and the channel's options. A null
  // text for a name or slot that is none.
  static QStringList optionNames();
  QString option(int n, const QString& name) const;
  // Sets one from text (the panel follows when n is current, and
  // optionChanged tells everyone else); false, and why, when refused, and
  // then nothing changes. "ai" takes a list entry or a channel name.
  bool setOption(int n, const QString& name, const QString& value, QString* why = nullptr);
  // Makes the channel called entry on another network answer in slot n
  // (option "ai" reads "network/entry" then); optionChanged tells as
  // setOption does. The caller knows that network holds it.
  void setAiOfNetwork(int n, const QString& network, const QString& entry);
  // The slot whose chain answers in slot n (or in c): the first in use whose
  // list entry names c's AI as the server folds names (an emptied slot keeps
  // its entry, and its chain answers nothing), else the channel of that
  // name; 0 for none.
  // A channel on another network (c.aiNetwork) is no slot of this table.
  int aiSlot(const Channel& c) const;
  // The slot whose list entry (or, else, whose channel) is entry, as the
  // server folds names; 0 for none.
  int entrySlot(const QString& entry) const;
  int aiSlot(int n) const {
    const Channel* c = slot(n);
    return c ? aiSlot(*c) : 0;
  }
  // Slot n's list entry, which names its chain as an AI; empty for none.
  QString entryOf(int n) const { return n >= 1 && n <= m_entries.size() ? m_entries[n - 1] : QString(); }
  // The link dropped: every joined slot's roster is marked stale.
  void markRostersStale();
  // Slot n is a channel we are in (not a loaded chain file, not a query,
  // not emptied).
  bool isChannelSlot(int n) const;
  // The names of the channels we are in (or were in before a drop).
  QStringList joinedChannels() const;

  // What the window shows.
  const QStringList& listEntries() const { return m_entries; }
  // The roster of the current slot, in the order the window lists it.
  QStringList shownPeople() const;
  const Panel& panel() const { return m_panel; }

 signals:
  // Both lists drop their entries from position from on.
  void entriesTruncated(int from);
  void entryAppended(const QString& entry);
  void entriesCleared();
  // The panel shows the current slot afresh: boxes, percent, AI choice, the
  // whole log and the people.
  void shown();
  // A line went into slot's log at time at; the log pane shows it when slot
  // is current.
  void logAppended(int slot, const QString& text, const QDateTime& at);
  void logCleared();
  // setOption changed one of slot's settings.
  void optionChanged(int slot, const QString& name);
  void personShown(const QString& entry);
  void personHidden(int pos);
  // The entry at pos now reads entry (a NICK, or new marks in a names reply).
  void personRenamed(int pos, const QString& entry);
  // The member at pos in the current slot's roster went away or came back.
  void personAwayChanged(int pos, bool away);
  void peopleCleared();
  // Slot's chain is about to be dropped (our PART, a KICK of us, its number
  // given out again); a handler may keep a copy of it now.
  void aboutToDropChain(int slot);
  // The operator changed slot's Listen, Participate, percentage or AI
  // through the panel's handlers.
  void optionsChanged(int slot);
  // Our JOIN opened slot for its channel, with an empty chain so far.
  void channelOpened(int slot);
  void topicChanged(int slot, const QString& topic);
  // A marked line went into slot's log (after its logAppended).
  void highlighted(int slot);
  // Slot's unseen highlight came, or went when the slot was shown.
  void unseenHighlightChanged(int slot, bool unseen);
  // The server told slot's modes or its creation time anew.
  void channelInfoChanged(int slot);
  // A query opened (or opened again) in slot.
  void queryOpened(int slot);
  // The list entry at pos now reads entry (the nick of a query changed).
  void entryRenamed(int pos, const QString& entry);
  // Slot's roster became stale (the link dropped) or fresh again (we
  // joined again and the server lists the members anew).
  void staleChanged(int slot, bool stale);
  // Slot's channel was left (PART or KICK): its entry is drawn so.
  void slotLeft(int slot);

 private:
  int newSlot();
  void setStale(int n, bool stale);
  void setUnseenHighlight(int n, bool unseen);
  // A member left a roster: once no roster lists it, its away mark goes.
  void forgetIfGone(const QString& nick);

  // Slots live at m_slots[n - 1], each at an address of its own, so that a
  // new slot never moves a chain another thread is reading.
  std::vector<std::shared_ptr<Channel>> m_slots;
  int m_count = 0;
  int m_current = 1;
  QStringList m_entries;
  Panel m_panel;
  // UTC: asking for local time looks the zone up again on every call.
  Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
  CaseMapping m_mapping = CaseMapping::Rfc1459;
  // Away members: their nicks by folded nick.
  QHash<QString, QString> m_away;
  QDateTime m_stamp;
};

// The reply percentage a text gives, or nothing when its number lies outside
// the 16-bit range (the text is then ignored).
std::optional<int> parsePercent(const QString& text);
