#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct Ctx;

// frmConnect: asks for the server and who we are. Not modal; every opening
// is a new dialog with the fixed defaults, and it deletes itself on closing.
class ConnectDialog : public QDialog {
  Q_OBJECT

 public:
  ConnectDialog(Ctx& ctx, QWidget* parent = nullptr);

 private:
  void connectPressed();
  void tlsToggled(bool on);

  Ctx& m_ctx;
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
