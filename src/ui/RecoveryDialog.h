#pragma once

#include <QDialog>
#include <QStringList>

class ChainFiles;
class QListWidget;
class QPushButton;

// The recovery copies found at start, offered once: Load makes each chosen
// copy a slot of its own, Delete removes it, Keep leaves the rest for the
// next start. The chain files do the work; the dialog only shows the list.
class RecoveryDialog : public QDialog {
  Q_OBJECT

 public:
  RecoveryDialog(ChainFiles& files, const QStringList& paths, QWidget* parent = nullptr);

  // The copies still listed, full paths.
  QStringList listed() const;

  void loadChosen();
  void deleteChosen();

 private:
  // Acts on every chosen copy; those handled leave the list, and the dialog
  // closes when none is left.
  void actOnChosen(bool load);
  void updateButtons();

  ChainFiles& m_files;
  QListWidget* m_list = nullptr;
  QPushButton* m_load = nullptr;
  QPushButton* m_delete = nullptr;
};
