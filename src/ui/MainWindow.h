#pragma once

#include "app/ChannelList.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <utility>

class AboutWindow;
class QAction;
class App;
class ChainFiles;
class ChannelTable;
class ServerPane;
struct NetworkParts;
class ChannelSettingsDialog;
class ConnectDialog;
class ChainWindow;
class CommandCompleter;
class FindBar;
class LineLog;
class LogImportJob;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class RecoveryDialog;
class TopicLine;
class WindowLayout;

// frmMain: the one main window. It draws what the program object and its
// channel table say, and hands every control event to the handler for it.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(App& app, QWidget* parent = nullptr);

  App& app() { return m_app; }
  // The open connect dialog or about window, if any.
  ConnectDialog* connectDialog() const;
  AboutWindow* aboutWindow() const;
  // The offer of the recovery copies found at start, while it is open.
  RecoveryDialog* recoveryDialog() const;

  void openConnectDialog();
  void openAbout();
  // The chain inspector of a slot (of the current network, or of parts),
  // opened (or raised) on request; nullptr when there is no such slot.
  ChainWindow* openInspector(int slot);
  ChainWindow* openInspector(NetworkParts& parts, int slot);
  ChainWindow* inspector(int slot) const;
  // A slot's settings dialog, opened (or raised) on request; nullptr when
  // there is no such slot.
  ChannelSettingsDialog* openChannelSettings(int slot);
  ChannelSettingsDialog* openChannelSettings(NetworkParts& parts, int slot);
  // What the channel list shows: the networks and their entries.
  const ChannelList& channelList() const { return *m_list; }
  // The channel list's context menu for the entry at row, for the caller to
  // show; the caller owns it.
  QMenu* channelMenu(int row);
  // Offers the recovery copies (of the first network, or of files) in a
  // small dialog of their own.
  void offerRecoveryCopies(const QStringList& paths);
  void offerRecoveryCopies(ChainFiles& files, const QStringList& paths);
  // Asks for chat logs and teaches slot's chain from them on a worker, with
  // a progress dialog that can cancel; one import at a time.
  void importLogs(int slot);
  void importLogs(NetworkParts& parts, int slot);
  LogImportJob& logImport() { return *m_import; }
  // A request to quit from outside the window (a logout, a shutdown, kill):
  // the first is taken like closing the window, a second one while the
  // program is quitting ends it at once.
  void requestQuit();

  // Opens a link clicked in a pane (the desktop's handler unless a test sets
  // its own).
  void setLinkOpener(std::function<void(const QUrl&)> open) { m_openLink = std::move(open); }
  // Draws the operator's eye to the window when a marked line comes while it
  // is not the active one (QApplication::alert unless a test sets its own).
  void setAlerter(std::function<void(QWidget*)> alert) { m_alert = std::move(alert); }
  WindowLayout& layout() { return *m_layout; }
  FindBar& findBar() { return *m_find; }
  // Typed lines the Up and Down keys bring back, oldest first.
  static constexpr int HistoryLimit = 500;
  const QStringList& commandHistory() const { return m_history; }

 signals:
  // The program is over: the window closed or the core ended it.
  void programEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void listenToChainJobs(ChainFiles& files);
  // The network typed commands and the panel work on, and its table.
  NetworkParts& here();
  ChannelTable& table();
  // A network's panes, files and table, drawn while it is the current one.
  void watchNetwork(NetworkParts& parts);
  void watchTable(NetworkParts& parts);
  // The channel list and the AI list anew from the model.
  void fillChannelList();
  // How the list's entry at row is drawn: its text, a left channel greyed.
  void drawEntry(int row);
  // The list's highlight on where the operator is.
  void selectCurrentRow();
  // The current network changed: its server pane, its channel.
  void showNetwork();
  // The AI list's choice for the current channel.
  void showAiChoice();
  void clearPanel();
  void setUpChannelList();
  // The inspectors of table's slots from fromSlot on (of every table when
  // null).
  void closeInspectors(const ChannelTable* table, int fromSlot);
  // Where a pane stands: whether it holds a line yet, and whether its last
  // line is still unfinished (the text so far did not end in a line break).
  struct PaneState {
    bool HasLine = false;
    bool Open = false;
  };
  // Text for a pane and the time it came.
  struct PanePiece {
    QString text;
    QDateTime at;
    // A line that names us or a highlight word, drawn marked.
    bool marked = false;
  };
  // What a step of received lines brings for one pane, put in at its end as
  // one edit.
  struct PanePending {
    QList<PanePiece> pieces;
    qsizetype lineBreaks = 0;
  };

  void buildControls();
  void wireControls();
  void listenToApp();
  void appendToPane(QPlainTextEdit* pane, PaneState& st, PanePending& pending, const QString& text, const QDateTime& at,
                    bool moveCaret, bool marked = false);
  void putPieces(QPlainTextEdit* pane, PaneState& st, const QList<PanePiece>& pieces, bool moveCaret);
  void flushPane(QPlainTextEdit* pane, PaneState& st, PanePending& pending, bool moveCaret);
  void flushPanes();
  void appendServerText(const ServerPane* pane, const QString& text, const QDateTime& at);
  void appendLogText(const QString& text, const QDateTime& at, bool marked);
  // The window's parts added to the controls of old: the topic line, the
  // find bar, the splitters and Tab completion.
  void addGrowingParts();
  void showTimestamps(bool on);
  void paneMenu(QPlainTextEdit* pane, const QPoint& pos);
  bool paneMouse(QPlainTextEdit* pane, QEvent* event);
  bool historyKey(int key);
  void showLog(const LineLog& log);
  void clearLog();
  void showPanel();
  void channelRowChosen(int row);
  void commandEntered();
  void closeOtherWindows();
  void forgetWord(NetworkParts& parts, int slot, const QString& word);
  void programOver();

  App& m_app;
  QPointer<ConnectDialog> m_connect;
  QPointer<AboutWindow> m_about;
  // By table and slot.
  using SlotKey = std::pair<const ChannelTable*, int>;
  QHash<SlotKey, QPointer<ChainWindow>> m_inspectors;
  QList<QPointer<RecoveryDialog>> m_recoveries;
  ChannelList* m_list = nullptr;
  // The AI list's entries, in its order.
  QList<ChannelList::Entry> m_aiRows;
  LogImportJob* m_import = nullptr;
  QPointer<QProgressDialog> m_importProgress;
  // Shown while a chain file is read or written on the worker.
  QPointer<QProgressDialog> m_fileProgress;
  QHash<SlotKey, QPointer<ChannelSettingsDialog>> m_channelSettings;
  PaneState m_serverPane;
  PaneState m_logPane;
  PanePending m_serverPending;
  PanePending m_logPending;
  // Each network's server-pane text, for showing it again when the network
  // is chosen; the pane shows the current network's.
  QHash<const ServerPane*, PanePending> m_serverHistory;
  const ServerPane* m_shownPane = nullptr;
  // The network whose own entry the operator chose, and its current slot
  // then.
  NetworkParts* m_pickedNetwork = nullptr;
  int m_pickedSlot = 0;
  bool m_ending = false;
  std::function<void(const QUrl&)> m_openLink;
  std::function<void(QWidget*)> m_alert;
  TopicLine* m_topic = nullptr;
  FindBar* m_find = nullptr;
  WindowLayout* m_layout = nullptr;
  CommandCompleter* m_completer = nullptr;
  QStringList m_history;
  // The entry shown; m_history.size() while the operator types a new line.
  int m_historyPos = 0;
  QString m_draft;
  QAction* m_actTimestamps = nullptr;

  QPushButton* m_cmdConnect = nullptr;
  QLabel* m_image1 = nullptr;
  QPushButton* m_cmdDiscon = nullptr;
  QGroupBox* m_frmChans = nullptr;
  QCheckBox* m_chkListen = nullptr;
  QCheckBox* m_chkPart = nullptr;
  QListWidget* m_lstChannels = nullptr;
  QLineEdit* m_txtNewChan = nullptr;
  QPushButton* m_cmdAdd = nullptr;
  QPushButton* m_cmdLoad = nullptr;
  QPushButton* m_cmdSave = nullptr;
  QPushButton* m_cmdRem = nullptr;
  QLabel* m_label1 = nullptr;
  QComboBox* m_cmbAI = nullptr;
  QLineEdit* m_txtChange = nullptr;
  QPushButton* m_cmdChange = nullptr;
  QLabel* m_label2 = nullptr;
  QPlainTextEdit* m_txtServer = nullptr;
  QLabel* m_label3 = nullptr;
  QPlainTextEdit* m_txtLog = nullptr;
  QListWidget* m_lstAllPeople = nullptr;
  QLineEdit* m_txtCmd = nullptr;
};
