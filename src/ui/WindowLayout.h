#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QSplitter;
class QWidget;
class Settings;

// The main window's arrangement. At its first size every control sits where
// the fixed layout of old put it; as the window grows, the panes take the
// room: splitters lie between the channels frame, the server pane, the
// channel log and the roster, in the gaps the old layout left between them.
// The size, the splitter positions and whether the window was maximised are
// kept in the settings.
class WindowLayout : public QObject {
  Q_OBJECT

 public:
  struct Controls {
    // The window; the buttons above the panes keep their places.
    QWidget* window = nullptr;
    // The channels frame: the channel list grows in it, the row under the
    // list moves down, the percentage box grows and its button moves right.
    QWidget* frame = nullptr;
    QWidget* channelList = nullptr;
    QList<QWidget*> frameBottom;
    QWidget* percentBox = nullptr;
    QWidget* percentButton = nullptr;
    QWidget* serverLabel = nullptr;
    QWidget* server = nullptr;
    // The log's label and the topic line beside it, the find bar (shown on
    // request, between them and the log), the log and the roster.
    QWidget* logLabel = nullptr;
    QWidget* topic = nullptr;
    QWidget* findBar = nullptr;
    QWidget* log = nullptr;
    QWidget* roster = nullptr;
    QWidget* command = nullptr;
  };

  // The window at its first size, and the smallest it can be made: every
  // pane still shows a few lines.
  static QSize defaultSize() { return QSize(401, 425); }
  static QSize minimumSize() { return QSize(401, 358); }

  explicit WindowLayout(const Controls& c, QObject* parent = nullptr);

  // The splitter between the frame and the two panes, and the one between
  // the log and the roster.
  QSplitter* panes() const { return m_panes; }
  QSplitter* logSplit() const { return m_logSplit; }

  // Before the window is first shown: the size and splitters the settings
  // remember, maximised if it was.
  void restore(const Settings& settings);
  void save(Settings& settings) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sets the splitter's parts from sizes, taken before its length became
  // length: what it gained or lost shared out as shares says.
  static void share(QSplitter* s, QList<int> sizes, const QList<int>& shares, const QList<int>& minimums, int length);
  void placeWindow();
  void placeFrame();
  void placeServerBlock();
  void placeLogBlock();

  Controls m_c;
  QSplitter* m_panes = nullptr;
  QSplitter* m_logSplit = nullptr;
  QWidget* m_serverBlock = nullptr;
  QWidget* m_logBlock = nullptr;
  // The frame's controls as placed at the frame's first size.
  QHash<QWidget*, QRect> m_frameBase;
  QSize m_frameBaseSize;
};
