/*
 * Lists files by name, with the full path kept in each item's data, and runs the chosen ones
 * through the chain files. Load and Delete share one loop and differ only in the call made there.
 * An item leaves the list only when its call reports success, and an empty list closes the dialog.
 * The dialog deletes itself on closing, so a plain pointer to it must not be kept.
 */
#include "ui/RecoveryDialog.h"

#include "channels/ChainFiles.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

RecoveryDialog::RecoveryDialog(ChainFiles& files, const QStringList& paths, QWidget* parent)
    : QDialog(parent), m_files(files) {
  setObjectName(QStringLiteral("frmRecovery"));
  setWindowTitle(QStringLiteral("Recovery copies"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("Zibbet kept these chains when they could not be saved. Load them, keep them "
                                         "for the next start, or delete them."),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);

  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lstCopies"));
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const QString& path : paths) {
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), m_list);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
  }
  // Everything starts out chosen, so one click can take all the copies.
  m_list->selectAll();
  layout->addWidget(m_list);

  auto* buttons = new QDialogButtonBox(this);
  m_load = buttons->addButton(QStringLiteral("&Load"), QDialogButtonBox::AcceptRole);
  m_load->setObjectName(QStringLiteral("cmdLoadCopies"));
  QPushButton* keep = buttons->addButton(QStringLiteral("&Keep"), QDialogButtonBox::RejectRole);
  keep->setObjectName(QStringLiteral("cmdKeepCopies"));
  m_delete = buttons->addButton(QStringLiteral("&Delete"), QDialogButtonBox::DestructiveRole);
  m_delete->setObjectName(QStringLiteral("cmdDeleteCopies"));
  layout->addWidget(buttons);

  // The box's own roles would close the dialog on every button.
  disconnect(buttons, nullptr, this, nullptr);
  connect(m_load, &QPushButton::clicked, this, &RecoveryDialog::loadChosen);
  connect(m_delete, &QPushButton::clicked, this, &RecoveryDialog::deleteChosen);
  connect(keep, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemSelectionChanged, this, &RecoveryDialog::updateButtons);
  // The selection was made before the signal was connected, so the buttons need this first call to
  // match it.
  updateButtons();
}

QStringList RecoveryDialog::listed() const {
  QStringList out;
  for (int i = 0; i < m_list->count(); ++i) out.append(m_list->item(i)->data(Qt::UserRole).toString());
  return out;
}

void RecoveryDialog::loadChosen() { actOnChosen(true); }

void RecoveryDialog::deleteChosen() { actOnChosen(false); }

void RecoveryDialog::actOnChosen(bool load) {
  // This list is separate from the widget's own, so items can be deleted while it is walked;
  // deleting an item also takes it out of the widget.
  const QList<QListWidgetItem*> chosen = m_list->selectedItems();
  for (QListWidgetItem* item : chosen) {
    const QString path = item->data(Qt::UserRole).toString();
    // A copy that could not be handled stays listed; the server pane says why.
    if (load ? m_files.loadRecoveryCopy(path) : m_files.deleteRecoveryCopy(path)) delete item;
  }
  // accept() hides the dialog and leaves its deletion to the event loop, so the buttons still
  // exist for the call below.
  if (m_list->count() == 0) accept();
  updateButtons();
}

void RecoveryDialog::updateButtons() {
  const bool any = !m_list->selectedItems().isEmpty();
  m_load->setEnabled(any);
  m_delete->setEnabled(any);
}
