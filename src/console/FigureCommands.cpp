/*
 * Answers questions about a channel's chain with lines of text sent through the context's say.
 * Both commands settle on a channel first, then format its figures with the chain as it stands in
 * memory and the size of its autosave file. Slot 0 means "no channel" throughout, in what the
 * table's find gives as well as in what is returned to the caller.
 */
#include "console/FigureCommands.h"

#include "channels/ChainFigures.h"
#include "channels/ChainFiles.h"
#include "channels/ChannelTable.h"

#include <QFileInfo>

namespace {

// The channel rest names, or the context's own one.
const Channel* namedOrCurrent(const CommandContext& ctx, const QString& rest, int* slot) {
  const QString name = rest.trimmed();
  *slot = name.isEmpty() ? ctx.slot : ctx.table->find(name);
  return ctx.table->slot(*slot);
}

// The size is -1 when there is no file to measure: no chain files in the context, a chain marked
// fromFile, a nameless channel, or nothing saved at that path yet.
qint64 fileBytesOf(const CommandContext& ctx, const Channel& chan) {
  if (!ctx.files || chan.fromFile || chan.name.isEmpty()) return -1;
  const QFileInfo file(ctx.files->autosavePath(chan));
  return file.isFile() ? file.size() : -1;
}

}  // namespace

void statsCommand(const CommandContext& ctx, const QString& rest, const QDateTime& now) {
  int slot = 0;
  const Channel* chan = namedOrCurrent(ctx, rest, &slot);
  if (!chan) {
    ctx.say(rest.trimmed().isEmpty() ? QStringLiteral("No channel is selected; there are no figures to show.")
                                     : QStringLiteral("Not in ") + rest.trimmed() + QStringLiteral("."));
    return;
  }
  for (const QString& line : chainStatsText(*chan, fileBytesOf(ctx, *chan), now)) ctx.say(line);
}

int inspectCommand(const CommandContext& ctx, const QString& rest, bool window, const QDateTime& now) {
  QString words = rest.trimmed();
  int slot = ctx.slot;
  if (words.startsWith(QLatin1Char('#')) || words.startsWith(QLatin1Char('&'))) {
    // For "#a Hello" blank is 2, so name becomes "#a" and words "Hello"; for "#a" alone blank is
    // -1 and words ends up empty, which asks for the whole chain.
    const qsizetype blank = words.indexOf(QLatin1Char(' '));
    const QString name = words.left(blank < 0 ? words.size() : blank);
    words = blank < 0 ? QString() : words.mid(blank + 1).trimmed();
    slot = ctx.table->find(name);
    if (!slot) {
      ctx.say(QStringLiteral("Not in ") + name + QStringLiteral("."));
      return 0;
    }
  }
  const Channel* chan = ctx.table->slot(slot);
  if (!chan) {
    ctx.say(QStringLiteral("There is no channel whose chain could be inspected."));
    return 0;
  }
  if (words.isEmpty()) {
    // Opening the window is left to the caller, so nothing is said here.
    if (window) return slot;
    for (const QString& line : chainStatsText(*chan, fileBytesOf(ctx, *chan), now)) ctx.say(line);
    return 0;
  }
  const QString where = chan->name.isEmpty() ? QStringLiteral("this chain") : "the chain of " + chan->name;
  for (const QString& line : wordInspectText(chan->chain, words.toLower(), where)) ctx.say(line);
  return 0;
}
