/*
 * Presents a QMenuBar or QMenu as a CommandMenu by reading the widget's actions afresh on each
 * call, so an index is a position in the action list at that moment. Submenus get a wrapper of
 * their own when item() first meets them, kept in submenus_ and reused. Whether the way into a
 * menu is enabled passes down from wrapper to wrapper through submenuOf().
 */
#include "ui/palette/WidgetCommandMenu.h"

#include "ui/shortcuts/ShortcutChord.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace velmora {

WidgetCommandMenu::WidgetCommandMenu(QWidget& widget, bool reachable, QObject* parent)
    : CommandMenu(parent), widget_(&widget), reachable_(reachable) {}

WidgetCommandMenu::~WidgetCommandMenu() = default;

WidgetCommandMenu& WidgetCommandMenu::of(QMenuBar& bar) {
  // The wrapper is a direct child of the bar, so a later call finds it here and the bar deletes
  // it.
  if (auto* existing = bar.findChild<WidgetCommandMenu*>(QString(), Qt::FindDirectChildrenOnly))
    return *existing;
  return *new WidgetCommandMenu(bar, true, &bar);
}

void WidgetCommandMenu::update() {
  // Null for a menu bar, which has no aboutToShow, and for a widget already deleted; both are left
  // alone.
  if (auto* menu = qobject_cast<QMenu*>(widget_.data()))
    emit menu->aboutToShow();
}

int WidgetCommandMenu::itemCount() const {
  return widget_ ? static_cast<int>(widget_->actions().size()) : 0;
}

WidgetCommandMenu* WidgetCommandMenu::submenuOf(QMenu& menu) const {
  // A reference into the hash: a menu seen for the first time gets a null slot, which is filled
  // below.
  WidgetCommandMenu*& made = submenus_[&menu];
  // Combines with the parent's flag, so one disabled menu makes everything nested below it read as
  // disabled.
  const bool reachable = reachable_ && menu.menuAction()->isEnabled();
  if (!made) {
    made = new WidgetCommandMenu(menu, reachable, const_cast<WidgetCommandMenu*>(this));
    // A submenu removed from the bar takes its palette menu along.
    connect(&menu, &QObject::destroyed, made, &QObject::deleteLater);
  }
  // Renewed on every call, since the menu may have been enabled or disabled after its wrapper was
  // made.
  made->reachable_ = reachable;
  return made;
}

/// The text a menu shows for an action's `text`: "&&" is an ampersand, a
/// single "&" only marks the mnemonic.
static QString shownText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  // "Save && &Close" becomes "Save & Close"; a lone "&" at the end is dropped.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&')
        shown += text[++i];
      continue;
    }
    shown += text[i];
  }
  return shown;
}

CommandMenuItem WidgetCommandMenu::item(int index) const {
  CommandMenuItem item;
  if (!widget_ || index < 0 || index >= widget_->actions().size())
    return item;
  const QAction* action = widget_->actions()[index];
  item.title = shownText(action->text());
  item.isSeparator = action->isSeparator();
  item.isHidden = !action->isVisible();
  item.isEnabled = reachable_ && action->isEnabled();
  item.isOn = action->isCheckable() && action->isChecked();
  // An item that opens a submenu returns here and carries no key.
  if (auto* sub = action->menu<QMenu*>()) {
    item.submenu = submenuOf(*sub);
    return item;
  }
  std::tie(item.keyEquivalent, item.keyModifiers) = keyEquivalent(action->shortcut());
  return item;
}

void WidgetCommandMenu::performItem(int index) {
  if (!widget_ || index < 0 || index >= widget_->actions().size())
    return;
  widget_->actions()[index]->trigger();
}

// Uses only the first key combination of a shortcut. On macOS Qt's ControlModifier means the
// Command key and MetaModifier the Control key, hence the crossed mapping. Ctrl+Shift+S gives "s"
// with the command and shift bits.
std::pair<QString, int> WidgetCommandMenu::keyEquivalent(const QKeySequence& shortcut) {
  if (shortcut.isEmpty())
    return {};
  const QKeyCombination combination = shortcut[0];
  const Qt::KeyboardModifiers held = combination.keyboardModifiers();
  int bits = 0;
  if (held & Qt::ControlModifier)
    bits |= ShortcutChord::command;
  if (held & Qt::AltModifier)
    bits |= ShortcutChord::option;
  if (held & Qt::MetaModifier)
    bits |= ShortcutChord::control;
  if (held & Qt::ShiftModifier)
    bits |= ShortcutChord::shift;
  const int key = combination.key();
  QChar character;
  switch (key) {
  case Qt::Key_Backspace:
    character = QChar(0x08);
    break;
  case Qt::Key_Delete:
    character = QChar(ShortcutChord::deleteKey);
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    character = QChar(ShortcutChord::returnKey);
    break;
  case Qt::Key_Escape:
    character = QChar(ShortcutChord::escapeKey);
    break;
  case Qt::Key_Tab:
    character = QChar(ShortcutChord::tabKey);
    break;
  case Qt::Key_Left:
    character = QChar(ShortcutChord::leftArrow);
    break;
  case Qt::Key_Right:
    character = QChar(ShortcutChord::rightArrow);
    break;
  case Qt::Key_Up:
    character = QChar(ShortcutChord::upArrow);
    break;
  case Qt::Key_Down:
    character = QChar(ShortcutChord::downArrow);
    break;
  default:
    // Keys outside this range have no single character here; F1, for one, lies above 0xFFFF in
    // Qt's key codes.
    if (key < 0x20 || key > 0xFFFF)
      return {};
    character = QChar(static_cast<char16_t>(key)).toLower();
  }
  return {QString(character), bits};
}

} // namespace velmora
