// MenuCommand: one row of the menu bar's declaration table.
#pragma once

#include "ui/shortcuts/ShortcutChord.h"

#include <QAction>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class EditorSession;
class ProjectController;
class ProjectTab;
class ProjectWorkspace;

/// The project a menu item acts on, looked up afresh whenever an item is
/// evaluated or run: the selected tab, else the first.
struct MenuContext {
  ProjectWorkspace& workspace;
  ProjectTab& tab;
  EditorSession& session;
  ProjectController& controller;
};

/// One entry of a menu submenu built at run time (recent projects, profiles).
struct DynamicMenuItem {
  QString title;
  std::optional<bool> checked;
  std::function<void()> run;
};

/// One row of the menu table. A row is an item, a divider (no title) or a
/// submenu head (`submenu` set): `menu` is the path of the menu it sits in,
/// "File" or "View/CMYK". Every predicate is evaluated on the active project.
struct MenuCommand {
  enum class Kind { item, divider, submenu };

  Kind kind = Kind::item;
  QString menu;
  /// The English title, looked up in the string table.
  const char* title = nullptr;
  /// A title that follows the project's state (already localized).
  std::function<QString(const MenuContext&)> dynamicTitle;
  /// The default chord, bound through the shortcut settings so the user's
  /// override replaces it.
  std::optional<ShortcutChord> shortcut;
  /// Looked up by this title instead ("CMYK Proof Colors"): the item has a
  /// shortcut only once the user gave it one.
  const char* shortcutTitle = nullptr;
  /// The default chord of a row of the canvas keys the item answers (Toggle
  /// Fullscreen's F), bound through the shortcut settings.
  std::optional<ShortcutChord> canvasShortcut;
  /// A shortcut no setting changes (Quit's Ctrl+Q).
  QKeySequence fixedShortcut;
  /// Empty: always enabled.
  std::function<bool(const MenuContext&)> enabled;
  /// Empty: no check mark.
  std::function<bool(const MenuContext&)> checked;
  /// Empty: always shown.
  std::function<bool(const MenuContext&)> visible;
  std::function<void(const MenuContext&)> run;
  /// For a submenu whose entries are made at run time.
  std::function<std::vector<DynamicMenuItem>(const MenuContext&)> entries;
  QAction::MenuRole role = QAction::NoRole;

  /// The row's path: its menu and title ("File/Save"), by which tests and
  /// the command palette find it.
  QString path() const;
};

} // namespace velmora
