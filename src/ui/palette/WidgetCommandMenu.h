// WidgetCommandMenu: the command palette's view of a menu bar or menu.
#pragma once

#include "ui/palette/CommandMenu.h"

#include <QHash>
#include <QPointer>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QWidget;

namespace velmora {

/// A menu bar or a menu as a CommandMenu. Updating a menu asks it to
/// prepare as when it opens (its `aboutToShow`), which brings titles,
/// check marks, enabled states and run-time entries up to date. An item
/// inside a disabled submenu reads as disabled. Running an item triggers its
/// action. A bar's menu is made once and lives as long as the bar; its
/// submenus' menus live as long as it.
class WidgetCommandMenu : public CommandMenu {
  Q_OBJECT

public:
  /// The menu of `bar`, made on first use and owned by the bar.
  static WidgetCommandMenu& of(QMenuBar& bar);

  ~WidgetCommandMenu() override;

  void update() override;
  int itemCount() const override;
  CommandMenuItem item(int index) const override;
  void performItem(int index) override;

  /// The key and modifier bits of a shortcut as a menu item carries them:
  /// letters lower-case, Backspace as U+0008; empty for no key or one the
  /// shortcut table cannot name.
  static std::pair<QString, int> keyEquivalent(const QKeySequence& shortcut);

private:
  WidgetCommandMenu(QWidget& widget, bool enabled, QObject* parent);
  WidgetCommandMenu* submenuOf(QMenu& menu) const;

  QPointer<QWidget> widget_;
  /// Whether the way into this menu is enabled (a submenu's own item).
  bool reachable_;
  mutable QHash<QMenu*, WidgetCommandMenu*> submenus_;
};

} // namespace velmora
