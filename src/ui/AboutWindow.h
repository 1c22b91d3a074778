#pragma once

#include <QDialog>

// frmAbout: the logo and who made Zibbet. Opens in the middle of the screen
// and does not block the main window.
class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_placed = false;
};
