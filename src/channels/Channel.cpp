#include "channels/Channel.h"

void Channel::addPerson(const QString& entry) {
  // An empty entry names no one; as a nick run it would match every empty run.
  if (entry.isEmpty()) return;
  people.append(entry);
  const QString lower = entry.toLower();
  nickRuns.insert(lower);
  // A lone mark ("@") leaves no run to take off.
  if (lower.size() > 1 && (lower.startsWith(QLatin1Char('@')) || lower.startsWith(QLatin1Char('+'))))
    nickRuns.insert(lower.mid(1));
}
