#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class IrcSession;

// Joins a list of channels in as few JOIN lines as fit, a slice of the list
// at a time: the first at once, the rest on later turns of the event loop.
// With thousands of remembered channels, making every line in one go held
// up the answer to the server's first PING for seconds; between slices, a
// PING that came meanwhile is answered. Each channel goes once, its name
// folded as the server folds names; keyed channels lead, since a line's keys pair with its first
// channels; a name or key that no JOIN line can carry is left out.
class JoinBatches : public QObject {
  Q_OBJECT

 public:
  // How many channels one slice looks at.
  static constexpr qsizetype ChannelsPerSlice = 256;
  // The longest JOIN line: 512 bytes with CR LF.
  static constexpr qsizetype LineBytes = 510;

  using KeyOf = std::function<QString(const QString& channel)>;

  // A name or key that a JOIN line can carry as one item of its lists.
  static bool joinable(const QString& text);

  explicit JoinBatches(IrcSession& session, QObject* parent = nullptr);

  // Forgets what an earlier list left, and joins these.
  void start(const QStringList& channels, KeyOf keyOf);
  void stop();
  bool busy() const { return m_pass != Pass::Done; }

 private:
  enum class Pass { Keyed, Open, Done };
  void step();
  void add(const QString& channel, const QString& key);
  void flush();

  IrcSession& m_session;
  QTimer m_next;
  QStringList m_channels;
  KeyOf m_keyOf;
  // The first pass finds each channel's key and its repeats; the second
  // joins what is left.
  enum class Seen : quint8 { Open, Done };
  QList<Seen> m_seen;
  QSet<QString> m_folded;
  Pass m_pass = Pass::Done;
  qsizetype m_at = 0;
  QStringList m_lineNames;
  QStringList m_lineKeys;
  qsizetype m_lineBytes = 0;
};
