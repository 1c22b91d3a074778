/*
 * Shows one slot's chain as a filterable word table with totals, a bar chart of the words that
 * follow the chosen one and a list of those that come before it. The window keeps a slot number
 * and looks the channel up anew in each method that reads it, because the slot may be empty by
 * then. Choosing a row or calling selectWord() leads to showWord(), which sets m_shown before the
 * chart and the list are drawn from it. A timer runs refresh(), which updates the model first and
 * then the totals that read its counts. Forgetting a word and importing logs only go out as
 * signals.
 */
#include "ui/ChainWindow.h"

#include "ai/Chain.h"
#include "channels/ChainTableModel.h"
#include "channels/ChannelTable.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// Predecessors listed; a word that follows almost everything would fill the
// list with the whole chain.
constexpr int PredecessorLimit = 500;

// Ticks between two counts of the file size while the chain keeps learning.
constexpr int FileSizeEveryTicks = 8;

// A chain can hold the empty string as a word; without this text its bar or list line would show a
// bare number.
QString shownWordText(const QString& word) { return word.isEmpty() ? QStringLiteral("(empty word)") : word; }

}  // namespace

// Qt::Window makes this a window of its own even with a parent, which still owns it. The table is
// kept by reference and has to outlive the window.
ChainWindow::ChainWindow(ChannelTable& table, int slot, QWidget* parent)
    : QWidget(parent, Qt::Window), m_table(table), m_slot(slot) {
  setObjectName(QStringLiteral("frmInspector"));
  // Closing deletes the object, so code that keeps a pointer to this window has to notice its end,
  // for instance with a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Chain of %1").arg(slotTitle()));
  resize(820, 560);

  // The model asks for the chain through this function instead of holding a pointer, so a slot
  // that was emptied yields null and one that was refilled yields its new chain.
  m_model = new ChainTableModel(
      [this]() -> const Chain* {
        const Channel* c = m_table.slot(m_slot);
        return c ? &c->chain : nullptr;
      },
      this);

  m_filter = new QLineEdit(this);
  m_filter->setObjectName(QStringLiteral("txtFilter"));
  m_filter->setPlaceholderText(QStringLiteral("Filter words"));
  m_filter->setClearButtonEnabled(true);
  m_filter->setAccessibleName(QStringLiteral("Filter words"));

  m_words = new QTableView(this);
  m_words->setObjectName(QStringLiteral("tblWords"));
  m_words->setModel(m_model);
  m_words->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_words->setSelectionMode(QAbstractItemView::SingleSelection);
  m_words->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_words->setWordWrap(false);
  // Fixed row heights and column widths: the view never measures a million rows.
  m_words->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_words->verticalHeader()->setDefaultSectionSize(m_words->fontMetrics().height() + 4);
  m_words->verticalHeader()->hide();
  m_words->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_words->horizontalHeader()->setStretchLastSection(true);
  m_words->setColumnWidth(ChainTableModel::WordColumn, 180);
  m_words->setColumnWidth(ChainTableModel::SuccessorsColumn, 80);
  // Opens in the chain's own order; a sort waits for a click on a header.
  m_words->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Qt sorts at once by the header's current indicator when sorting is enabled, so the indicator
  // has to be cleared before this call.
  m_words->setSortingEnabled(true);

  // Both this menu entry and the button below run forgetShown(), which acts on m_shown, the word
  // in the chart.
  auto* forgetAction = new QAction(QStringLiteral("&Forget word"), m_words);
  connect(forgetAction, &QAction::triggered, this, &ChainWindow::forgetShown);
  m_words->addAction(forgetAction);
  m_words->setContextMenuPolicy(Qt::ActionsContextMenu);

  m_wordsTotal = new QLabel(this);
  m_wordsTotal->setObjectName(QStringLiteral("lblWords"));
  m_linksTotal = new QLabel(this);
  m_linksTotal->setObjectName(QStringLiteral("lblLinks"));
  m_pairsTotal = new QLabel(this);
  m_pairsTotal->setObjectName(QStringLiteral("lblPairs"));
  m_pairsTotal->setToolTip(QStringLiteral("Links whose next word is known, for replies walked in pairs."));
  m_fileSize = new QLabel(this);
  m_fileSize->setObjectName(QStringLiteral("lblFileSize"));
  m_memory = new QLabel(this);
  m_memory->setObjectName(QStringLiteral("lblMemory"));
  m_saved = new QLabel(this);
  m_saved->setObjectName(QStringLiteral("lblSaved"));
  auto* totals = new QFormLayout;
  totals->addRow(QStringLiteral("Words:"), m_wordsTotal);
  totals->addRow(QStringLiteral("Links:"), m_linksTotal);
  totals->addRow(QStringLiteral("Pairs:"), m_pairsTotal);
  totals->addRow(QStringLiteral("File size:"), m_fileSize);
  totals->addRow(QStringLiteral("Memory:"), m_memory);
  totals->addRow(QStringLiteral("Last saved:"), m_saved);

  m_chartCaption = new QLabel(QStringLiteral("Successors"), this);
  m_chartCaption->setObjectName(QStringLiteral("lblSuccessors"));
  // Made without a parent because the QChartView below takes ownership of it.
  m_chart = new QChart;
  m_chart->legend()->hide();
  m_chart->setMargins(QMargins(2, 2, 2, 2));
  m_chartView = new QChartView(m_chart, this);
  m_chartView->setObjectName(QStringLiteral("chtSuccessors"));
  m_chartView->setMinimumHeight(220);

  m_predCaption = new QLabel(QStringLiteral("Predecessors"), this);
  m_predCaption->setObjectName(QStringLiteral("lblPredecessors"));
  m_predecessors = new QListWidget(this);
  m_predecessors->setObjectName(QStringLiteral("lstPredecessors"));
  // Lets the list measure one item for all of them, which matters with up to PredecessorLimit
  // lines.
  m_predecessors->setUniformItemSizes(true);
  m_predCaption->setBuddy(m_predecessors);

  m_forget = new QPushButton(QStringLiteral("Forget word"), this);
  m_forget->setObjectName(QStringLiteral("cmdForget"));
  // Stays off until showWord() gets a valid position; with no word shown there is nothing to
  // forget.
  m_forget->setEnabled(false);
  connect(m_forget, &QPushButton::clicked, this, &ChainWindow::forgetShown);
  m_import = new QPushButton(QStringLiteral("Import logs..."), this);
  m_import->setObjectName(QStringLiteral("cmdImport"));
  connect(m_import, &QPushButton::clicked, this, [this] { emit importRequested(m_slot); });

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(m_filter);
  leftLayout->addWidget(m_words, 1);
  leftLayout->addLayout(totals);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(m_chartCaption);
  rightLayout->addWidget(m_chartView, 3);
  rightLayout->addWidget(m_predCaption);
  rightLayout->addWidget(m_predecessors, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_import);
  buttons->addStretch(1);
  buttons->addWidget(m_forget);
  rightLayout->addLayout(buttons);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split);

  connect(m_filter, &QLineEdit::textChanged, m_model, &ChainTableModel::setFilter);
  // The selection model belongs to the model set above, so this connection has to come after
  // setModel(). When no row is current the last shown word stays up.
  connect(m_words->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (current.isValid()) showWord(m_model->positionAt(current.row()));
  });
  connect(&m_timer, &QTimer::timeout, this, &ChainWindow::refresh);
  m_timer.start(RefreshMs);

  // Draws the empty state, then counts everything once, file size included, so no label is blank
  // before the first tick.
  showWord(0);
  showTotals(true, true);
}

// Slots count from 1 and the entries from 0, so slot 1 reads entries[0]. A slot outside the list
// falls back to its channel's name, or to an empty text when there is no channel.
QString ChainWindow::slotTitle() const {
  const QStringList& entries = m_table.listEntries();
  if (m_slot >= 1 && m_slot <= entries.size()) return entries[m_slot - 1];
  const Channel* c = m_table.slot(m_slot);
  return c ? c->name : QString();
}

void ChainWindow::refresh() {
  ++m_ticks;
  // Read before the model refreshes, so the comparison further down can tell that the chain lost
  // words.
  const qint32 before = m_model->knownWords();
  const bool changed = m_model->refresh();
  // The file size costs a pass over the whole chain: counted again a few
  // ticks after the last count at most, once the chain changed.
  m_sizeStale = m_sizeStale || changed;
  // The constructor counted at tick 0. A change seen at tick 3 therefore waits until tick 8, two
  // seconds at 250 ms a tick; if the chain then rests until tick 30, that change is counted at
  // once.
  const bool countSize = m_sizeStale && m_ticks - m_sizeTick >= FileSizeEveryTicks;
  if (countSize) {
    m_sizeStale = false;
    m_sizeTick = m_ticks;
  }
  showTotals(changed, countSize);
  // From here on only the shown word matters. Its bars are redrawn just when its number of links
  // differs from m_shownLinks, so learning elsewhere in the chain costs no chart work.
  if (m_shown == 0) return;
  const Channel* c = m_table.slot(m_slot);
  // Fewer words than before: positions changed meaning, the shown one too.
  if (!c || m_shown > c->chain.wordCount() || m_model->knownWords() < before)
    showWord(0);
  else if (c->chain.links(m_shown).size() != m_shownLinks)
    showSuccessors();
}

// A filtered-out word has no row, so the table keeps its selection, yet the word is still shown.
// Setting the current index runs showWord() through the selection signal.
void ChainWindow::selectWord(qint32 pos) {
  const int row = m_model->rowOf(pos);
  if (row >= 0) {
    m_words->setCurrentIndex(m_model->index(row, ChainTableModel::WordColumn));
    m_words->scrollTo(m_words->currentIndex());
  }
  // Choosing the row has shown it already, unless it was the current row.
  if (m_shown != pos) showWord(pos);
}

// Position 0 stands for no word, and positions outside 1 to wordCount() become 0: with 5 words, 6
// clears the view. m_shown has to be set before the two draw calls, which read it.
void ChainWindow::showWord(qint32 pos) {
  const Channel* c = m_table.slot(m_slot);
  if (!c || pos < 1 || pos > c->chain.wordCount()) pos = 0;
  m_shown = pos;
  m_forget->setEnabled(pos != 0);
  showSuccessors();
  showPredecessors();
}

void ChainWindow::showSuccessors() {
  m_chart->removeAllSeries();
  // axes() returns its own list, so removing while looping does not disturb it. removeAxis() hands
  // ownership back to the caller, hence the delete; the series were already deleted by
  // removeAllSeries().
  for (QAbstractAxis* axis : m_chart->axes()) {
    m_chart->removeAxis(axis);
    delete axis;
  }
  const Channel* c = m_table.slot(m_slot);
  if (!c || m_shown == 0) {
    // No link count can equal -1, so this never passes for a drawn word.
    m_shownLinks = -1;
    m_chartCaption->setText(QStringLiteral("Successors"));
    return;
  }
  const Chain& chain = c->chain;
  const qint32 total = chain.links(m_shown).size();
  m_shownLinks = total;
  const std::vector<SuccessorShare> shares = successorShares(chain, m_shown, TopSuccessors);
  m_chartCaption->setText(QStringLiteral("Successors of \"%1\" (%2 links)")
                              .arg(shownWordText(chain.wordAt(m_shown).toString()), QLocale().toString(total)));
  if (shares.empty()) return;

  auto* set = new QBarSet(QStringLiteral("Links"));
  QStringList categories;
  // Horizontal bars are laid out from the bottom; the most frequent goes on top.
  for (auto it = shares.rbegin(); it != shares.rend(); ++it) {
    const QString word = it->pos == 0 ? QStringLiteral("(others)") : shownWordText(chain.wordAt(it->pos).toString());
    // With 3 of 8 links the bar is labelled 37.5%, while its length is the count 3. The check
    // avoids dividing by zero for a word without links.
    const double share = total > 0 ? 100.0 * it->count / total : 0.0;
    categories.append(QStringLiteral("%1 %2%").arg(word).arg(share, 0, 'f', 1));
    set->append(it->count);
  }
  auto* series = new QHorizontalBarSeries;
  series->append(set);
  m_chart->addSeries(series);
  // An axis has to be added to the chart before the series can attach to it, and the series itself
  // was added above for the same reason.
  auto* words = new QBarCategoryAxis;
  words->append(categories);
  m_chart->addAxis(words, Qt::AlignLeft);
  series->attachAxis(words);
  auto* counts = new QValueAxis;
  counts->setLabelFormat(QStringLiteral("%d"));
  // Starting at 1 keeps the range from collapsing to 0..0. The summed bar counts here too. A
  // longest bar of 4 gives 5 ticks, at 0, 1, 2, 3 and 4.
  qint32 most = 1;
  for (const SuccessorShare& share : shares) most = std::max(most, share.count);
  counts->setRange(0, most);
  // Whole counts only: with few links a tick per link, else Qt's nicest
  // steps, so no two ticks read the same number.
  if (most <= 10)
    counts->setTickCount(most + 1);
  else
    counts->applyNiceNumbers();
  m_chart->addAxis(counts, Qt::AlignBottom);
  series->attachAxis(counts);
}

// The caption gives the full number found while the list is cut: 700 predecessors give 500 lines
// and then a line saying 200 more.
void ChainWindow::showPredecessors() {
  m_predecessors->clear();
  const Channel* c = m_table.slot(m_slot);
  if (!c || m_shown == 0) {
    m_predCaption->setText(QStringLiteral("Predecessors"));
    return;
  }
  const Chain& chain = c->chain;
  const std::vector<SuccessorShare> found = predecessorsOf(chain, m_shown);
  m_predCaption->setText(QStringLiteral("Predecessors (%1)").arg(QLocale().toString(qint64(found.size()))));
  QStringList lines;
  const std::size_t shown = std::min(found.size(), std::size_t(PredecessorLimit));
  // One more than the words, for the closing line about the rest.
  lines.reserve(qsizetype(shown) + 1);
  for (std::size_t i = 0; i < shown; ++i) {
    lines.append(QStringLiteral("%1 (%2)").arg(shownWordText(chain.wordAt(found[i].pos).toString()),
                                               QLocale().toString(found[i].count)));
  }
  if (found.size() > shown)
    lines.append(QStringLiteral("... and %1 more").arg(QLocale().toString(qint64(found.size() - shown))));
  m_predecessors->addItems(lines);
}

// The flags spare the costly parts: a label whose flag is false keeps its last text. The save time
// is set on each call, and an empty slot turns all six labels into dashes.
void ChainWindow::showTotals(bool counts, bool fileSize) {
  const Channel* c = m_table.slot(m_slot);
  const QLocale locale;
  if (!c) {
    for (QLabel* l : {m_wordsTotal, m_linksTotal, m_pairsTotal, m_fileSize, m_memory, m_saved})
      l->setText(QStringLiteral("-"));
    return;
  }
  if (counts) {
    m_wordsTotal->setText(locale.toString(m_model->knownWords()));
    m_linksTotal->setText(locale.toString(m_model->knownLinks()));
    m_pairsTotal->setText(locale.toString(c->pairs.pairCount()));
    m_memory->setText(locale.formattedDataSize(qint64(c->chain.memoryBytes() + c->pairs.memoryBytes())));
  }
  if (fileSize) m_fileSize->setText(locale.formattedDataSize(chainFileSize(c->name, c->chain)));
  // A save changes this without a word learned.
  m_saved->setText(c->chainSavedAt.isValid() ? locale.toString(c->chainSavedAt, QLocale::ShortFormat)
                                             : QStringLiteral("never"));
}

// Checks the position again, since the chain may have changed after the last tick. It sends the
// word's text, not its position, which could mean another word by the time it is handled.
void ChainWindow::forgetShown() {
  const Channel* c = m_table.slot(m_slot);
  if (!c || m_shown < 1 || m_shown > c->chain.wordCount()) return;
  emit forgetRequested(m_slot, c->chain.wordAt(m_shown).toString());
}
