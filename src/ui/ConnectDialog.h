#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class App;

// frmConnect: asks for the server, who we are and the SASL login. Not modal;
// every opening is a new dialog with the fields of the last Connect (never the
// password), and it deletes itself on closing. It edits one network: the one
// named (the first when none is), chosen in its Network box where the
// program holds several; a new name there makes a new network.
class ConnectDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConnectDialog(App& app, QWidget* parent = nullptr, const QString& network = QString());

 private:
  void connectPressed();
  void tlsToggled(bool on);
  // Only the fields the chosen login uses can be filled in.
  void mechanismChosen();
  void fillRemembered();
  void addNetworkBox(const QString& network);

  App& m_app;
  QComboBox* m_cmbNetwork = nullptr;
  QComboBox* m_cmbServer = nullptr;
  QLineEdit* m_txtPort = nullptr;
  QLineEdit* m_txtNick = nullptr;
  QLineEdit* m_txtRealName = nullptr;
  QLineEdit* m_txtUser = nullptr;
  QLineEdit* m_txtHost = nullptr;
  QCheckBox* m_chkTls = nullptr;
  QLineEdit* m_txtAltNicks = nullptr;
  QLineEdit* m_txtFingerprint = nullptr;
  QGroupBox* m_grpSasl = nullptr;
  QComboBox* m_cmbSaslMech = nullptr;
  QLineEdit* m_txtSaslUser = nullptr;
  QLineEdit* m_txtSaslPass = nullptr;
  QLabel* m_lblSaslWhere = nullptr;
  QCheckBox* m_chkSaslRequired = nullptr;
  QLineEdit* m_txtCert = nullptr;
  QLineEdit* m_txtKey = nullptr;
  QLineEdit* m_txtSaslKey = nullptr;
  QLabel* m_lblError = nullptr;
  QPushButton* m_cmdConnect = nullptr;
  QPushButton* m_cmdCancel = nullptr;
};
