#pragma once

#include "core/Ctx.h"
#include "core/View.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class AboutWindow;
class ConnectDialog;
class FileChooser;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
struct AppState;

// frmMain: the one main window. It is the core's view and hands every control
// event to the core's handler for it.
class MainWindow : public QWidget, public View {
  Q_OBJECT

 public:
  MainWindow(AppState& state, Connection& tcp, Random& rng, FileChooser& files, QWidget* parent = nullptr);

  Ctx& ctx() { return m_ctx; }
  // The open connect dialog or about window, if any.
  ConnectDialog* connectDialog() const;
  AboutWindow* aboutWindow() const;
  QTimer& timer() { return m_timer; }
  // How long a quit waits for the server to close after the quit line.
  QTimer& quitTimer() { return m_quitTimer; }

  void AppendServerText(const QString& text) override;
  void AppendLogText(const QString& text) override;
  void SetLog(const LineLog& log) override;
  void ClearLog() override;
  void ListAppend(ListId list, const QString& entry) override;
  void ListRemoveAt(ListId list, int pos) override;
  void ListClear(ListId list) override;
  int ListCount(ListId list) const override;
  QString ListItem(ListId list, int pos) const override;
  void SetAiSelection(int pos) override;
  void SetListen(int value) override;
  void SetParticipate(int value) override;
  void SetPercentText(const QString& text) override;
  void SetCaption(const QString& caption) override;
  void SetTimerEnabled(bool on) override;
  void EndProgram() override;

  void openConnectDialog();
  void openAbout();
  // A request to quit from outside the window (a logout, a shutdown, kill):
  // the first is taken like closing the window, a second one while the
  // program is quitting ends it at once.
  void requestQuit();

 signals:
  // The program is over: the window closed or the core ended it.
  void programEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a pane stands: whether it holds a line yet, and whether its last
  // line is still unfinished (the text so far did not end in a line break).
  struct PaneState {
    bool HasLine = false;
    bool Open = false;
  };

  void buildControls();
  void wireControls();
  void appendToPane(QPlainTextEdit* pane, PaneState& st, const QString& text, bool followEnd);
  void channelRowChosen(int row);
  void commandEntered();
  void closeOtherWindows();
  void endWithoutServer();

  Ctx m_ctx;
  QTimer m_timer;
  QTimer m_quitTimer;
  QPointer<ConnectDialog> m_connect;
  QPointer<AboutWindow> m_about;
  PaneState m_serverPane;
  PaneState m_logPane;
  bool m_ending = false;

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
