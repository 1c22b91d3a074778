#include "ui/FindBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace {

QToolButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

FindBar::FindBar(QPlainTextEdit* log, QWidget* parent) : QWidget(parent), m_log(log) {
  setObjectName(QStringLiteral("barFind"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 1, 0, 1);
  row->setSpacing(4);
  auto* label = new QLabel(QStringLiteral("Find:"), this);
  m_text = new QLineEdit(this);
  m_text->setObjectName(QStringLiteral("txtFind"));
  m_text->setAccessibleName(QStringLiteral("Find in the channel log"));
  label->setBuddy(m_text);
  // No access keys: the window's own take the letters.
  m_previous = Button(this, "cmdFindPrevious", QStringLiteral("Previous"), QStringLiteral("Previous match (Shift+F3)"));
  m_next = Button(this, "cmdFindNext", QStringLiteral("Next"), QStringLiteral("Next match (F3)"));
  m_case = new QCheckBox(QStringLiteral("Match case"), this);
  m_case->setObjectName(QStringLiteral("chkFindCase"));
  m_count = new QLabel(this);
  m_count->setObjectName(QStringLiteral("lblFindCount"));
  m_close = Button(this, "cmdFindClose", QStringLiteral("\u00d7"), QStringLiteral("Close (Esc)"));
  m_close->setAccessibleName(QStringLiteral("Close the find bar"));
  row->addWidget(label);
  row->addWidget(m_text, 1);
  row->addWidget(m_previous);
  row->addWidget(m_next);
  row->addWidget(m_case);
  row->addWidget(m_count);
  row->addWidget(m_close);

  m_remark = new QTimer(this);
  m_remark->setSingleShot(true);
  m_remark->setInterval(250);
  connect(m_remark, &QTimer::timeout, this, &FindBar::markAll);
  connect(m_log->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!isHidden() && !m_text->text().isEmpty() && !m_remark->isActive()) m_remark->start();
  });

  // Typing finds as it goes, from where the selection starts.
  connect(m_text, &QLineEdit::textEdited, this, [this] {
    QTextCursor cur = m_log->textCursor();
    cur.setPosition(cur.selectionStart());
    m_log->setTextCursor(cur);
    markAll();
    findNext();
  });
  connect(m_case, &QCheckBox::toggled, this, [this] {
    markAll();
    QTextCursor cur = m_log->textCursor();
    cur.setPosition(cur.selectionStart());
    m_log->setTextCursor(cur);
    findNext();
  });
  connect(m_text, &QLineEdit::returnPressed, this,
          [this] { findNext(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
  connect(m_next, &QToolButton::clicked, this, [this] { findNext(); });
  connect(m_previous, &QToolButton::clicked, this, [this] { findNext(true); });
  connect(m_close, &QToolButton::clicked, this, &FindBar::dismiss);
  auto shortcut = [this](const QKeySequence& keys, auto slot) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, slot);
  };
  shortcut(QKeySequence(Qt::Key_Escape), [this] { dismiss(); });
  shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(true); });
  hide();
}

void FindBar::open() {
  show();
  raise();
  m_text->setFocus(Qt::ShortcutFocusReason);
  m_text->selectAll();
  markAll();
}

void FindBar::dismiss() {
  if (isHidden()) return;
  hide();
  m_remark->stop();
  m_log->setExtraSelections({});
  m_matches = 0;
  emit closed();
}

bool FindBar::findNext(bool backward) {
  const QString text = m_text->text();
  if (text.isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (backward) flags |= QTextDocument::FindBackward;
  if (m_case->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  if (m_log->find(text, flags)) return true;
  // Round to the other end and on from there.
  QTextCursor cur = m_log->textCursor();
  cur.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  m_log->setTextCursor(cur);
  return m_log->find(text, flags);
}

void FindBar::markAll() {
  QList<QTextEdit::ExtraSelection> marks;
  const QString text = m_text->text();
  QTextDocument* doc = m_log->document();
  const QTextDocument::FindFlags flags =
      m_case->isChecked() ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
  QTextCharFormat look;
  look.setBackground(palette().color(QPalette::Highlight).lighter(160));
  int found = 0;
  if (!text.isEmpty()) {
    for (QTextCursor at = doc->find(text, 0, flags); !at.isNull(); at = doc->find(text, at, flags)) {
      ++found;
      if (marks.size() < MarkLimit) marks.append({at, look});
    }
  }
  m_matches = found;
  m_log->setExtraSelections(marks);
  m_count->setText(text.isEmpty() ? QString()
                   : found == 0   ? QStringLiteral("No match")
                   : found == 1   ? QStringLiteral("1 match")
                                  : QStringLiteral("%1 matches").arg(found));
}
