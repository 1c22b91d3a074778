#include "ui/ConnectDialog.h"

#include "app/App.h"
#include "app/ConnectDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The usual ports of plain and TLS IRC; ticking TLS swaps one for the other
// while the port field still holds the usual one.
const QString PlainPort = QStringLiteral("6667");
const QString TlsPort = QStringLiteral("6697");

// The login choices as the box lists them, and as the settings name them.
const QStringList MechanismNames = QStringList{QStringLiteral("None")} + Sasl::choosableNames();

// The name must be Latin-1 text, which the plain literals passed here are. With a parent given,
// Qt's object tree deletes the label.
QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

QLineEdit* NamedField(const char* name, const QString& text, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

}  // namespace

ConnectDialog::ConnectDialog(App& app, QWidget* parent, const QString& network) : QDialog(parent), m_app(app) {
  setObjectName(QStringLiteral("frmConnect"));
  setWindowTitle(QStringLiteral("Connect to Server"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  m_cmbServer = new QComboBox(this);
  m_cmbServer->setObjectName(QStringLiteral("cmbServer"));
  m_cmbServer->setEditable(true);
  m_cmbServer->setInsertPolicy(QComboBox::NoInsert);
  m_cmbServer->addItems(ConnectDefaults::servers());
  m_cmbServer->setCurrentIndex(0);
  m_cmbServer->setMinimumWidth(200);
  m_txtPort = NamedField("txtPort", ConnectDefaults::port(), this);
  m_txtNick = NamedField("txtNick", ConnectDefaults::nick(), this);
  m_txtRealName = NamedField("txtRealName", ConnectDefaults::realName(), this);
  m_txtUser = NamedField("txtUser", ConnectDefaults::userName(), this);
  m_txtHost = NamedField("txtHost", ConnectDefaults::hostName(), this);
  m_chkTls = new QCheckBox(QStringLiteral("Use TLS"), this);
  m_chkTls->setObjectName(QStringLiteral("chkTls"));

  m_txtAltNicks = NamedField("txtAltNicks", QString(), this);
  m_txtAltNicks->setPlaceholderText(QStringLiteral("nick_, nick__, nick1, ..."));
  m_txtFingerprint = NamedField("txtFingerprint", QString(), this);
  m_txtFingerprint->setPlaceholderText(QStringLiteral("SHA-256 of the one certificate to trust (optional)"));
  auto* lblFingerprint = NamedLabel("lblFingerprint", QStringLiteral("TLS fingerprint:"), this);
  lblFingerprint->setBuddy(m_txtFingerprint);

  m_grpSasl = new QGroupBox(QStringLiteral("Login (SASL)"), this);
  m_grpSasl->setObjectName(QStringLiteral("grpSasl"));
  m_cmbSaslMech = new QComboBox(m_grpSasl);
  m_cmbSaslMech->setObjectName(QStringLiteral("cmbSaslMech"));
  m_cmbSaslMech->addItems(MechanismNames);
  m_txtSaslUser = NamedField("txtSaslUser", QString(), m_grpSasl);
  m_txtSaslPass = NamedField("txtSaslPass", QString(), m_grpSasl);
  m_txtSaslPass->setEchoMode(QLineEdit::Password);
  m_lblSaslWhere = NamedLabel("lblSaslWhere", QString(), m_grpSasl);
  m_lblSaslWhere->setWordWrap(true);
  m_chkSaslRequired = new QCheckBox(QStringLiteral("Disconnect when the login fails"), m_grpSasl);
  m_chkSaslRequired->setObjectName(QStringLiteral("chkSaslRequired"));
  m_txtCert = NamedField("txtCert", QString(), m_grpSasl);
  m_txtKey = NamedField("txtKey", QString(), m_grpSasl);
  m_txtSaslKey = NamedField("txtSaslKey", QString(), m_grpSasl);

  auto* lblAltNicks = NamedLabel("lblAltNicks", QStringLiteral("Alternative nicks:"), this);
  auto* lblSaslMech = NamedLabel("lblSaslMech", QStringLiteral("Mechanism:"), m_grpSasl);
  auto* lblSaslUser = NamedLabel("lblSaslUser", QStringLiteral("Account:"), m_grpSasl);
  auto* lblSaslPass = NamedLabel("lblSaslPass", QStringLiteral("Password:"), m_grpSasl);
  auto* lblCert = NamedLabel("lblCert", QStringLiteral("Client certificate:"), m_grpSasl);
  auto* lblKey = NamedLabel("lblKey", QStringLiteral("Certificate key:"), m_grpSasl);
  auto* lblSaslKey = NamedLabel("lblSaslKey", QStringLiteral("ECDSA key:"), m_grpSasl);
  lblSaslKey->setBuddy(m_txtSaslKey);
  lblAltNicks->setBuddy(m_txtAltNicks);
  lblSaslMech->setBuddy(m_cmbSaslMech);
  lblSaslUser->setBuddy(m_txtSaslUser);
  lblSaslPass->setBuddy(m_txtSaslPass);
  lblCert->setBuddy(m_txtCert);
  lblKey->setBuddy(m_txtKey);

  auto* lblServer = NamedLabel("lblServer", QStringLiteral("Server:"), this);
  auto* lblPort = NamedLabel("lblPort", QStringLiteral("Port:"), this);
  auto* lblNick = NamedLabel("lblNick", QStringLiteral("Nickname:"), this);
  auto* lblRealName = NamedLabel("lblRealName", QStringLiteral("Real name:"), this);
  auto* lblUser = NamedLabel("lblUser", QStringLiteral("User name:"), this);
  auto* lblAt = NamedLabel("lblAt", QStringLiteral("@"), this);
  auto* lblHost = NamedLabel("lblHost", QStringLiteral("Host name:"), this);
  lblServer->setBuddy(m_cmbServer);
  lblPort->setBuddy(m_txtPort);
  lblNick->setBuddy(m_txtNick);
  lblRealName->setBuddy(m_txtRealName);
  lblUser->setBuddy(m_txtUser);
  lblHost->setBuddy(m_txtHost);

  m_lblError = new QLabel(this);
  m_lblError->setObjectName(QStringLiteral("lblError"));
  m_lblError->setWordWrap(true);
  m_lblError->setStyleSheet(QStringLiteral("color: #b00020;"));
  m_lblError->hide();

  m_cmdConnect = new QPushButton(QStringLiteral("&Connect"), this);
  m_cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
  m_cmdConnect->setDefault(true);
  m_cmdCancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
  m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

  auto* grid = new QGridLayout;
  grid->addWidget(lblServer, 0, 0);
  grid->addWidget(m_cmbServer, 0, 1, 1, 3);
  grid->addWidget(lblPort, 1, 0);
  grid->addWidget(m_txtPort, 1, 1);
  grid->addWidget(m_chkTls, 1, 3);
  grid->addWidget(lblNick, 2, 0);
  grid->addWidget(m_txtNick, 2, 1, 1, 3);
  grid->addWidget(lblRealName, 3, 0);
  grid->addWidget(m_txtRealName, 3, 1, 1, 3);
  // User and host name side by side, as in user@host.
  grid->addWidget(lblUser, 4, 1);
  grid->addWidget(lblHost, 4, 3);
  grid->addWidget(m_txtUser, 5, 1);
  grid->addWidget(lblAt, 5, 2);
  grid->addWidget(m_txtHost, 5, 3);
  grid->addWidget(lblAltNicks, 6, 0);
  grid->addWidget(m_txtAltNicks, 6, 1, 1, 3);
  grid->addWidget(lblFingerprint, 7, 0);
  grid->addWidget(m_txtFingerprint, 7, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  auto* sasl = new QGridLayout(m_grpSasl);
  sasl->addWidget(lblSaslMech, 0, 0);
  sasl->addWidget(m_cmbSaslMech, 0, 1);
  sasl->addWidget(lblSaslUser, 1, 0);
  sasl->addWidget(m_txtSaslUser, 1, 1);
  sasl->addWidget(lblSaslPass, 2, 0);
  sasl->addWidget(m_txtSaslPass, 2, 1);
  sasl->addWidget(m_lblSaslWhere, 3, 1);
  sasl->addWidget(m_chkSaslRequired, 4, 1);
  sasl->addWidget(lblCert, 5, 0);
  sasl->addWidget(m_txtCert, 5, 1);
  sasl->addWidget(lblKey, 6, 0);
  sasl->addWidget(m_txtKey, 6, 1);
  sasl->addWidget(lblSaslKey, 7, 0);
  sasl->addWidget(m_txtSaslKey, 7, 1);
  sasl->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(m_cmdConnect, QDialogButtonBox::AcceptRole);
  buttons->addButton(m_cmdCancel, QDialogButtonBox::RejectRole);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addWidget(m_grpSasl);
  outer->addWidget(m_lblError);
  outer->addWidget(buttons);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // Tab goes row by row as the fields are drawn: Use TLS beside Port, the
  // login after who we are, and the buttons last in the order they are read.
  const QList<QWidget*> order{m_cmbServer,   m_txtPort,     m_chkTls,          m_txtNick,        m_txtRealName,
                              m_txtUser,     m_txtHost,     m_txtAltNicks,     m_txtFingerprint, m_cmbSaslMech,
                              m_txtSaslUser, m_txtSaslPass, m_chkSaslRequired, m_txtCert,        m_txtKey,
                              m_txtSaslKey,  m_cmdConnect,  m_cmdCancel};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  if (m_app.holdsSeveralNetworks()) addNetworkBox(network);

  connect(m_cmdConnect, &QPushButton::clicked, this, &ConnectDialog::connectPressed);
  connect(m_cmdCancel, &QPushButton::clicked, this, &ConnectDialog::close);
  connect(m_chkTls, &QCheckBox::toggled, this, &ConnectDialog::tlsToggled);
  fillRemembered();
  connect(m_cmbSaslMech, &QComboBox::currentIndexChanged, this, &ConnectDialog::mechanismChosen);
}

void ConnectDialog::addNetworkBox(const QString& network) {
  m_cmbNetwork = new QComboBox(this);
  m_cmbNetwork->setObjectName(QStringLiteral("cmbNetwork"));
  m_cmbNetwork->setEditable(true);
  m_cmbNetwork->setInsertPolicy(QComboBox::NoInsert);
  m_cmbNetwork->addItems(m_app.networkNames());
  m_cmbNetwork->setCurrentText(network.isEmpty() ? m_app.networkNames().value(0) : network);
  m_cmbNetwork->setToolTip(QStringLiteral("A name of no network yet makes a new one"));
  auto* label = NamedLabel("lblNetwork", QStringLiteral("Net&work:"), this);
  label->setBuddy(m_cmbNetwork);
  auto* outer = static_cast<QVBoxLayout*>(layout());
  // Its box lines up with the fields below: the label as wide as theirs.
  if (auto* grid = qobject_cast<QGridLayout*>(outer->itemAt(0)->layout())) {
    for (int r = 0; r < grid->rowCount(); ++r)
      if (QLayoutItem* item = grid->itemAtPosition(r, 0); item && item->widget())
        label->setMinimumWidth(std::max(label->minimumWidth(), item->widget()->sizeHint().width()));
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(outer->itemAt(0)->layout()->spacing());
  row->addWidget(label);
  row->addWidget(m_cmbNetwork, 1);
  outer->insertLayout(0, row);
  setTabOrder(m_cmbNetwork, m_cmbServer);
  // Another network's remembered fields; a new name keeps what is typed.
  connect(m_cmbNetwork, &QComboBox::activated, this, &ConnectDialog::fillRemembered);
}

void ConnectDialog::fillRemembered() {
  NetworkParts* parts = m_cmbNetwork ? m_app.findNetwork(m_cmbNetwork->currentText().trimmed()) : nullptr;
  if (m_cmbNetwork && !parts) return;
  const ConnectFields f = parts ? m_app.rememberedFields(*parts) : m_app.rememberedFields();
  // The built-in servers stay listed; a remembered other one is typed in.
  const int known = m_cmbServer->findText(f.server, Qt::MatchFixedString);
  if (known >= 0)
    m_cmbServer->setCurrentIndex(known);
  else
    m_cmbServer->setEditText(f.server);
  // The box first: ticking it would swap the usual port.
  m_chkTls->setChecked(f.useTls);
  m_txtPort->setText(f.port);
  m_txtNick->setText(f.nick);
  m_txtRealName->setText(f.realName);
  m_txtUser->setText(f.userName);
  m_txtHost->setText(f.hostName);
  m_txtAltNicks->setText(f.altNicks);
  m_txtFingerprint->setText(f.tlsFingerprint);
  m_cmbSaslMech->setCurrentIndex(std::max(0, int(MechanismNames.indexOf(f.saslMechanism))));
  m_txtSaslUser->setText(f.saslUser);
  m_chkSaslRequired->setChecked(f.saslRequired);
  m_txtCert->setText(f.clientCertFile);
  m_txtKey->setText(f.clientKeyFile);
  m_txtSaslKey->setText(f.saslKeyFile);
  mechanismChosen();
}

void ConnectDialog::mechanismChosen() {
  const QString mechanism = m_cmbSaslMech->currentText();
  const bool any = mechanism != MechanismNames[0];
  const bool automatic = mechanism == Sasl::name(Sasl::Mechanism::Auto);
  const bool plain = automatic || mechanism == QLatin1String("PLAIN") || mechanism == QLatin1String("SCRAM-SHA-256");
  const bool external = automatic || mechanism == QLatin1String("EXTERNAL");
  m_txtSaslUser->setEnabled(any);
  m_chkSaslRequired->setEnabled(any);
  m_txtSaslPass->setEnabled(plain);
  m_txtCert->setEnabled(external);
  m_txtKey->setEnabled(external);
  m_txtSaslKey->setEnabled(automatic || mechanism == QLatin1String("ECDSA-NIST256P-CHALLENGE"));
  // Where the password lives is said only for a login that uses one; asking
  // may look for the keyring.
  m_lblSaslWhere->setVisible(plain);
  if (plain) {
    m_lblSaslWhere->setText(m_app.passwordSource());
    const bool kept = m_app.passwords().read().has_value();
    m_txtSaslPass->setPlaceholderText(kept ? QStringLiteral("(kept; type to replace)") : QString());
  }
}

// Swaps on an exact text match only: ticking turns 6667 into 6697 and unticking turns it back,
// while a port such as 7000 stays as typed either way.
void ConnectDialog::tlsToggled(bool on) {
  if (on && m_txtPort->text() == PlainPort) m_txtPort->setText(TlsPort);
  if (!on && m_txtPort->text() == TlsPort) m_txtPort->setText(PlainPort);
}

void ConnectDialog::connectPressed() {
  ConnectFields fields{m_cmbServer->currentText(), m_txtPort->text(), m_txtNick->text(),    m_txtRealName->text(),
                       m_txtUser->text(),          m_txtHost->text(), m_chkTls->isChecked()};
  fields.altNicks = m_txtAltNicks->text();
  fields.tlsFingerprint = m_txtFingerprint->text();
  const int mechanism = m_cmbSaslMech->currentIndex();
  fields.saslMechanism = mechanism > 0 ? MechanismNames[mechanism] : QString();
  fields.saslUser = m_txtSaslUser->text();
  fields.saslPassword = m_txtSaslPass->text();
  fields.saslRequired = m_chkSaslRequired->isChecked();
  fields.clientCertFile = m_txtCert->text();
  fields.clientKeyFile = m_txtKey->text();
  fields.saslKeyFile = m_txtSaslKey->text();
  const std::optional<QString> refusal =
      m_cmbNetwork ? m_app.connectToServer(m_cmbNetwork->currentText(), fields) : m_app.connectToServer(fields);
  if (refusal) {
    m_lblError->setText(*refusal);
    m_lblError->show();
    return;
  }
  // Kept in the password store now; the field must not hold it any longer.
  m_txtSaslPass->clear();
  close();
}
