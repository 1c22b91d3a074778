/*
 * Builds the about box in code and centres it on its first showing. The constructor sets the
 * colours, makes the labels and the OK button and lays them out; showEvent then does the placing.
 * The dialog deletes itself when closed, so it has to be created with new, and a plain pointer to
 * it is no use after that.
 */
#include "ui/AboutWindow.h"

#include "ui/Logo.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QLabel* Credit(const char* name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Zibbet"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // A fixed border with a close box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);

  auto* imgLogo = new QLabel(this);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setPixmap(LogoPixmap(64, devicePixelRatioF()));
  imgLogo->setFixedSize(64, 64);

  QLabel* name = Credit("lblName", QStringLiteral("Zibbet's Chain"), this);
  QFont big = name->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  name->setFont(big);
  // ZIBBET_VERSION has to expand to a quoted string, as QStringLiteral takes nothing but a
  // literal.
  QLabel* version = Credit("lblVersion", QStringLiteral("Version %1").arg(QStringLiteral(ZIBBET_VERSION)), this);
  QLabel* what = Credit("lblWhat", QStringLiteral("An IRC client that chats along with word chains."), this);
  QLabel* who = Credit("lblAuthors", QStringLiteral("Written by the Zibbet authors."), this);

  auto* cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &AboutWindow::close);

  auto* credits = new QVBoxLayout;
  credits->addWidget(name);
  credits->addWidget(version);
  credits->addSpacing(6);
  credits->addWidget(what);
  credits->addWidget(who);
  auto* top = new QHBoxLayout;
  top->addWidget(imgLogo, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(credits);
  auto* okRow = new QHBoxLayout;
  okRow->addStretch();
  okRow->addWidget(cmdOK);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 12);
  outer->addLayout(top);
  outer->addSpacing(8);
  outer->addLayout(okRow);
  // Ties the dialog's size to the layout's size hint, so longer text widens it and the user cannot
  // resize it.
  outer->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutWindow::showEvent(QShowEvent* event) {
  // Placed once its layout has its final size, just before it appears.
  if (!m_placed) {
    m_placed = true;
    QScreen* scr = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (scr) {
      const QRect area = scr->geometry();
      // The screen's own origin is added because a second screen need not start at 0: with left
      // 1920, width 1920 and a dialog 400 wide, x is 1920 + 760 = 2680.
      move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
  }
  QDialog::showEvent(event);
}
