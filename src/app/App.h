#pragma once

#include "app/ConnectFields.h"
#include "app/JoinBatches.h"
#include "app/LogImportJob.h"
#include "app/PasswordStore.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "bot/ChatterBot.h"
#include "channels/ChainFiles.h"
#include "channels/ChannelTable.h"
#include "channels/ServerPane.h"
#include "console/Console.h"
#include "irc/IrcSession.h"
#include "irc/ReconnectPolicy.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class FileChooser;
class Random;
struct IrcMessage;

// The program: the session on the connection it is given, the channel table,
// the chain files, the chatter bot and the command line, wired together, and
// what the server's lines do to them. The window, a headless program and the
// tests each build one on their own seams.
class App : public QObject {
  Q_OBJECT
  // Whether the panes draw each line's time before it (kept under
  // display/timestamps by the settings store).
  Q_PROPERTY(bool showTimestamps READ showTimestamps WRITE setShowTimestamps NOTIFY showTimestampsChanged)

 public:
  // How long a quit waits for the server to close after the quit line.
  static constexpr int QuitWaitMs = 5000;
  // The caption while no server is ours, nor about to be.
  static QString plainCaption() { return QStringLiteral("Zibbet's Chain"); }

  // connection: everything the program sends goes through it (the send queue
  // in the program). folders: where settings and chains are kept. store:
  // where the settings are read and written; without one, the INI file in
  // the config folder.
  App(Connection& connection, Random& rng, FileChooser& files, const DataFolders& folders = DataFolders::standard(),
      SettingsStore* store = nullptr, QObject* parent = nullptr);

  ServerPane& serverPane() { return m_pane; }
  Settings& settings() { return m_settings; }
  const DataFolders& folders() const { return m_folders; }
  IrcSession& session() { return m_session; }
  ChannelTable& channels() { return m_table; }
  ChainFiles& chainFiles() { return m_chainFiles; }
  ChatterBot& bot() { return m_bot; }
  Console& console() { return m_console; }
  // Teaching a channel's chain from chat logs: the window's Import entries
  // and the console's /import.
  LogImportJob& logImport() { return m_logImport; }

  // The connect dialog's Connect button: the fields are remembered (the
  // password in the password store) and the connection starts. Returns the
  // message to show with the dialog left open, or nothing when the dialog is
  // to close.
  std::optional<QString> connectToServer(const ConnectFields& f);
  // What the connect dialog opens with: the fields of the last Connect, never
  // the password.
  ConnectFields rememberedFields() const;
  // Where the SASL password comes from, in words for the dialog.
  QString passwordSource();
  // The SASL password for a connection attempt: the file the settings name
  // (read now, every time), else the kept one; nothing when there is none.
  std::optional<QString> saslPassword();
  // The keyring or the 0600 file, chosen on first use.
  PasswordStore& passwords();
  void setPasswordStore(std::unique_ptr<PasswordStore> store) { m_passwords = std::move(store); }
  // Takes in the settings file again (SIGHUP) and applies the channel options
  // to the open channels; server changes count from the next connect.
  void reloadSettings();
  // The Disconnect button: the quit line, and no more tries after a drop.
  void disconnectFromServer();
  // A request to end the program (the window closing): true when it may end
  // now; while connected the quit line goes out first and the server's close
  // (or the quit wait running out) ends it.
  bool requestQuit();
  // The Add button: joins the channels as typed.
  void joinChannel(const QString& text);
  // Ends the program as if the server had closed: our side closes, the
  // unsaved chains get their copies.
  void endWithoutServer();
  // Ends the program at once (once).
  void endProgram();

  bool quitting() const { return m_quitting; }
  bool ended() const { return m_ended; }
  QTimer& quitTimer() { return m_quitTimer; }

  // Acts on one received line.
  void dispatch(const IrcMessage& m);

  bool showTimestamps() const { return m_showTimestamps; }
  void setShowTimestamps(bool on);
  // The clock that stamps the lines of the panes (tests set theirs).
  void setClock(const std::function<QDateTime()>& clock);
  // A link that drops without the operator asking is tried again after the
  // policy's wait; with this set, so is a first connection that fails (a
  // program without anyone to press Connect again).
  void setRetryFirstConnection(bool on) { m_retryFirst = on; }
  void setReconnectPolicy(const ReconnectPolicy& policy) { m_policy = policy; }
  ReconnectPolicy& reconnectPolicy() { return m_policy; }
  // Runs while a try is due; its timeout calls reconnectNow().
  QTimer& retryTimer() { return m_retryTimer; }
  // The try that retryTimer() waits for, now.
  void reconnectNow();
  // The slots of a dropped link are held for the rejoin.
  bool linkHeld() const { return m_linkHeld; }
  // The clock of the session's time limits and of the policy's "connected
  // long enough" (tests script it).
  void setClock(std::function<qint64()> clock);
  // The SASL login (its password is not taken from here) and the client
  // certificate that the next Connect uses.
  void setSaslLogin(const CapNegotiator::Settings& sasl, const QString& clientCertFile = {},
                    const QString& clientKeyFile = {}) {
    m_sasl = sasl;
    m_sasl.password.clear();
    m_clientCertFile = clientCertFile;
    m_clientKeyFile = clientKeyFile;
  }
  // Asked for the SASL password at each connection attempt.
  void setSaslPasswordSource(std::function<QString()> source) { m_session.setPasswordSource(std::move(source)); }
  // After registering: every channel we are in (or were in before a drop) is
  // joined again, their slots taken again, never doubled; then the
  // remembered ones. As few JOIN lines as fit; a long list goes out over
  // several turns of the event loop.
  void joinOnRegister();

 signals:
  // The server and our nick as the server knows it, or plainCaption().
  void captionChanged(const QString& caption);
  // The program is over.
  void programEnded();
  void showTimestampsChanged(bool on);

 private:
  void linkClosed();
  void registered();
  // Tells the caption as things stand now.
  void showCaption();
  // The settings file's problems found at the start, in the server pane.
  void sayStartNotes();
  // The link dropped without the operator asking: the table is kept and a
  // try scheduled.
  void linkDropped();
  void scheduleRetry();
  void attemptFailed();
  // No more tries: what a drop held goes as a Disconnect's would.
  void releaseHeldLink();
  void serverLine(const IrcMessage& m);
  void peerLine(const IrcMessage& m);
  void privmsg(const IrcMessage& m);
  void join(const IrcMessage& m);
  void part(const IrcMessage& m);
  void kick(const IrcMessage& m);
  // Slot n is a channel we are in (not a loaded chain file, not emptied).
  bool isChannelSlot(int n) const;
  // The remembered Listen, Participate, percentage and AI of slot n's channel.
  void applyChannelOptions(int n);
  // The operator changed slot n's options: remembered by channel name.
  void storeChannelOptions(int n);
  // One option of slot n was set (by /set or the settings dialog).
  void storeChannelOption(int n, const QString& option);
  void joinLine(const IrcMessage& m);
  void quitLine(const IrcMessage& m);
  void nickLine(const IrcMessage& m);
  void topicLine(const IrcMessage& m);
  void noticeLine(const IrcMessage& m);
  void serverNotice(const IrcMessage& m);
  void topicReply(const IrcMessage& m);
  void topicWhoTime(const IrcMessage& m);
  // A JOIN with keys is going out: each key is remembered for its channel
  // once our JOIN of it comes back.
  void noteJoinKeys(const QString& channels, const QString& keys);
  // 475: the channel wants a (different) key.
  void badKey(const IrcMessage& m);
  // 005: which modes are member marks and which take a parameter.
  void serverSupports(const IrcMessage& m);
  void modeLine(const IrcMessage& m);
  // MODE on a channel we are in: marks, the key, a line in the log.
  void modeChange(const QString& by, const QString& channel, const QStringList& words, bool latin1);

  DataFolders m_folders;
  // The INI file, when no store was given.
  std::unique_ptr<SettingsStore> m_ownStore;
  Settings m_settings;
  std::unique_ptr<PasswordStore> m_passwords;
  ServerPane m_pane;
  IrcSession m_session;
  ChannelTable m_table;
  ChainFiles m_chainFiles;
  ChatterBot m_bot;
  Console m_console;
  LogImportJob m_logImport;
  QTimer m_quitTimer;
  bool m_quitting = false;
  bool m_ended = false;
  bool m_showTimestamps = true;
  ReconnectPolicy m_policy;
  QTimer m_retryTimer;
  std::function<qint64()> m_clock;
  // The operator wants to be connected: set by Connect, cleared by
  // Disconnect and quitting.
  bool m_wantLink = false;
  bool m_linkHeld = false;
  bool m_retryFirst = false;
  JoinBatches m_joins{m_session};
  QStringList m_settingsNotes;
  bool m_settingsNotesSaid = false;
  CapNegotiator::Settings m_sasl;
  QString m_clientCertFile;
  QString m_clientKeyFile;
  // Keys of JOINs sent and not yet answered, by folded channel name.
  QHash<QString, QString> m_pendingKeys;
  // What the server's 005 says of its channel modes (the protocol's
  // defaults until it does): the modes that mark members and their marks,
  // in rank order; the list modes; the modes that take a parameter always,
  // and those that take one only when set.
  struct ModeSupport {
    QString prefixModes = QStringLiteral("ov");
    QString prefixMarks = QStringLiteral("@+");
    QString listModes = QStringLiteral("beI");
    QString alwaysParam = QStringLiteral("k");
    QString setParam = QStringLiteral("l");
  } m_modes;
};
