/*
 * Turns a list of titles and callbacks into a menu under a tool button: a click reaches popUp(),
 * which has makeMenu() build it.
 */
#include "ui/layers/FooterMenu.h"

#include <QMenu>

namespace velmora {

FooterMenu::FooterMenu(QList<Item> items, const QIcon& icon, QWidget* parent)
    : QToolButton(parent), items_(std::move(items)) {
  setAutoRaise(true);
  setIcon(icon);
  setIconSize(QSize(24, 16));
  connect(this, &QToolButton::clicked, this, &FooterMenu::popUp);
}

QMenu* FooterMenu::makeMenu(QWidget* parent) const {
  auto* menu = new QMenu(parent);
  for (const Item& item : items_) {
    // A menu reads "&" as the mark of its access key: "Black & White"
    // keeps its ampersand.
    QAction* action = menu->addAction(QString(item.title).replace(u'&', QStringLiteral("&&")));
    // Copies the callback, so a menu given another parent still works after the button is gone.
    connect(action, &QAction::triggered, menu, [run = item.run] { run(); });
  }
  return menu;
}

void FooterMenu::popUp() {
  if (!isEnabled())
    return;
  QMenu* menu = makeMenu(this);
  // popup() returns at once, so the menu has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

} // namespace velmora
