#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class App;

// frmConnect: asks for the server and who we are. Not modal; every opening
// is a new dialog with the fixed defaults, and it deletes itself on closing.
class ConnectDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConnectDialog(App& app, QWidget* parent = nullptr);

 private:
  void connectPressed();
  void tlsToggled(bool on);

  App& m_app;
  QComboBox* m_cmbServer = nullptr;
  QLineEdit* m_txtPort = nullptr;
  QLineEdit* m_txtNick = nullptr;
  QLineEdit* m_txtRealName = nullptr;
  QLineEdit* m_txtUser = nullptr;
  QLineEdit* m_txtHost = nullptr;
  QCheckBox* m_chkTls = nullptr;
  QLabel* m_lblError = nullptr;
  QPushButton* m_cmdConnect = nullptr;
  QPushButton* m_cmdCancel = nullptr;
};
