/*
 * Keeps a label and the window's title in step with the current channel of the current network.
 * Each network's channel table is watched, but only signals from the current network's table lead
 * to follow(), which composes the full text, elides it into the label and then sets the title. A
 * new caption rewrites the title alone, and a resize only elides again.
 */
#include "ui/TopicLine.h"

#include "app/App.h"

#include <QFontMetrics>

namespace {

// Outside text drawn on one line: no formatting codes, and no control
// character that could break or hide it.
QString OneLine(const QString& text) {
  QString out = withoutFormatting(text);
  // Replaced one for one, so a line break or tab shows as U+FFFD and the length stays.
  for (QChar& c : out)
    if (c.category() == QChar::Other_Control) c = QChar(0xFFFD);
  return out;
}

}  // namespace

TopicLine::TopicLine(App& app, QWidget* window, QWidget* parent)
    : QLabel(parent), m_app(app), m_window(window), m_caption(window->windowTitle()) {
  setObjectName(QStringLiteral("lblTopic"));
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setAccessibleName(QStringLiteral("Channel topic"));
  // Networks already open are watched here, those opened later through networkOpened.
  for (NetworkParts* parts : m_app.allNetworks()) watch(parts->network.channels());
  connect(&m_app, &App::networkOpened, this, [this](NetworkParts& parts) { watch(parts.network.channels()); });
  connect(&m_app, &App::currentNetworkChanged, this, &TopicLine::follow);
  connect(&m_app, &App::captionChanged, this, [this](const QString& caption) {
    m_caption = caption;
    showTitle();
  });
  follow();
}

const ChannelTable& TopicLine::table() const { return m_app.currentNetwork().network.channels(); }

void TopicLine::watch(const ChannelTable& t) {
  // What another network's table says shows once that network is current.
  const auto shown = [this, &t] { return &t == &table(); };
  auto ifShown = [this, shown] {
    if (shown()) follow();
  };
  connect(&t, &ChannelTable::shown, this, ifShown);
  connect(&t, &ChannelTable::entriesCleared, this, ifShown);
  // A topic or mode change in a slot that is not on show must not redraw the line.
  auto ifCurrent = [this, &t, shown](int slot) {
    if (shown() && slot == t.currentSlot()) follow();
  };
  connect(&t, &ChannelTable::topicChanged, this, ifCurrent);
  connect(&t, &ChannelTable::channelInfoChanged, this, ifCurrent);
  // Our PART or a KICK leaves the slot without its name.
  connect(&t, &ChannelTable::peopleCleared, this, ifShown);
}

void TopicLine::follow() {
  const ChannelTable& table = this->table();
  const Channel* c = table.current();
  if (!c) {
    m_text.clear();
  } else if (c->name.isEmpty()) {
    m_text = table.entryOf(table.currentSlot()) + QStringLiteral(" (not joined)");
  } else {
    // For #cats with modes +nt and the topic Hi, the line reads "#cats (+nt): Hi".
    m_text = c->name;
    const QString modes = table.modeText(table.currentSlot());
    if (!modes.isEmpty()) m_text += QStringLiteral(" (") + OneLine(modes) + QLatin1Char(')');
    if (c->fromFile) m_text += QStringLiteral(" (chain file)");
    if (!c->topic.isEmpty()) m_text += QStringLiteral(": ") + OneLine(c->topic);
  }
  setToolTip(m_text);
  drawElided();
  showTitle();
}

void TopicLine::showTitle() {
  const Channel* c = table().current();
  const bool here = c && c->joined && !c->name.isEmpty() && m_caption != App::plainCaption();
  m_window->setWindowTitle(here ? OneLine(c->name) + QStringLiteral(" - ") + m_caption : m_caption);
}

// Only the label's text is cut; m_text stays whole, so a wider label can show more again.
void TopicLine::drawElided() { setText(fontMetrics().elidedText(m_text, Qt::ElideRight, qMax(0, width()))); }

void TopicLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  drawElided();
}
