#include "ui/ConnectDialog.h"

#include "app/App.h"
#include "app/ConnectDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The usual ports of plain and TLS IRC; ticking TLS swaps one for the other
// while the port field still holds the usual one.
const QString PlainPort = QStringLiteral("6667");
const QString TlsPort = QStringLiteral("6697");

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

ConnectDialog::ConnectDialog(App& app, QWidget* parent) : QDialog(parent), m_app(app) {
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
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(m_cmdConnect, QDialogButtonBox::AcceptRole);
  buttons->addButton(m_cmdCancel, QDialogButtonBox::RejectRole);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addWidget(m_lblError);
  outer->addWidget(buttons);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // Tab goes row by row as the fields are drawn: Use TLS beside Port, and the
  // buttons last in the order they are read.
  const QList<QWidget*> order{m_cmbServer, m_txtPort, m_chkTls,     m_txtNick,  m_txtRealName,
                              m_txtUser,   m_txtHost, m_cmdConnect, m_cmdCancel};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  connect(m_cmdConnect, &QPushButton::clicked, this, &ConnectDialog::connectPressed);
  connect(m_cmdCancel, &QPushButton::clicked, this, &ConnectDialog::close);
  connect(m_chkTls, &QCheckBox::toggled, this, &ConnectDialog::tlsToggled);
}

void ConnectDialog::tlsToggled(bool on) {
  if (on && m_txtPort->text() == PlainPort) m_txtPort->setText(TlsPort);
  if (!on && m_txtPort->text() == TlsPort) m_txtPort->setText(PlainPort);
}

void ConnectDialog::connectPressed() {
  const ConnectFields fields{m_cmbServer->currentText(), m_txtPort->text(), m_txtNick->text(),    m_txtRealName->text(),
                             m_txtUser->text(),          m_txtHost->text(), m_chkTls->isChecked()};
  if (const std::optional<QString> refusal = m_app.connectToServer(fields)) {
    m_lblError->setText(*refusal);
    m_lblError->show();
    return;
  }
  close();
}
