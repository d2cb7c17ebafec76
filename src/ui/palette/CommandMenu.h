// CommandMenu: a menu as the command palette reads it, with no widget behind the interface.
#pragma once

#include <QObject>
#include <QString>

namespace velmora {

class CommandMenu;

/// One item of a menu as it stands after the menu's last `update`.
struct CommandMenuItem {
  QString title;
  bool isSeparator = false;
  bool isHidden = false;
  bool isEnabled = true;
  /// The item shows its check mark.
  bool isOn = false;
  /// The item's key as it carries it (one character; empty: no shortcut).
  /// An upper-case letter means Shift; U+0008 stands for the Delete key.
  QString keyEquivalent;
  /// ShortcutChord modifier bits: 1 Ctrl, 2 Alt, 4 Meta, 8 Shift.
  int keyModifiers = 0;
  /// The submenu the item opens; null for a command item. Owned by the menu.
  CommandMenu* submenu = nullptr;
};

/// A menu of items, each a command, a separator or a submenu. The command
/// palette walks it to collect its entries and later runs an item by its
/// position. A menu is a QObject so that an entry can hold it weakly. Main
/// thread only.
class CommandMenu : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;
  ~CommandMenu() override;

  /// Brings the items up to date, as when the menu is about to open:
  /// run-time entries are made afresh and enabled states revalidated.
  virtual void update() = 0;
  virtual int itemCount() const = 0;
  virtual CommandMenuItem item(int index) const = 0;
  /// Runs the command item at `index` as if the user had chosen it.
  virtual void performItem(int index) = 0;
};

} // namespace velmora
