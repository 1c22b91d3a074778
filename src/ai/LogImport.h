#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

class Chain;

// The kinds of chat log a chain can be taught from. Plain text is every line
// as it stands; the others are the logs desktop IRC clients keep, with their
// time stamps, nick columns and event lines.
enum class LogFormat { Plain, HexChat, Irssi, WeeChat };

QString logFormatName(LogFormat format);

// What a log line is once its time stamp and columns are taken off.
struct LogLine {
  enum class Kind {
    Said,   // a member said text (nick and text set)
    Event,  // a join, part, quit, nick change, mode, topic... (nick set when it names one)
    Other,  // a header, an action, anything else that is not learned
  };
  Kind kind = Kind::Other;
  QStringView nick;
  QStringView text;
  // A nick change's new nick, a join's channel.
  QStringView extra;
};

// The format a log's lines show, judged from the first of them; Plain unless
// most lines look like one of the clients' logs.
LogFormat detectLogFormat(const QStringList& sample);

// One line of a log in the given format (without its line end).
LogLine parseLogLine(LogFormat format, QStringView line);

// Teaches a chain from chat logs as the channel would have taught it: every
// line a member said, with the log's nicks (every speaker, joiner and new
// nick of the file) replaced by the placeholder; the bot's own lines and
// every event line skipped. The work goes into a private chain that joins
// the target only when every file is through, so a cancelled or failed
// import leaves the target as it was.
class LogImporter {
 public:
  // Called now and then with the bytes read so far of all files and their
  // total; false cancels.
  using Progress = std::function<bool(qint64 done, qint64 total)>;

  struct Result {
    bool ok = false;
    bool cancelled = false;
    QString why;       // when not ok: which file and why
    qint64 lines = 0;  // lines learned
    qint64 words = 0;
    qint64 skipped = 0;  // events, headers, own lines
    // The first file's name without folder and extension when it names a
    // channel, else the channel its first join names, else that name from
    // its "#" on, else the whole name.
    QString firstName;
    QList<LogFormat> formats;  // per file
  };

  explicit LogImporter(QString ownNick = {});

  // Teaches chain from every file in turn; nothing at all when one of them
  // cannot be read.
  Result importFiles(Chain& chain, const QStringList& paths, const Progress& progress = {});
  // The same from text in memory (one file's contents).
  Result importText(Chain& chain, QStringView text, const QString& name, const Progress& progress = {});

 private:
  bool teach(Chain& learned, QStringView text, Result& result, qint64 doneBefore, qint64 fileBytes, qint64 total,
             const Progress& progress);
  static void finish(Chain& into, Chain&& learned, qint64 total, const Progress& progress);

  QString m_ownNick;
};

// Adds every word and link of from to into, words by their text.
void mergeChain(Chain& into, const Chain& from);

// mergeChain in steps, for a thread that must stay responsive meanwhile:
// every word of from first, then the links. into may learn between steps
// (its words never move), and holds no link to a missing word after any of
// them. from must stay as it is until done.
class ChainMerger {
 public:
  explicit ChainMerger(const Chain& from);
  // About budget words' worth of the work; true once all of it is done.
  bool step(Chain& into, qint32 budget);
  bool done() const;

 private:
  const Chain& m_from;
  std::vector<qint32> m_map;  // from's positions to into's
  qint64 m_next = 1;          // words 1..n, then their links as n+1..2n
};
