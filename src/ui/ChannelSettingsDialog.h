#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class ChannelList;
class ChannelTable;
class ChatterBot;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// One channel slot's settings, every one of ChannelTable::optionNames() in a
// control of its own, and a reply preview from the slot's AI. The controls
// show the table's values and follow changes made elsewhere; what the
// operator changed here waits for OK or Apply, which write it through
// ChannelTable::setOption one setting at a time. Nothing here is read back by
// the core.
class ChannelSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // With chains, the AI list offers every network's channels as the
  // window's does; without, this table's entries.
  ChannelSettingsDialog(ChannelTable& table, ChatterBot& bot, int slot, QWidget* parent = nullptr,
                        const ChannelList* chains = nullptr);

  int slot() const { return m_slot; }

  // Writes every setting changed here; true when none was refused. The
  // refusals are shown, and their controls keep what was typed.
  bool apply();

 private:
  // The control of one setting and what it was showing of the table.
  struct Field {
    QCheckBox* Check = nullptr;
    QSpinBox* Spin = nullptr;
    QComboBox* Combo = nullptr;
    QListWidget* List = nullptr;
    QLineEdit* Line = nullptr;
  };

  void build();
  void addField(const QString& name);
  QWidget* ignoreEditor();
  QWidget* previewBox();
  // The control's value as the table's text.
  QString fieldText(const QString& name) const;
  // Shows the table's value; with onlyUntouched, leaves settings edited here.
  void showValue(const QString& name);
  void showAll(bool onlyUntouched);
  void edited(const QString& name);
  void fillAiChoices();
  bool applyIgnore(QString* why);
  void addMask();
  void removeMasks();

  void askPreview();
  void previewChanged(const QString& text);
  void sendPreview();
  void discardPreview();
  void showPreview(const QString& text);

  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  ChannelTable& m_table;
  ChatterBot& m_bot;
  const int m_slot;
  const ChannelList* m_chains;
  QHash<QString, Field> m_fields;
  QStringList m_order;
  // Settings changed here and not yet written.
  QSet<QString> m_touched;
  // The masks the list last showed from the table: Apply takes off only
  // those the operator removed, not ones added elsewhere since.
  QStringList m_ignoreShown;
  // While a control is set from the table, its change is not an edit.
  bool m_showing = false;

  QLineEdit* m_txtMask = nullptr;
  QPushButton* m_cmdAddMask = nullptr;
  QPushButton* m_cmdRemoveMask = nullptr;
  QLabel* m_lblStatus = nullptr;
  QDialogButtonBox* m_buttons = nullptr;

  QLineEdit* m_txtStart = nullptr;
  QPushButton* m_cmdPreview = nullptr;
  QPlainTextEdit* m_txtPreview = nullptr;
  QPushButton* m_cmdSend = nullptr;
  QPushButton* m_cmdDiscard = nullptr;
  // The bot's preview is the one asked for here (and not one the command
  // line made since).
  bool m_asking = false;
  bool m_ownPreview = false;
};
