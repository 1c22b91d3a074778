/*
 * Drives the connect dialog and the about window with simulated keys and mouse clicks, then checks
 * what comes out at the other end: the recorded connects and sends, the session, the stored
 * settings and the server pane. Tests build their own WindowWorld, open a window the way a user
 * would and look controls up by object name. A test that closes a window and opens it again waits
 * with QTRY_VERIFY until the main window no longer hands out the old pointer. For the remembered
 * fields, ConnectWithEverything comes first, ShowsEverything then reads a newly opened dialog, and
 * Everything gathers the text in which the password must not turn up.
 */
#include "WindowWorld.h"
#include "app/ConnectDefaults.h"
#include "ui/AboutWindow.h"
#include "ui/ConnectDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

// The connect dialog and the about window, opened from the main window.
class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  void connectDialogShowsTheDefaults();
  void connectDialogOpensOnce();
  void connectWithTypedFields();
  void connectWithTls();
  void enterInAFieldConnects();
  // Not a test of its own: Qt Test runs a slot ending in _data first to fill the table, then calls
  // the slot without the ending once for each row.
  void badPortKeepsTheDialogOpen_data();
  void badPortKeepsTheDialogOpen();
  void cancelChangesNothing();
  void everyOpeningShowsTheLastConnect();
  void aFreshProgramShowsTheLastConnect();
  void loginFieldsFollowTheMechanism_data();
  void loginFieldsFollowTheMechanism();
  void ecdsaLoginIsRemembered();
  void tabFollowsTheLayout_data();
  void tabFollowsTheLayout();
  void aboutWindow();
  void aboutOpensOnceAndOkCloses();
};

namespace {

// Returns whatever dialog the window holds after the press, which is the dialog already open if
// there is one. Fetch it again after a close, since connectDialog() goes null then.
ConnectDialog* OpenConnect(WindowWorld& w) {
  w.Click("cmdConnect");
  return w.W.connectDialog();
}

// The search goes through all levels below parent, so controls inside a group box are found too.
// The type has to fit as well as the name; with T = QWidget the name alone decides.
template <class T>
T* In(QWidget* parent, const char* name) {
  T* c = parent->findChild<T*>(QLatin1String(name));
  // Ends the whole run instead of one test: QVERIFY leaves by a plain return, which a function
  // returning a pointer cannot use.
  if (!c) qFatal("no control %s", name);
  return c;
}

// Sends keys instead of calling setText, so the field reports an edit by the user. The Backspace
// is needed for an empty text: keyClicks then sends nothing, and without it the selected old text
// would stay, as in the "empty" row of badPortKeepsTheDialogOpen.
void Retype(QLineEdit* e, const QString& text) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, text);
}

}  // namespace

// No connect has been made in this world yet, so the fields show the built-in values and not those
// of an earlier connect.
void TestDialogs::connectDialogShowsTheDefaults() {
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  QVERIFY(d);
  QCOMPARE(d->objectName(), QStringLiteral("frmConnect"));
  QCOMPARE(d->windowTitle(), QStringLiteral("Connect to Server"));
  QVERIFY(d->isVisible());
  // Not modal, so the main window still takes input while the dialog is up.
  QVERIFY(!d->isModal());

  auto* server = In<QComboBox>(d, "cmbServer");
  QVERIFY(server->isEditable());
  QStringList listed;
  for (int i = 0; i < server->count(); ++i) listed.append(server->itemText(i));
  QCOMPARE(listed, ConnectDefaults::servers());
  // The comparison above takes both sides from the program, so it would still hold if a server
  // were dropped from the defaults; the fixed count would not.
  QCOMPARE(listed.size(), 4);
  QCOMPARE(server->currentText(), listed.first());
  QCOMPARE(In<QLineEdit>(d, "txtPort")->text(), QStringLiteral("6667"));
  QCOMPARE(In<QLineEdit>(d, "txtNick")->text(), QStringLiteral("Zibbet"));
  QCOMPARE(In<QLineEdit>(d, "txtRealName")->text(), QStringLiteral("Zibbet Chainy"));
  QCOMPARE(In<QLineEdit>(d, "txtUser")->text(), QStringLiteral("ploven"));
  QCOMPARE(In<QLineEdit>(d, "txtHost")->text(), ConnectDefaults::hostName());
  QVERIFY(!In<QCheckBox>(d, "chkTls")->isChecked());
  QCOMPARE(In<QCheckBox>(d, "chkTls")->text(), QStringLiteral("Use TLS"));

  const QList<std::pair<const char*, QString>> labels = {{"lblServer", "Server:"},
                                                         {"lblPort", "Port:"},
                                                         {"lblNick", "Nickname:"},
                                                         {"lblRealName", "Real name:"},
                                                         {"lblUser", "User name:"},
                                                         {"lblHost", "Host name:"},
                                                         {"lblAt", "@"}};
  for (const auto& [name, text] : labels) QCOMPARE(In<QLabel>(d, name)->text(), text);
  QCOMPARE(In<QPushButton>(d, "cmdConnect")->text(), QStringLiteral("&Connect"));
  QCOMPARE(In<QPushButton>(d, "cmdCancel")->text(), QStringLiteral("Ca&ncel"));

  // The "@" stands between the user and the host name.
  const int at = In<QLabel>(d, "lblAt")->geometry().center().x();
  // geometry() is relative to the parent widget, so these comparisons mean something only while
  // both fields and the label share one parent.
  QVERIFY(In<QLineEdit>(d, "txtUser")->geometry().right() < at);
  QVERIFY(In<QLineEdit>(d, "txtHost")->geometry().left() > at);
}

// A second press must hand back the open dialog with its contents untouched, neither replacing nor
// refilling it.
void TestDialogs::connectDialogOpensOnce() {
  WindowWorld w;
  ConnectDialog* first = OpenConnect(w);
  // Typed without selecting first, so the key lands at the cursor behind the default: "Zibbet"
  // becomes "ZibbetX".
  QTest::keyClicks(In<QLineEdit>(first, "txtNick"), QStringLiteral("X"));
  w.Click("cmdConnect");
  QCOMPARE(w.W.connectDialog(), first);
  // Counts the window's children as well, because a second dialog could exist without
  // connectDialog() pointing to it.
  QCOMPARE(w.W.findChildren<ConnectDialog*>().size(), 1);
  // Still what was typed: the second press did not fill it again.
  QCOMPARE(In<QLineEdit>(first, "txtNick")->text(), QStringLiteral("ZibbetX"));
}

// Follows every typed field to its destination: server and port into the connect, server and nick
// into the title, and user, host name, server and real name into the USER line.
void TestDialogs::connectWithTypedFields() {
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  auto* server = In<QComboBox>(d, "cmbServer");
  // The first key typed replaces the selection, so no Backspace is needed for a text that is not
  // empty.
  server->lineEdit()->selectAll();
  QTest::keyClicks(server->lineEdit(), QStringLiteral("127.0.0.1"));
  Retype(In<QLineEdit>(d, "txtPort"), QStringLiteral("6668"));
  Retype(In<QLineEdit>(d, "txtNick"), QStringLiteral("Goat"));
  Retype(In<QLineEdit>(d, "txtRealName"), QStringLiteral("Billy Goat"));
  Retype(In<QLineEdit>(d, "txtUser"), QStringLiteral("billy"));
  Retype(In<QLineEdit>(d, "txtHost"), QStringLiteral("meadow"));
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);

  QTRY_VERIFY(!w.W.connectDialog());
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QCOMPARE(w.Tcp.Connects[0].Host, QStringLiteral("127.0.0.1"));
  QCOMPARE(w.Tcp.Connects[0].Port, quint16(6668));
  QVERIFY(!w.Tcp.Connects[0].Tls);
  QCOMPARE(w.W.windowTitle(), QStringLiteral("127.0.0.1 (Goat)"));
  // The tick runs from the connect attempt on, before the connection is up; cancelChangesNothing
  // checks that it stays off without one.
  QVERIFY(w.Session.tickActive());
  QCOMPARE(IrcSession::TickMs, 500);
  auto* pane = w.Find<QPlainTextEdit>("txtServer");
  QCOMPARE(PaneLines(pane), QStringList({"Connecting to 127.0.0.1:6668...", ""}));

  // The connection comes up: registration goes out in one send.
  w.Tcp.RaiseConnected();
  // Two sends in this order: the capability request alone, then USER and NICK together in one
  // string. The real name comes last behind a colon because it may hold blanks, as "Billy Goat"
  // does.
  QCOMPARE(w.Sent(), (QStringList{"CAP LS 302\r\n", "USER billy meadow 127.0.0.1 :Billy Goat\r\nNICK Goat\r\n"}));
  QCOMPARE(PaneLines(pane),
           QStringList({"Connecting to 127.0.0.1:6668...", "", "Connected to server.", "Logging on as Goat.", ""}));
}

// Checks both halves of the port rule: 6667 and 6697 swap with the box, while a port of the user's
// own survives the click. The choice then has to reach the connect.
void TestDialogs::connectWithTls() {
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  auto* port = In<QLineEdit>(d, "txtPort");
  auto* tls = In<QCheckBox>(d, "chkTls");
  // The usual ports follow the box while nobody typed another one.
  QTest::mouseClick(tls, Qt::LeftButton);
  QCOMPARE(port->text(), QStringLiteral("6697"));
  QTest::mouseClick(tls, Qt::LeftButton);
  QCOMPARE(port->text(), QStringLiteral("6667"));
  Retype(port, QStringLiteral("7000"));
  // The third click, so the box ends up checked and the connect below goes out with TLS.
  QTest::mouseClick(tls, Qt::LeftButton);
  QCOMPARE(port->text(), QStringLiteral("7000"));

  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QCOMPARE(w.Tcp.Connects[0].Port, quint16(7000));
  QVERIFY(w.Tcp.Connects[0].Tls);
  // The flag is needed in two places: in the connect itself and in the login the session keeps.
  QVERIFY(w.Session.login().tls);
}

// Tries both keys from two kinds of field: Return in the server box's editor, and the keypad's
// Enter in an ordinary line edit.
void TestDialogs::enterInAFieldConnects() {
  WindowWorld w;
  w.Show();
  ConnectDialog* d = OpenConnect(w);
  QVERIFY(QTest::qWaitForWindowExposed(d));
  // An editable combo box takes its text through an inner line edit, so the keys go there.
  QLineEdit* server = In<QComboBox>(d, "cmbServer")->lineEdit();
  server->selectAll();
  QTest::keyClicks(server, QStringLiteral("irc.example.net"));
  QTest::keyClick(server, Qt::Key_Return);
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QCOMPARE(w.Tcp.Connects[0].Host, QStringLiteral("irc.example.net"));
  QTRY_VERIFY(!w.W.connectDialog());

  d = OpenConnect(w);
  // Ends the first connection before the second connect. The list of connects keeps its earlier
  // entry, so the count below is 2 and not 1.
  w.Tcp.Close();
  QTest::keyClick(In<QLineEdit>(d, "txtRealName"), Qt::Key_Enter);
  QCOMPARE(w.Tcp.Connects.size(), 2);
}

// The rows lie just outside the valid range 1 to 65535. Cut down to 16 bits, 65536 would become 0
// and -1 would become 65535, which looks like a good port, so the check has to come before any
// narrowing. The plain literals are stored as QString, the type of the column.
void TestDialogs::badPortKeepsTheDialogOpen_data() {
  QTest::addColumn<QString>("port");
  QTest::newRow("empty") << "";
  QTest::newRow("not a number") << "irc";
  QTest::newRow("zero") << "0";
  QTest::newRow("above 65535") << "65536";
  QTest::newRow("negative") << "-1";
}

// A refused port must leave no trace outside the dialog: no connect, no new title and no line in
// the server pane.
void TestDialogs::badPortKeepsTheDialogOpen() {
  QFETCH(QString, port);
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  auto* error = In<QLabel>(d, "lblError");
  // isHidden() asks about the label's own state, whatever its parents show.
  QVERIFY(error->isHidden());
  Retype(In<QLineEdit>(d, "txtPort"), port);
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);

  QCOMPARE(w.W.connectDialog(), d);
  QVERIFY(d->isVisible());
  QVERIFY(!error->isHidden());
  QVERIFY(error->text().contains(QStringLiteral("port")));
  QVERIFY(w.Tcp.Connects.isEmpty());
  QCOMPARE(w.W.windowTitle(), QStringLiteral("Zibbet's Chain"));
  // Joined with nothing in between, so empty lines in the pane do not count, only text.
  QVERIFY(PaneLines(w.Find<QPlainTextEdit>("txtServer")).join(QString()).isEmpty());

  // Mended, the same dialog connects.
  Retype(In<QLineEdit>(d, "txtPort"), QStringLiteral("6667"));
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);
  QCOMPARE(w.Tcp.Connects.size(), 1);
  QTRY_VERIFY(!w.W.connectDialog());
}

// A changed nick is thrown away with the dialog, and the session stays as it was before the dialog
// opened.
void TestDialogs::cancelChangesNothing() {
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  Retype(In<QLineEdit>(d, "txtNick"), QStringLiteral("Other"));
  QTest::mouseClick(In<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
  QTRY_VERIFY(!w.W.connectDialog());
  QVERIFY(w.Tcp.Connects.isEmpty());
  QVERIFY(w.Tcp.Sends.isEmpty());
  // Empty means that neither the typed "Other" nor the default nick shown in the field reached the
  // session.
  QVERIFY(w.Session.nick().isEmpty());
  QVERIFY(!w.Session.tickActive());
  QCOMPARE(w.W.windowTitle(), QStringLiteral("Zibbet's Chain"));

  // Escape closes it the same way.
  d = OpenConnect(w);
  QTest::keyClick(d, Qt::Key_Escape);
  QTRY_VERIFY(!w.W.connectDialog());
  QVERIFY(w.Tcp.Connects.isEmpty());
}

namespace {

// Unlike any other text typed in these tests, so finding it in Everything() means the password
// itself got there.
const QString Secret = QStringLiteral("udder-secret-9");

// Fills every field, the SASL PLAIN login with its password, and connects.
void ConnectWithEverything(WindowWorld& w) {
  // The password store outlives a world: aFreshProgramShowsTheLastConnect carries over only
  // Store.Values and still finds the password. Without the clearing, one left by an earlier test
  // could make the later checks pass.
  w.Z.passwords().clear();
  ConnectDialog* d = OpenConnect(w);
  auto* server = In<QComboBox>(d, "cmbServer");
  server->lineEdit()->selectAll();
  QTest::keyClicks(server->lineEdit(), QStringLiteral("irc.meadow.example"));
  // This moves the port from 6667 to 6697; the 7000 typed next replaces it.
  QTest::mouseClick(In<QCheckBox>(d, "chkTls"), Qt::LeftButton);
  Retype(In<QLineEdit>(d, "txtPort"), QStringLiteral("7000"));
  Retype(In<QLineEdit>(d, "txtNick"), QStringLiteral("Goat"));
  Retype(In<QLineEdit>(d, "txtRealName"), QStringLiteral("Billy Goat"));
  Retype(In<QLineEdit>(d, "txtUser"), QStringLiteral("billy"));
  Retype(In<QLineEdit>(d, "txtHost"), QStringLiteral("meadow"));
  Retype(In<QLineEdit>(d, "txtAltNicks"), QStringLiteral("Kid, Billy"));
  // Typed as 64 lower case digits without colons. ShowsEverything expects them back as 32 pairs in
  // capitals, "EE" followed by 31 times ":EE".
  Retype(In<QLineEdit>(d, "txtFingerprint"), QString(64, 'e'));
  // Has to come before the login fields: under "None" they are disabled, and a disabled widget
  // ignores keys and clicks.
  In<QComboBox>(d, "cmbSaslMech")->setCurrentText(QStringLiteral("PLAIN"));
  Retype(In<QLineEdit>(d, "txtSaslUser"), QStringLiteral("goatherd"));
  Retype(In<QLineEdit>(d, "txtSaslPass"), Secret);
  QTest::mouseClick(In<QCheckBox>(d, "chkSaslRequired"), Qt::LeftButton);
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);
  // A failed check in a helper returns from the helper only; the calling test goes on and fails at
  // its own checks.
  QTRY_VERIFY(!w.W.connectDialog());
  QCOMPARE(w.Tcp.Connects.size(), 1);
  w.Tcp.Close();
}

// What the dialog shows after ConnectWithEverything, the password field empty.
void ShowsEverything(ConnectDialog* d) {
  // A typed server comes back as the current text without joining the list, so the count below
  // stays that of the built-in servers.
  QCOMPARE(In<QComboBox>(d, "cmbServer")->currentText(), QStringLiteral("irc.meadow.example"));
  // The built-in servers are still offered.
  QCOMPARE(In<QComboBox>(d, "cmbServer")->count(), ConnectDefaults::servers().size());
  QVERIFY(In<QCheckBox>(d, "chkTls")->isChecked());
  QCOMPARE(In<QLineEdit>(d, "txtPort")->text(), QStringLiteral("7000"));
  QCOMPARE(In<QLineEdit>(d, "txtNick")->text(), QStringLiteral("Goat"));
  QCOMPARE(In<QLineEdit>(d, "txtRealName")->text(), QStringLiteral("Billy Goat"));
  QCOMPARE(In<QLineEdit>(d, "txtUser")->text(), QStringLiteral("billy"));
  QCOMPARE(In<QLineEdit>(d, "txtHost")->text(), QStringLiteral("meadow"));
  QCOMPARE(In<QLineEdit>(d, "txtAltNicks")->text(), QStringLiteral("Kid, Billy"));
  // Kept as openssl prints it, whatever way it was typed.
  QCOMPARE(In<QLineEdit>(d, "txtFingerprint")->text(), "EE" + QString(":EE").repeated(31));
  QCOMPARE(In<QComboBox>(d, "cmbSaslMech")->currentText(), QStringLiteral("PLAIN"));
  QCOMPARE(In<QLineEdit>(d, "txtSaslUser")->text(), QStringLiteral("goatherd"));
  QVERIFY(In<QCheckBox>(d, "chkSaslRequired")->isChecked());
  auto* pass = In<QLineEdit>(d, "txtSaslPass");
  // A password is kept at this point, yet the field does not show it, not even as dots; only the
  // placeholder has text.
  QVERIFY(pass->text().isEmpty());
  QCOMPARE(pass->echoMode(), QLineEdit::Password);
  QVERIFY(!pass->placeholderText().isEmpty());
  // No keyring in the tests: the dialog names the 0600 file.
  const QString where = In<QLabel>(d, "lblSaslWhere")->text();
  // Checks two phrases instead of the whole sentence, and prints the full label when either is
  // absent.
  QVERIFY2(where.contains(QStringLiteral("sasl-password")) && where.contains(QStringLiteral("only you")),
           qPrintable(where));
}

// Every text a world holds where the password must never be.
QString Everything(WindowWorld& w) {
  // Starts with what the user sees in the server pane and what went out to the server; the
  // settings follow as key=value lines.
  QString all = PaneLines(w.Find<QPlainTextEdit>("txtServer")).join('\n') + w.Sent().join('\n');
  for (auto it = w.Store.Values.cbegin(); it != w.Store.Values.cend(); ++it)
    all += it.key() + '=' + it.value().toStringList().join(',') + '\n';
  // Values holds the settings as they stand now, so the list of writes is searched besides it.
  all += w.Store.Writes.join('\n');
  return all;
}

}  // namespace

// The second opening happens in the same run. The password has to be found through saslPassword()
// and nowhere in the pane, the sends or the settings.
void TestDialogs::everyOpeningShowsTheLastConnect() {
  WindowWorld w;
  ConnectWithEverything(w);
  ConnectDialog* d = OpenConnect(w);
  QVERIFY(d);
  ShowsEverything(d);
  QVERIFY(!Everything(w).contains(Secret));
  // Wrapped in an optional because QCOMPARE wants the same type on both sides; a password that is
  // absent thus differs from an empty one.
  QCOMPARE(w.Z.saslPassword(), std::optional<QString>(Secret));
}

// Same check as everyOpeningShowsTheLastConnect, but across two worlds that share only the copied
// settings and the password store.
void TestDialogs::aFreshProgramShowsTheLastConnect() {
  QMap<QString, QVariant> kept;
  {
    // The inner block destroys the first world before the second is built, so the two never run
    // side by side. The settings are copied out before it ends.
    WindowWorld first;
    ConnectWithEverything(first);
    kept = first.Store.Values;
  }
  // The next run: a new program on what the last one wrote.
  WindowWorld w;
  // Put in after the world is built, so the dialog has to read the settings when it opens, not
  // when the program starts.
  w.Store.Values = kept;
  ConnectDialog* d = OpenConnect(w);
  QVERIFY(d);
  ShowsEverything(d);
  // An empty password field keeps the kept password.
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);
  QTRY_VERIFY(!w.W.connectDialog());
  QCOMPARE(w.Z.saslPassword(), std::optional<QString>(Secret));
  QVERIFY(!Everything(w).contains(Secret));
}

// In every row the enabled and disabled lists together name all six fields, so no field goes
// unchecked. EXTERNAL logs in by client certificate and needs no password; the ECDSA login signs
// with its own key file; SCRAM-SHA-256 takes the same input as PLAIN.
void TestDialogs::loginFieldsFollowTheMechanism_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<QStringList>("enabled");
  QTest::addColumn<QStringList>("disabled");
  const QStringList all{"txtSaslUser", "txtSaslPass", "chkSaslRequired", "txtCert", "txtKey", "txtSaslKey"};
  QTest::newRow("none") << "None" << QStringList{} << all;
  QTest::newRow("auto") << "auto" << all << QStringList{};
  QTest::newRow("PLAIN") << "PLAIN" << QStringList{"txtSaslUser", "txtSaslPass", "chkSaslRequired"}
                         << QStringList{"txtCert", "txtKey", "txtSaslKey"};
  QTest::newRow("EXTERNAL") << "EXTERNAL" << QStringList{"txtSaslUser", "chkSaslRequired", "txtCert", "txtKey"}
                            << QStringList{"txtSaslPass", "txtSaslKey"};
  QTest::newRow("SCRAM-SHA-256") << "SCRAM-SHA-256" << QStringList{"txtSaslUser", "txtSaslPass", "chkSaslRequired"}
                                 << QStringList{"txtCert", "txtKey", "txtSaslKey"};
  QTest::newRow("ECDSA-NIST256P-CHALLENGE")
      << "ECDSA-NIST256P-CHALLENGE" << QStringList{"txtSaslUser", "chkSaslRequired", "txtSaslKey"}
      << QStringList{"txtSaslPass", "txtCert", "txtKey"};
}

// Chooses a mechanism in a newly opened dialog and checks both lists from the data table.
void TestDialogs::loginFieldsFollowTheMechanism() {
  QFETCH(QString, mechanism);
  QFETCH(QStringList, enabled);
  QFETCH(QStringList, disabled);
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  QCOMPARE(In<QGroupBox>(d, "grpSasl")->title(), QStringLiteral("Login (SASL)"));
  auto* box = In<QComboBox>(d, "cmbSaslMech");
  // The dialog opens on "None", so in the "none" row the next call changes nothing, and the row
  // checks the state the dialog starts in.
  QCOMPARE(box->currentText(), QStringLiteral("None"));
  box->setCurrentText(mechanism);
  // Looked up as QWidget because the lists mix line edits with a check box.
  for (const QString& name : enabled) QVERIFY2(In<QWidget>(d, qPrintable(name))->isEnabled(), qPrintable(name));
  for (const QString& name : disabled) QVERIFY2(!In<QWidget>(d, qPrintable(name))->isEnabled(), qPrintable(name));
  QCOMPARE(In<QCheckBox>(d, "chkSaslRequired")->text(), QStringLiteral("Disconnect when the login fails"));
}

// One dialog serves both presses: the first is refused for want of a key file, the second
// connects. Opening it again then has to bring back the mechanism and the key path.
void TestDialogs::ecdsaLoginIsRemembered() {
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  In<QComboBox>(d, "cmbSaslMech")->setCurrentText(QStringLiteral("ECDSA-NIST256P-CHALLENGE"));
  Retype(In<QLineEdit>(d, "txtSaslUser"), QStringLiteral("goatherd"));
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);
  // Without its key file the login cannot start.
  QCOMPARE(In<QLabel>(d, "lblError")->text(),
           QStringLiteral("The SASL ECDSA-NIST256P-CHALLENGE login needs an account name and a key file."));
  // The test creates no such file: the connect goes ahead on the path alone.
  Retype(In<QLineEdit>(d, "txtSaslKey"), QStringLiteral("/home/goat/sasl.pem"));
  QTest::mouseClick(In<QPushButton>(d, "cmdConnect"), Qt::LeftButton);
  QTRY_VERIFY(!w.W.connectDialog());
  QCOMPARE(w.Tcp.Connects.size(), 1);
  w.Tcp.Close();
  d = OpenConnect(w);
  QCOMPARE(In<QComboBox>(d, "cmbSaslMech")->currentText(), QStringLiteral("ECDSA-NIST256P-CHALLENGE"));
  QCOMPARE(In<QLineEdit>(d, "txtSaslKey")->text(), QStringLiteral("/home/goat/sasl.pem"));
  // Showing the remembered mechanism is not enough; the fields have to follow it as if it had been
  // chosen by hand.
  QVERIFY(In<QLineEdit>(d, "txtSaslKey")->isEnabled());
}

// Each order is one full lap: it starts at the server box, runs through the buttons and ends at
// the server box again, which proves that the chain wraps around. Without a login that makes 10 +
// 3 = 13 stops, with PLAIN 16.
void TestDialogs::tabFollowsTheLayout_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<QStringList>("order");
  const QStringList start{"cmbServer", "txtPort", "chkTls",      "txtNick",        "txtRealName",
                          "txtUser",   "txtHost", "txtAltNicks", "txtFingerprint", "cmbSaslMech"};
  const QStringList end{"cmdConnect", "cmdCancel", "cmbServer"};
  // Fields the chosen login does not use are passed over.
  QTest::newRow("no login") << "None" << start + end;
  QTest::newRow("PLAIN") << "PLAIN" << start + QStringList{"txtSaslUser", "txtSaslPass", "chkSaslRequired"} + end;
  QTest::newRow("EXTERNAL") << "EXTERNAL"
                            << start + QStringList{"txtSaslUser", "chkSaslRequired", "txtCert", "txtKey"} + end;
  QTest::newRow("auto") << "auto"
                        << start + QStringList{"txtSaslUser", "txtSaslPass", "chkSaslRequired",
                                               "txtCert",     "txtKey",      "txtSaslKey"} +
                               end;
}

// Walks the real focus with Tab and writes down each stop, then compares the whole list, so a
// field out of place shows up at its position.
void TestDialogs::tabFollowsTheLayout() {
  QFETCH(QString, mechanism);
  QFETCH(QStringList, order);
  WindowWorld w;
  ConnectDialog* d = OpenConnect(w);
  QVERIFY(d);
  In<QComboBox>(d, "cmbSaslMech")->setCurrentText(mechanism);
  d->activateWindow();
  // setFocus() takes effect only in the active window, and until then focusWidget() would not name
  // a control of this dialog.
  QVERIFY(QTest::qWaitForWindowActive(d));
  In<QComboBox>(d, "cmbServer")->setFocus();
  // Row by row as drawn: Use TLS sits beside Port; the login comes after.
  QStringList seen;
  // The stop is noted before Tab is pressed, so the first entry is the server box itself and the
  // last one is where the lap closes.
  for (int i = 0; i < order.size(); ++i) {
    QWidget* f = QApplication::focusWidget();
    // The editable server box's own line edit stands for the box.
    while (f && f->objectName().isEmpty() && f->parentWidget() != d) f = f->parentWidget();
    seen.append(f ? f->objectName() : QStringLiteral("(none)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(seen, order);

  // Backtab walks the same chain the other way.
  In<QComboBox>(d, "cmbServer")->setFocus();
  // One step back from the first stop has to land on the last one.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdCancel"));
}

// Opens the window by a click on the main window's picture and checks its fixed look: title,
// colour, size, logo, credits and place on the screen.
void TestDialogs::aboutWindow() {
  WindowWorld w;
  QVERIFY(!w.W.aboutWindow());
  QTest::mouseClick(w.Find<QLabel>("Image1"), Qt::LeftButton);
  AboutWindow* a = w.W.aboutWindow();
  QVERIFY(a);
  // The window has to be up before its frame is measured for the centre check further down.
  QVERIFY(QTest::qWaitForWindowExposed(a));
  QCOMPARE(a->objectName(), QStringLiteral("frmAbout"));
  QCOMPARE(a->windowTitle(), QStringLiteral("About Zibbet"));
  QVERIFY(!a->isModal());
  const Qt::WindowFlags f = a->windowFlags();
  QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
  // Equal limits mean that the window cannot be resized.
  QCOMPARE(a->minimumSize(), a->maximumSize());
  QCOMPARE(a->palette().color(QPalette::Window), QColor(Qt::white));
  QVERIFY(a->autoFillBackground());
  // A null pixmap would mean that the logo image did not load.
  QVERIFY(!In<QLabel>(a, "imgLogo")->pixmap().isNull());
  QCOMPARE(In<QPushButton>(a, "cmdOK")->text(), QStringLiteral("&OK"));

  // Four labels of credits, one of them for the authors.
  QStringList credits;
  // The logo is a QLabel too, so it is left out by name before the credits are counted.
  for (QLabel* l : a->findChildren<QLabel*>())
    if (l->objectName() != QLatin1String("imgLogo")) credits.append(l->text());
  QCOMPARE(credits.size(), 4);
  QVERIFY(credits.join(' ').contains(QStringLiteral("the Zibbet authors")));

  const QRect screen = a->screen()->geometry();
  // In the middle of the screen, give or take the window frame, whose size is
  // known only once the window is up.
  const QPoint off = a->frameGeometry().center() - screen.center();
  // Each axis has its own tolerance: an offset of 3,-4 passes, 5,0 does not. The message prints
  // both offsets.
  QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
  // The main window stays usable: the about window does not block it.
  QVERIFY(!QApplication::activeModalWidget());
}

// Goes through open, open again, close and open: the second click returns the same window, and a
// click after OK brings one up again.
void TestDialogs::aboutOpensOnceAndOkCloses() {
  WindowWorld w;
  auto* image = w.Find<QLabel>("Image1");
  QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(image, Qt::LeftButton);
  AboutWindow* first = w.W.aboutWindow();
  QVERIFY(first);
  QTest::mouseClick(image, Qt::LeftButton);
  QCOMPARE(w.W.aboutWindow(), first);
  QCOMPARE(w.W.findChildren<AboutWindow*>().size(), 1);

  QTest::mouseClick(In<QPushButton>(first, "cmdOK"), Qt::LeftButton);
  // Without this wait the next click could still meet the old window, and the last check would
  // prove nothing.
  QTRY_VERIFY(!w.W.aboutWindow());
  QTest::mouseClick(image, Qt::LeftButton);
  QVERIFY(w.W.aboutWindow());
}

// Creates the QApplication that widgets need and runs the test slots. The .moc include below it is
// there because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
