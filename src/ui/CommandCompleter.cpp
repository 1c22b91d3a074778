#include "ui/CommandCompleter.h"

#include "app/App.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

CommandCompleter::CommandCompleter(App& app, QLineEdit* line, QObject* parent)
    : QObject(parent), m_app(app), m_line(line) {
  m_line->installEventFilter(this);
}

bool CommandCompleter::eventFilter(QObject* watched, QEvent* event) {
  // Seen before the line's own handling, which would move the focus on.
  if (watched == m_line && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->key() == Qt::Key_Tab && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      complete();
      return true;
    }
    if (ke->key() == Qt::Key_Backtab) {
      complete(true);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

QStringList CommandCompleter::matchesFor(const QString& word, bool lineStart, QString* after) const {
  QStringList out;
  const CommandContext ctx = m_app.commandContext();
  const ChannelTable& table = *ctx.table;
  const CaseMapping mapping = table.caseMapping();
  auto byFold = [mapping](const QString& a, const QString& b) { return ircFold(a, mapping) < ircFold(b, mapping); };
  *after = QStringLiteral(" ");
  if (lineStart && word.startsWith(QLatin1Char('/'))) {
    const QString typed = word.mid(1);
    for (const QString& name : Console::commandNames())
      if (name.startsWith(typed, Qt::CaseInsensitive)) out.append(QLatin1Char('/') + name);
    out.sort();
    return out;
  }
  const QString folded = ircFold(word, mapping);
  if (word.startsWith(QLatin1Char('#'))) {
    for (const QString& name : table.joinedChannels())
      if (ircFold(name, mapping).startsWith(folded) && !out.contains(name)) out.append(name);
    std::sort(out.begin(), out.end(), byFold);
    return out;
  }
  if (word.isEmpty()) return out;
  const Channel* here = table.slot(ctx.slot);
  if (!here) return out;
  const QString ownNick = ircFold(ctx.session->nick(), mapping);
  for (const QString& entry : here->people()) {
    const QString nick = Roster::bareNick(entry);
    const QString key = ircFold(nick, mapping);
    if (key.startsWith(folded) && key != ownNick) out.append(nick);
  }
  std::sort(out.begin(), out.end(), byFold);
  if (lineStart) *after = QStringLiteral(", ");
  return out;
}

bool CommandCompleter::complete(bool backward) {
  const QString text = m_line->text();
  const int caret = m_line->cursorPosition();
  const bool cycling = m_index >= 0 && text == m_left && caret == m_leftCaret && !m_matches.isEmpty();
  if (cycling) {
    const int n = int(m_matches.size());
    put((m_index + (backward ? n - 1 : 1)) % n);
    return true;
  }
  m_index = -1;
  int start = caret;
  while (start > 0 && text[start - 1] != QLatin1Char(' ')) --start;
  const QString word = text.mid(start, caret - start);
  m_matches = matchesFor(word, start == 0, &m_after);
  if (m_matches.isEmpty()) return false;
  m_head = text.left(start);
  // What follows the caret stays, but for the blank a match brings itself.
  m_tail = text.mid(caret);
  if (m_tail.startsWith(QLatin1Char(' '))) m_tail.remove(0, 1);
  put(backward ? int(m_matches.size()) - 1 : 0);
  return true;
}

void CommandCompleter::put(int index) {
  m_index = index;
  const QString in = m_matches[index] + m_after;
  m_line->setText(m_head + in + m_tail);
  m_line->setCursorPosition(int(m_head.size() + in.size()));
  m_left = m_line->text();
  m_leftCaret = m_line->cursorPosition();
}
