// EditorMenuTable: the one declaration of the editor's menu bar.
#pragma once

#include "ui/menus/MenuCommand.h"
#include "ui/shell/AppLanguage.h"

#include <functional>
#include <vector>

class QSettings;

namespace velmora {

class RecentProjects;
class ShortcutSettings;

/// The standard editing commands the Edit menu hands to the text being edited.
enum class TextCommand { cut, copy, paste, deleteWordBackward, deleteToLineStart };

/// What the table's actions reach beyond the active project.
struct MenuServices {
  RecentProjects* recent = nullptr;
  ShortcutSettings* shortcuts = nullptr;
  /// Holds "navigator.visible".
  QSettings* settings = nullptr;
  /// Quits the program (closing the window asks about every project).
  std::function<void()> quit;
  /// Minimises the editor window ("Hide Velmora").
  std::function<void()> minimize;
  /// Asks for picture files to open into the workspace; empty: none chosen.
  std::function<QList<QUrl>()> chooseFiles;
  /// Asks for an ICC profile file; empty: none chosen.
  std::function<QString()> chooseProfileFile;
  /// Whether a text field or text editor has the keyboard focus.
  std::function<bool()> editsText;
  /// Starts a check for updates that the user asked for.
  std::function<void()> checkForUpdates;
  /// Stores the interface language and offers to relaunch into it.
  std::function<void(AppLanguage)> chooseLanguage;
  /// Holds the interface language ("AppleLanguages"); the menu shows its
  /// check mark from here.
  QSettings* languageSettings = nullptr;
  /// Shows the command palette for the active project, or hides it.
  std::function<void(const MenuContext&)> toggleCommandPalette;
  /// Hands a standard editing command to the text being edited.
  std::function<void(TextCommand)> editText;
  /// Hands the standard undo (true) or redo (false) to the text being edited.
  std::function<void(bool undo)> sendToText;
  /// Selects all of the text being edited; false when no text has the keyboard.
  std::function<bool()> selectAllInText;
};

/// Every menu, item, divider and submenu of the menu bar, in order: the menu
/// paths "Velmora" (the application menu), "File", "Edit", "View", "Select", "Image" and "Layer"
/// and their submenus.
std::vector<MenuCommand> editorMenuTable(const MenuServices& services);

/// Undo and Redo hand their keys to the text being edited rather than step
/// the history: text is typed on the canvas, a Levels edit, a project
/// operation, the New Canvas dialog or the importer is up, a layer is being
/// renamed, or a transform opened by its command is open.
bool historyMenuRoutesToText(const EditorSession& session);

/// A floating panel edits the document (a filter, Hue/Saturation, an
/// adjustment layer's settings or the layer effects): Undo and Redo stay
/// disabled so the edit never commits onto a document it was not made for.
bool floatingPanelEditIsOpen(const EditorSession& session);

} // namespace velmora
