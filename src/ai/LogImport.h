#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

class Chain;
class Pairs;
class QIODevice;

// A log line of more than this many bytes (its line end aside) is skipped,
// as the receive path drops a server's line of more than as many.
constexpr qsizetype MaxLogLineBytes = 64 * 1024;

// How logs are read: a piece at a time, never a whole file, so that what
// reading holds stays a few pieces however big the log or its lines.
struct LogReading {
  qsizetype pieceBytes = qsizetype(1) << 20;
  qsizetype maxLineBytes = MaxLogLineBytes;
};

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
// nick of the file, and our own) replaced by the placeholder; the bot's own
// lines and every event line skipped. The work goes into a private chain that joins
// the target only when every file is through, so a cancelled or failed
// import leaves the target as it was (only memory running out while they
// join leaves part of it there). A log is read twice, a piece at a time:
// once for its nicks, once to learn; it is UTF-8 unless a line it learns
// from is not, and then Latin-1. Lines longer than the reading allows are
// skipped and counted. Memory running out anywhere fails the import.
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
    qint64 skipped = 0;    // events, headers, own lines
    qint64 longLines = 0;  // lines too long to read, of all files
    // For a user to read when ok: one line for each file that had lines
    // too long to read, saying how many were skipped.
    QStringList notes;
    // The first file's name without folder and extension when it names a
    // channel, else the channel its first join names, else that name from
    // its "#" on, else the whole name.
    QString firstName;
    QList<LogFormat> formats;  // per file
  };

  explicit LogImporter(QString ownNick = {}, LogReading reading = {});

  // Teaches chain from every file in turn; nothing at all when one of them
  // cannot be read.
  // With pairs, chain's pairs (see Pairs) learn as well.
  Result importFiles(Chain& chain, const QStringList& paths, const Progress& progress = {}, Pairs* pairs = nullptr);
  // The same from one file's bytes in memory, named name.
  Result importBytes(Chain& chain, const QByteArray& bytes, const QString& name, const Progress& progress = {},
                     Pairs* pairs = nullptr);

 private:
  bool teach(Chain& learned, Pairs* learnedPairs, QIODevice& in, const QString& label, Result& result,
             qint64 doneBefore, qint64 fileBytes, qint64 total, const Progress& progress);
  static bool finish(Chain& into, Pairs* intoPairs, Chain&& learned, Pairs&& learnedPairs, Result& result, qint64 total,
                     const Progress& progress);

  QString m_ownNick;
  LogReading m_reading;
};

// Adds every word and link of from to into, words by their text.
// With pairs, from's pairs join into's.
void mergeChain(Chain& into, const Chain& from, Pairs* intoPairs = nullptr, const Pairs* fromPairs = nullptr);

// mergeChain in steps, for a thread that must stay responsive meanwhile:
// every word of from first, then the links. into may learn between steps
// (its words never move), and holds no link to a missing word after any of
// them. from must stay as it is until done.
class ChainMerger {
 public:
  // fromPairs, when given, join the pairs step() is given.
  explicit ChainMerger(const Chain& from, const Pairs* fromPairs = nullptr);
  // About budget words' worth of the work; true once all of it is done.
  bool step(Chain& into, qint32 budget, Pairs* intoPairs = nullptr);
  bool done() const;

 private:
  const Chain& m_from;
  const Pairs* m_fromPairs;
  std::vector<qint32> m_map;  // from's positions to into's
  qint64 m_next = 1;          // words 1..n, then their links as n+1..2n
};
