// EditorMenus: the menu bar built from the menu table, following the active project.
#pragma once

#include "ui/menus/EditorMenuTable.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <vector>

class QMenu;
class QMenuBar;

namespace velmora {

class EditorSession;

/// Builds every menu of `table` into a menu bar once, then keeps each item's
/// title, shortcut, check mark, presence and enabled state in step with the
/// active project: any change signal of its session, history, controller or
/// of the workspace, the recent list or the shortcut overrides brings the
/// items up to date on the next turn of the event loop (at once when a menu
/// opens or an item runs). An item's action runs on the project active at
/// that moment. Main thread only.
class EditorMenus : public QObject {
  Q_OBJECT

public:
  EditorMenus(ProjectWorkspace& workspace, QMenuBar& bar, MenuServices services,
              QObject* parent = nullptr);
  ~EditorMenus() override;

  /// The action of the row at `path` ("File/Save", "View/CMYK/Proof Colors"),
  /// or of the submenu there; null when there is none.
  QAction* action(const QString& path) const;
  QMenu* menu(const QString& path) const;
  /// Every row of the table with its action (dividers left out).
  std::vector<std::pair<QString, QAction*>> actions() const;

  /// Brings every item up to date now.
  void refresh();
  /// Makes the run-time entries of the submenu at `path` (recent projects,
  /// profiles) afresh; each submenu does so whenever it opens.
  void rebuildEntries(const QString& path);

private slots:
  void scheduleRefresh();

private:
  struct Row {
    const MenuCommand* command;
    QAction* action;
  };

  MenuContext context() const;
  QMenu& menuAt(const QString& path);
  void followActiveProject();
  void follow(QObject* source);
  void rebuildEntries(const MenuCommand& head);
  /// Tells the shortcut settings that the item answers its key's row.
  void offerShortcut(const MenuCommand& command);

  ProjectWorkspace& workspace_;
  QMenuBar& bar_;
  MenuServices services_;
  std::vector<MenuCommand> table_;
  std::vector<Row> rows_;
  QHash<QString, QMenu*> menus_;
  QHash<QMenu*, QList<QAction*>> entryActions_;
  std::vector<QMetaObject::Connection> projectConnections_;
  QPointer<EditorSession> followed_;
  bool refreshPending_ = false;
};

} // namespace velmora
