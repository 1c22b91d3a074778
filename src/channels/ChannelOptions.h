#pragma once

#include "irc/CaseMapping.h"

#include <QString>
#include <QStringList>

// What a channel's bot may learn and answer, beyond listening and
// participating. Every option has a name and a value that reads and writes
// as text, so the command line and the stored settings speak the same words.
struct ChannelOptions {
  bool named = false;      // answer a message that names our nick
  int namedPercent = 100;  // with this chance
  bool onTopic = false;    // start replies from a word of the message
  bool filterUrls = true;
  bool filterCommands = true;
  bool filterCtcp = true;
  QStringList ignore;  // nick!user@host masks, as given
  int cooldownSeconds = 3;
  int perSender = 6;
  // The channel's log is kept on disk too, a file per day.
  bool log = true;
  // A KICK of us is answered by joining again after a short wait.
  bool rejoin = false;
  // How replies are walked: from a sentence start with two words of context
  // (pairs), or as they always were, from any word with one (classic).
  enum class Style { Pairs, Classic };
  Style style = Style::Pairs;

  // The option names in the order a listing shows them.
  static QStringList names();
  // The value as text ("on"/"off", a number, the masks joined by blanks), or
  // a null text for a name that is none of them.
  QString get(const QString& name) const;
  // Sets from text; false (and why, when asked) when the name or the value
  // is refused, and then nothing changes. "ignore" takes "+MASK" or "-MASK",
  // or a list of masks separated by blanks that replaces the list (the form
  // get() gives back; an empty one empties it).
  bool set(const QString& name, const QString& value, QString* why = nullptr);

  // Reads a switch as users of other clients type it: on/off, 1/0,
  // true/false, yes/no, letter case ignored. False for anything else.
  static bool readSwitch(const QString& text, bool* on);

  // Whether a mask of the ignore list matches the sender.
  // Nicks compare as the server's mapping folds them.
  bool ignores(const QString& nick, const QString& user, const QString& host,
               CaseMapping mapping = CaseMapping::Rfc1459) const;
};

// A mask as the ignore list keeps it: a bare nick stands for "nick!*@*", a
// bare "user@host" for "*!user@host".
QString normalizeMask(const QString& mask);

// Whether text matches a mask with "*" (any run) and "?" (one character),
// letter case ignored.
bool maskMatches(QStringView mask, QStringView text, CaseMapping mapping = CaseMapping::Rfc1459);
