/*
 * Edits one slot's options in a dialog built from a table of looks, and tries out replies from the
 * chain that answers there. Values run from the channel table through showValue() into the
 * controls; a user's change only puts the option's name into m_touched, and apply() writes the
 * touched ones back. Changes made elsewhere reach the untouched fields through the table's
 * signals, so unsaved edits stay. m_showing marks the times when code, not the user, fills a
 * control. The preview belongs to the bot, and m_ownPreview tells whether this dialog asked for
 * the current one.
 */
#include "ui/ChannelSettingsDialog.h"

#include "app/ChannelList.h"
#include "app/NetworkParts.h"
#include "bot/ChatterBot.h"
#include "channels/ChannelOptions.h"
#include "channels/ChannelTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Decides which control build() makes; Masks is the list with its add and remove row.
enum class Kind { Switch, Number, Choice, Masks };

// How a setting is shown: its control, where it goes and what it says.
struct Look {
  // Has to equal the table's option name, as it is the key for reading and writing the value; a
  // look whose name the table does not know gets no control.
  const char* Name;
  const char* Group;
  Kind Type;
  const char* Label;
  const char* Tip;
  // Lo, Hi, Suffix and ZeroIsOff are read for Number settings only.
  int Lo = 0;
  int Hi = 0;
  const char* Suffix = "";
  // Shows the lowest value as the word off. That fits only while Lo is 0, since the spin box puts
  // its special text at its minimum.
  bool ZeroIsOff = false;
};

const char* const Learning = "Learning";
const char* const Answering = "Answering";
const char* const Limits = "Limits";
const char* const IgnoreList = "Ignore list";
const char* const InChannel = "Channel";

// The order here is the order of the rows within each group. To give a new table option a proper
// control, add a line here; without one it appears as a plain text field under Other.
const Look Looks[] = {
    {"listen", Learning, Kind::Switch, "&Listen", "Learn what is said in this channel."},
    {"filter-urls", Learning, Kind::Switch, "Skip lines with &URLs", "Lines with a link are not learned."},
    {"filter-commands", Learning, Kind::Switch, "Skip &bot commands",
     "Lines for other bots (!, ., @ or ~ and a letter) are neither learned nor answered."},
    {"filter-ctcp", Learning, Kind::Switch, "Skip &CTCP requests",
     "CTCP requests other than ACTION are neither learned nor answered."},
    {"participate", Answering, Kind::Switch, "&Participate", "Answer in this channel."},
    {"percent", Answering, Kind::Number, "C&hance of an answer:", "How often a message gets an answer.", 0, 100, " %"},
    {"named", Answering, Kind::Switch, "Answer when &named",
     "Answer a message that names our nick, even when the chance says no."},
    {"named-percent", Answering, Kind::Number, "Chance when na&med:", "How often a message naming us gets an answer.",
     0, 100, " %"},
    {"ontopic", Answering, Kind::Switch, "Stay on &topic",
     "Start a reply from a word of the message the chain knows, rarer words first."},
    {"ai", Answering, Kind::Choice, "&AI:", "Whose chain answers here."},
    {"style", Answering, Kind::Choice, "Reply st&yle:",
     "pairs: from a sentence start, each word chosen after the two before it; classic: from any word, after the "
     "one before it."},
    {"cooldown", Limits, Kind::Number,
     "C&ooldown:", "No reply sooner than this after the last one here; such a reply is dropped.", 0, 3600, " s", true},
    {"per-sender", Limits, Kind::Number, "Replies &per sender:",
     "After this many replies to one sender with nobody else speaking, wait until someone else speaks.", 0, 100, "",
     true},
    {"ignore", IgnoreList, Kind::Masks, "", "Lines from these nick!user@host masks are never learned nor answered."},
    {"log", InChannel, Kind::Switch, "Keep a lo&g on disk",
     "Write this channel's log to a file per day in the data folder's logs."},
    {"rejoin", InChannel, Kind::Switch, "Re&join after a kick",
     "Join again a few seconds after being kicked; not again when the server refuses, nor after a second kick soon "
     "after."},
};

// Null means that the table has an option without a look, which build() handles as plain text.
const Look* FindLook(const QString& name) {
  for (const Look& l : Looks)
    if (name == QLatin1String(l.Name)) return &l;
  return nullptr;
}

// The words the table uses for a switch; showValue() and fieldText() have to agree on them, or a
// switch would always read as changed.
const QString On = QStringLiteral("on");
const QString Off = QStringLiteral("off");

// The masks of a list's text, as the table gives it.
QStringList Masks(const QString& text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Compares normalized forms without regard to case, so two spellings of one mask count as the same
// and are neither added twice nor taken for a removal.
bool HoldsMask(const QStringList& masks, const QString& mask) {
  const QString wanted = normalizeMask(mask);
  for (const QString& m : masks)
    if (normalizeMask(m).compare(wanted, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// The table and the bot are kept by reference and have to outlive the dialog; chains may be null,
// and then the AI choices come from the table alone.
ChannelSettingsDialog::ChannelSettingsDialog(ChannelTable& table, ChatterBot& bot, int slot, QWidget* parent,
                                             const ChannelList* chains)
    : QDialog(parent), m_table(table), m_bot(bot), m_slot(slot), m_chains(chains) {
  setObjectName(QStringLiteral("frmChannelSettings"));
  // By its list entry, which tells a loaded chain from its channel.
  const QStringList& entries = m_table.listEntries();
  // Slots count from 1, so slot 1 is entries[0]. A slot past the end of the list leaves the title
  // without a name.
  setWindowTitle(QStringLiteral("Channel settings: ") + (m_slot <= entries.size() ? entries[m_slot - 1] : QString()));
  build();
  showAll(false);

  // A field with an unsaved edit is left alone. That holds for signals raised during apply() too,
  // as a name stays touched until its write has succeeded; showAll(true) then reads the value
  // back.
  connect(&m_table, &ChannelTable::optionChanged, this, [this](int n, const QString& option) {
    if (n == m_slot && !m_touched.contains(option)) showValue(option);
  });
  connect(&m_table, &ChannelTable::optionsChanged, this, [this](int n) {
    if (n == m_slot) showAll(true);
  });
  // The AI choices are the list's entries; the slot's own going (or its
  // number given out again) ends the dialog.
  connect(&m_table, &ChannelTable::entryAppended, this, &ChannelSettingsDialog::fillAiChoices);
  // For slot 3, a truncation from 2 closes the dialog, while one from 3 leaves the slot in place
  // and only refreshes the choices.
  connect(&m_table, &ChannelTable::entriesTruncated, this, [this](int from) {
    if (from < m_slot)
      reject();
    else
      fillAiChoices();
  });
  connect(&m_table, &ChannelTable::entriesCleared, this, &QDialog::reject);
  // The other networks' entries come and go, and are named anew, there.
  if (m_chains) {
    connect(m_chains, &QAbstractItemModel::modelReset, this, &ChannelSettingsDialog::fillAiChoices);
    connect(m_chains, &QAbstractItemModel::dataChanged, this, &ChannelSettingsDialog::fillAiChoices);
  }
  // Also fires for previews made elsewhere, which previewChanged() tells apart.
  connect(&m_bot, &ChatterBot::previewChanged, this, &ChannelSettingsDialog::previewChanged);
}

// Makes the controls but loads no values, so the constructor has to call showAll() afterwards. It
// fills m_fields and m_order, on which the other methods rely.
void ChannelSettingsDialog::build() {
  auto* top = new QVBoxLayout(this);
  // Two columns: what is learned and held back on the left, what answers,
  // the channel's log and rejoin, and the preview of an answer on the right.
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  top->addLayout(columns);
  QHash<QString, QGroupBox*> groups;
  // Makes a group the first time its title is asked for and returns the same box later. Answering
  // and Channel go to the right column, other titles to the left.
  const auto group = [&](const QString& title) {
    QGroupBox*& box = groups[title];
    if (!box) {
      box = new QGroupBox(title, this);
      box->setLayout(new QFormLayout);
      (title == QLatin1String(Answering) || title == QLatin1String(InChannel) ? right : left)->addWidget(box);
    }
    return box;
  };
  // Asking for the groups up front fixes their order on screen, whatever order the settings come
  // in.
  for (const char* g : {Learning, Limits, IgnoreList, Answering, InChannel}) group(QLatin1String(g));
  // In the order of the looks, then whatever the table knows that has no
  // look of its own, as plain text.
  QStringList names;
  // The table has the last word on which settings exist: looks it does not know are skipped, and
  // options without a look are added at the end.
  const QStringList known = ChannelTable::optionNames();
  for (const Look& l : Looks)
    if (known.contains(QLatin1String(l.Name))) names.append(QLatin1String(l.Name));
  for (const QString& name : known)
    if (!names.contains(name)) names.append(name);
  for (const QString& name : qAsConst(names)) {
    const Look* look = FindLook(name);
    QGroupBox* box = group(look ? QLatin1String(look->Group) : QStringLiteral("Other"));
    auto* form = static_cast<QFormLayout*>(box->layout());
    // Only the pointer for the control made below is set, and fieldText() and showValue() tell the
    // kind of control by it.
    Field f;
    QWidget* control = nullptr;
    const Kind type = look ? look->Type : Kind::Masks;
    if (!look) {
      f.Line = new QLineEdit(box);
      // Passing the name by value matters, since the loop variable is gone when the signal
      // arrives.
      connect(f.Line, &QLineEdit::textEdited, this, [this, name] { edited(name); });
      form->addRow(name + QLatin1Char(':'), f.Line);
      control = f.Line;
    } else if (type == Kind::Switch) {
      f.Check = new QCheckBox(QLatin1String(look->Label), box);
      connect(f.Check, &QCheckBox::toggled, this, [this, name] { edited(name); });
      form->addRow(f.Check);
      control = f.Check;
    } else if (type == Kind::Number) {
      f.Spin = new QSpinBox(box);
      f.Spin->setRange(look->Lo, look->Hi);
      f.Spin->setSuffix(QLatin1String(look->Suffix));
      if (look->ZeroIsOff) f.Spin->setSpecialValueText(Off);
      connect(f.Spin, &QSpinBox::valueChanged, this, [this, name] { edited(name); });
      form->addRow(QLatin1String(look->Label), f.Spin);
      control = f.Spin;
    } else if (type == Kind::Choice) {
      f.Combo = new QComboBox(box);
      // The AI's choices follow the list; the others are fixed.
      if (name == QLatin1String("style")) f.Combo->addItems({QStringLiteral("pairs"), QStringLiteral("classic")});
      // Connected after the fixed items went in, because the first item added to an empty combo
      // box becomes current and would signal a change nobody made.
      connect(f.Combo, &QComboBox::currentIndexChanged, this, [this, name] { edited(name); });
      form->addRow(QLatin1String(look->Label), f.Combo);
      control = f.Combo;
    } else {
      f.List = new QListWidget(box);
      f.List->setSelectionMode(QAbstractItemView::ExtendedSelection);
      form->addRow(f.List);
      // The mask field and its buttons exist only if the table has a setting of the Masks kind.
      form->addRow(ignoreEditor());
      control = f.List;
    }
    // The control carries the option's own name, so it can be found with findChild() by that name.
    control->setObjectName(name);
    if (look) control->setToolTip(QLatin1String(look->Tip));
    m_fields.insert(name, f);
    m_order.append(name);
  }
  // A group without a setting (none left over for "Other") stays out.
  for (QGroupBox* box : qAsConst(groups))
    if (static_cast<QFormLayout*>(box->layout())->rowCount() == 0) box->hide();

  right->addWidget(previewBox());
  right->addStretch(1);

  m_lblStatus = new QLabel(this);
  m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
  m_lblStatus->setWordWrap(true);
  top->addWidget(m_lblStatus);

  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
  m_buttons->setObjectName(QStringLiteral("buttons"));
  // OK and Cancel both end in done(), where the settings are applied or the preview is dropped.
  // Apply has its own connection below and leaves the dialog open.
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &ChannelSettingsDialog::apply);
  top->addWidget(m_buttons);
}

QWidget* ChannelSettingsDialog::ignoreEditor() {
  auto* row = new QWidget(this);
  // The field over the buttons, wide enough for a whole mask.
  auto* lay = new QGridLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  m_txtMask = new QLineEdit(row);
  m_txtMask->setObjectName(QStringLiteral("txtMask"));
  m_txtMask->setPlaceholderText(QStringLiteral("nick!user@host"));
  m_txtMask->setToolTip(QStringLiteral("* matches any run, ? one character; a bare nick stands for nick!*@*."));
  m_cmdAddMask = new QPushButton(QStringLiteral("A&dd"), row);
  m_cmdAddMask->setObjectName(QStringLiteral("cmdAddMask"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
  // this one instead of OK.
  m_cmdAddMask->setAutoDefault(false);
  m_cmdRemoveMask = new QPushButton(QStringLiteral("&Remove"), row);
  m_cmdRemoveMask->setObjectName(QStringLiteral("cmdRemoveMask"));
  m_cmdRemoveMask->setAutoDefault(false);
  m_cmdRemoveMask->setToolTip(QStringLiteral("Takes the selected masks off the list."));
  lay->addWidget(m_txtMask, 0, 0, 1, 2);
  lay->addWidget(m_cmdAddMask, 1, 0);
  lay->addWidget(m_cmdRemoveMask, 1, 1);
  connect(m_cmdAddMask, &QPushButton::clicked, this, &ChannelSettingsDialog::addMask);
  // Return in this field is caught in eventFilter().
  m_txtMask->installEventFilter(this);
  connect(m_cmdRemoveMask, &QPushButton::clicked, this, &ChannelSettingsDialog::removeMasks);
  return row;
}

QWidget* ChannelSettingsDialog::previewBox() {
  auto* box = new QGroupBox(QStringLiteral("Reply preview"), this);
  auto* lay = new QVBoxLayout(box);
  auto* ask = new QHBoxLayout;
  m_txtStart = new QLineEdit(box);
  m_txtStart->setObjectName(QStringLiteral("txtStartWord"));
  m_txtStart->setPlaceholderText(QStringLiteral("start word (optional)"));
  m_cmdPreview = new QPushButton(QStringLiteral("Pre&view reply"), box);
  m_cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
  m_cmdPreview->setToolTip(QStringLiteral("A reply from the chain that answers here, as applied; nothing is sent."));
  ask->addWidget(m_txtStart, 1);
  ask->addWidget(m_cmdPreview);
  lay->addLayout(ask);
  m_txtPreview = new QPlainTextEdit(box);
  m_txtPreview->setObjectName(QStringLiteral("txtPreview"));
  m_txtPreview->setReadOnly(true);
  // Room for about four lines; longer replies scroll.
  m_txtPreview->setMaximumHeight(m_txtPreview->fontMetrics().lineSpacing() * 4);
  lay->addWidget(m_txtPreview);
  auto* act = new QHBoxLayout;
  m_cmdSend = new QPushButton(QStringLiteral("&Send"), box);
  m_cmdSend->setObjectName(QStringLiteral("cmdSend"));
  m_cmdSend->setToolTip(QStringLiteral("Say the preview in this channel."));
  m_cmdDiscard = new QPushButton(QStringLiteral("D&iscard"), box);
  m_cmdDiscard->setObjectName(QStringLiteral("cmdDiscard"));
  act->addStretch(1);
  act->addWidget(m_cmdSend);
  act->addWidget(m_cmdDiscard);
  lay->addLayout(act);
  // As with the mask buttons, these must not take over the dialog's Return key, least of all Send.
  m_cmdPreview->setAutoDefault(false);
  m_cmdSend->setAutoDefault(false);
  m_cmdDiscard->setAutoDefault(false);
  m_txtStart->installEventFilter(this);
  connect(m_cmdPreview, &QPushButton::clicked, this, &ChannelSettingsDialog::askPreview);
  connect(m_cmdSend, &QPushButton::clicked, this, &ChannelSettingsDialog::sendPreview);
  connect(m_cmdDiscard, &QPushButton::clicked, this, &ChannelSettingsDialog::discardPreview);
  // Starts with an empty preview, so Send and Discard are disabled. The text field and both
  // buttons have to exist by now.
  showPreview(QString());
  return box;
}

// Gives a control's state in the table's wording, so the result can be compared with option() and
// passed to setOption(). A combo item without data, such as a reply style, gives its visible text;
// with no item chosen the result is empty.
QString ChannelSettingsDialog::fieldText(const QString& name) const {
  const Field& f = m_fields[name];
  if (f.Check) return f.Check->isChecked() ? On : Off;
  if (f.Spin) return QString::number(f.Spin->value());
  // The AI's entries carry the table's words for them.
  if (f.Combo) return f.Combo->currentData().isValid() ? f.Combo->currentData().toString() : f.Combo->currentText();
  // Joined with single spaces, the form Masks() splits again.
  if (f.List) {
    QStringList masks;
    for (int i = 0; i < f.List->count(); ++i) masks.append(f.List->item(i)->text());
    return masks.join(QLatin1Char(' '));
  }
  return f.Line ? f.Line->text() : QString();
}

// Loads the table's value into the control and drops the option's unsaved edit, so callers who
// want to keep edits have to check m_touched first.
void ChannelSettingsDialog::showValue(const QString& name) {
  const auto at = m_fields.constFind(name);
  if (at == m_fields.constEnd()) return;
  const QString value = m_table.option(m_slot, name);
  // A null text means there is no value to show and leaves the field as it is. An empty but
  // non-null one goes on, and clears a mask list for instance.
  if (value.isNull()) return;
  const Field& f = *at;
  // The old flag is put back instead of false, because fillAiChoices() below sets and restores it
  // as well; a plain false there would let the remaining changes count as edits.
  const bool was = m_showing;
  m_showing = true;
  if (f.Check) f.Check->setChecked(value == On);
  // Text that is not a number becomes 0, which a ZeroIsOff field displays as off.
  if (f.Spin) f.Spin->setValue(value.toInt());
  if (f.Combo) {
    // The choices have to be up to date before the value is looked up among them; a value that is
    // not found leaves the combo box without a selection.
    fillAiChoices();
    // A network's name or a channel's as the server folds it may differ in
    // case from the list's.
    f.Combo->setCurrentIndex(name == QLatin1String("ai") ? f.Combo->findData(value, Qt::UserRole, Qt::MatchFixedString)
                                                         : f.Combo->findText(value));
  }
  if (f.List) {
    // Remembers what the list started from. applyIgnore() needs it to tell a mask the user removed
    // from one that was added elsewhere in the meantime.
    m_ignoreShown = Masks(value);
    f.List->clear();
    f.List->addItems(m_ignoreShown);
  }
  if (f.Line) f.Line->setText(value);
  m_showing = was;
  // The field now equals the table, so nothing is left to apply for it.
  m_touched.remove(name);
}

// With onlyUntouched the user's unsaved edits survive; without it each field is loaded anew.
void ChannelSettingsDialog::showAll(bool onlyUntouched) {
  for (const QString& name : qAsConst(m_order))
    if (!onlyUntouched || !m_touched.contains(name)) showValue(name);
}

// Runs on control signals, which also fire when code sets a value, hence the check of m_showing.
// Changing a chance from 10 to 15 marks it, and going back to 10 clears the mark. The mask list
// stays marked even when put back, and applyIgnore() then finds nothing to do.
void ChannelSettingsDialog::edited(const QString& name) {
  if (m_showing) return;
  // Back at the table's value is no change.
  if (name != QLatin1String("ignore") && fieldText(name) == m_table.option(m_slot, name))
    m_touched.remove(name);
  else
    m_touched.insert(name);
}

// Rebuilds the AI choices as two lists in step: the text at an index is what the user sees, and
// the name at the same index is the item data that fieldText() returns.
void ChannelSettingsDialog::fillAiChoices() {
  const auto at = m_fields.constFind(QStringLiteral("ai"));
  if (at == m_fields.constEnd() || !at->Combo) return;
  QComboBox* combo = at->Combo;
  // What the list shows, and what the table calls it: this network's
  // entries by themselves, another's as "network/entry".
  QStringList shown;
  QStringList named;
  // The condition covers a null m_chains, so the loop is skipped and the fallback below fills both
  // lists. Network rows are headings, not chains, and are left out.
  for (int row = 0; m_chains && row < m_chains->rowCount(); ++row) {
    const ChannelList::Entry& e = *m_chains->entry(row);
    if (e.kind == ChannelList::Kind::Network) continue;
    const QString text = m_chains->chainText(e);
    shown.append(text);
    named.append(&e.network->network.channels() == &m_table ? m_table.entryOf(e.slot) : text);
  }
  // Without the window's list (or before it holds this table), the table's.
  if (!named.contains(m_table.entryOf(m_slot))) shown = named = m_table.listEntries();
  // Collects what the combo box holds now, to compare both texts and data: an entry can keep its
  // text while its name for the table changes.
  QStringList have;
  QStringList haveNamed;
  for (int i = 0; i < combo->count(); ++i) {
    have.append(combo->itemText(i));
    haveNamed.append(combo->itemData(i).toString());
  }
  // This method runs on many signals, so an unchanged list leaves the combo box alone.
  if (have == shown && haveNamed == named) return;
  // Clearing the box loses the choice, so it is read first and looked up again by name, ignoring
  // case. If that entry is gone, no item is selected. m_showing keeps the rebuild from counting as
  // an edit.
  const QString chosen = fieldText(QStringLiteral("ai"));
  const bool was = m_showing;
  m_showing = true;
  combo->clear();
  for (qsizetype i = 0; i < shown.size(); ++i) combo->addItem(shown[i], named[i]);
  combo->setCurrentIndex(combo->findData(chosen, Qt::UserRole, Qt::MatchFixedString));
  m_showing = was;
}

// Works from three lists: the masks shown at first, those in the table now and those wanted. With
// A and B shown, A, B and C in the table and A and D wanted, it removes B, adds D and leaves C.
// Returns false and fills why if a mask was refused.
bool ChannelSettingsDialog::applyIgnore(QString* why) {
  // Read afresh on each call, so after a refusal the next try skips the changes that already went
  // through and repeats only the refused ones.
  const QStringList now = Masks(m_table.option(m_slot, QStringLiteral("ignore")));
  QStringList wanted;
  const Field& f = m_fields[QStringLiteral("ignore")];
  for (int i = 0; i < f.List->count(); ++i) wanted.append(f.List->item(i)->text());
  // One mask at a time, so one refused mask names itself and the rest still
  // go in; masks added elsewhere since the list showed the table stay.
  QStringList refused;
  // A removed mask is one that was shown, is no longer wanted and is still in the table; one
  // already taken out elsewhere needs no call.
  for (const QString& m : qAsConst(m_ignoreShown)) {
    QString reason;
    if (!HoldsMask(wanted, m) && HoldsMask(now, m) &&
        !m_table.setOption(m_slot, QStringLiteral("ignore"), QLatin1Char('-') + m, &reason))
      refused.append(m + QStringLiteral(" (") + reason + QLatin1Char(')'));
  }
  for (const QString& m : wanted) {
    QString reason;
    if (!HoldsMask(now, m) && !m_table.setOption(m_slot, QStringLiteral("ignore"), QLatin1Char('+') + m, &reason))
      refused.append(QLatin1Char('"') + m + QStringLiteral("\" (") + reason + QLatin1Char(')'));
  }
  if (refused.isEmpty()) return true;
  *why = refused.join(QStringLiteral(", "));
  return false;
}

// Writes the touched settings one by one, and a refusal does not stop the rest. A refused setting
// stays touched, so showAll(true) keeps the user's text for correction and the next call tries it
// again. The result tells done() whether the dialog may close.
bool ChannelSettingsDialog::apply() {
  QStringList refused;
  for (const QString& name : qAsConst(m_order)) {
    if (!m_touched.contains(name)) continue;
    QString why;
    // A setting that already equals the table's value needs no write and counts as done.
    bool ok = true;
    if (name == QLatin1String("ignore")) {
      ok = applyIgnore(&why);
    } else {
      const QString text = fieldText(name);
      // The bot finds the other networks' chains the AI list names.
      if (text != m_table.option(m_slot, name))
        ok = name == QLatin1String("ai") ? m_bot.chooseChain(m_slot, text, &why)
                                         : m_table.setOption(m_slot, name, text, &why);
    }
    if (ok)
      m_touched.remove(name);
    else
      refused.append(name + QStringLiteral(": ") + why);
  }
  // The written settings read back as the table keeps them.
  showAll(true);
  // Replaces the last message, so a fully successful call clears an old refusal.
  m_lblStatus->setText(refused.isEmpty() ? QString()
                                         : QStringLiteral("Not set: ") + refused.join(QStringLiteral("; ")));
  return refused.isEmpty();
}

// Changes only the list on screen; the table sees the mask at apply(), and may refuse it then. A
// mask already listed is not added again, but the field is cleared all the same.
void ChannelSettingsDialog::addMask() {
  const QString mask = m_txtMask->text().trimmed();
  if (mask.isEmpty()) return;
  QListWidget* list = m_fields[QStringLiteral("ignore")].List;
  QStringList masks;
  for (int i = 0; i < list->count(); ++i) masks.append(list->item(i)->text());
  if (!HoldsMask(masks, mask)) list->addItem(mask);
  m_txtMask->clear();
  edited(QStringLiteral("ignore"));
}

void ChannelSettingsDialog::removeMasks() {
  QListWidget* list = m_fields[QStringLiteral("ignore")].List;
  const QList<QListWidgetItem*> chosen = list->selectedItems();
  if (chosen.isEmpty()) return;
  // Deleting a QListWidgetItem also takes it out of its list. The pointers come from a list of
  // their own, so it is not disturbed while they are deleted.
  qDeleteAll(chosen);
  edited(QStringLiteral("ignore"));
}

// Uses the settings as the table has them, so unsaved edits in the dialog, a newly chosen AI
// included, do not affect the preview.
void ChannelSettingsDialog::askPreview() {
  const Channel* c = m_table.slot(m_slot);
  if (!c) return;
  const QString start = m_txtStart->text().trimmed();
  // Whichever network's chain answers here.
  const Channel* source = m_bot.answeringChannel(*c);
  // The flag is up just for this call, during which the bot's previewChanged signal arrives; that
  // is how previewChanged() knows the preview as this dialog's own.
  m_asking = true;
  const bool made = m_bot.makePreview(source, start, c->name);
  m_asking = false;
  if (made) {
    m_lblStatus->clear();
  } else if (!source || source->chain.wordCount() == 0) {
    m_lblStatus->setText(QStringLiteral("The chain that answers here holds no words yet."));
  } else {
    m_lblStatus->setText(QStringLiteral("The chain gives no reply from \"") + start + QStringLiteral("\"."));
  }
}

// Any other preview, and an empty text, resets m_ownPreview and blanks the field, which disables
// both buttons.
void ChannelSettingsDialog::previewChanged(const QString& text) {
  // A preview the command line made (or sent, or dropped) is not this
  // dialog's to send.
  m_ownPreview = m_asking && !text.isEmpty();
  showPreview(m_ownPreview ? text : QString());
}

// Send and Discard are enabled only while there is text to act on.
void ChannelSettingsDialog::showPreview(const QString& text) {
  m_txtPreview->setPlainText(text);
  m_cmdSend->setEnabled(!text.isEmpty());
  m_cmdDiscard->setEnabled(!text.isEmpty());
}

void ChannelSettingsDialog::sendPreview() {
  if (!m_ownPreview) return;
  // A loaded chain's slot carries the name of the channel it came from,
  // which we need not be in.
  const QStringList& entries = m_table.listEntries();
  // A loaded chain is recognized by a list entry that differs from its channel's name, or by a
  // missing entry. A slot with an empty name passes this check and gets its own message after the
  // bot refuses.
  const Channel* chan = m_table.slot(m_slot);
  if (chan && !chan->name.isEmpty() && (m_slot > entries.size() || entries[m_slot - 1] != chan->name)) {
    m_lblStatus->setText(QStringLiteral("Not sent: a loaded chain is no channel to say it in."));
    return;
  }
  if (m_bot.sendPreview(m_slot)) {
    m_lblStatus->clear();
    return;
  }
  // The slot is looked up again after the failed call. A name still there means the text was
  // refused as a command; an empty name or an empty slot means the channel is gone.
  const Channel* c = m_table.slot(m_slot);
  m_lblStatus->setText(c && !c->name.isEmpty() ? QStringLiteral("The preview reads as a command and is not sent.")
                                               : QStringLiteral("Not sent: Zibbet is no longer in this channel."));
}

// Leaves a preview made elsewhere with the bot.
void ChannelSettingsDialog::discardPreview() {
  if (m_ownPreview) m_bot.dropPreview();
}

// Return in the mask field adds the mask and in the word field asks for a
// preview; it must not also press OK and close the dialog.
bool ChannelSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in these two fields are handled; other events go on to QDialog.
  if (event->type() == QEvent::KeyPress && (watched == m_txtMask || watched == m_txtStart)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Enter is the one on the keypad. Returning true below ends the event here, even when the
    // field was empty and nothing was done.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == m_txtMask)
        addMask();
      else
        askPreview();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Accepting, cancelling and closing the dialog all pass through here, so one place covers them.
void ChannelSettingsDialog::done(int result) {
  // A refused setting keeps the dialog open with the reason in the status line. Applying comes
  // before the preview is dropped, so in that case the preview stays as well.
  if (result == QDialog::Accepted && !apply()) return;
  // A preview nobody sent from here is not left waiting to go out.
  if (m_ownPreview) m_bot.dropPreview();
  QDialog::done(result);
}
