// EditorWindow: the one editor window, with its project tabs, menus and the workspace root.
#pragma once

#include <QMainWindow>

class QTabBar;

namespace velmora {

class ProjectWorkspace;
class ProjectWorkspaceView;

/// The editor window: the project tab strip in its toolbar, the File and View
/// menus, and the workspace root as its content. Files dropped on it are
/// opened into the workspace. Main thread only; the workspace outlives it.
class EditorWindow : public QMainWindow {
  Q_OBJECT

public:
  static constexpr QSize defaultSize{1180, 780};
  static constexpr QSize minimumContentSize{800, 520};

  explicit EditorWindow(ProjectWorkspace& workspace, QWidget* parent = nullptr);

  ProjectWorkspace& workspace() const { return workspace_; }
  ProjectWorkspaceView& workspaceView() const { return *root_; }
  QTabBar& tabStrip() const { return *tabs_; }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void buildMenus();
  void reloadTabs();

  ProjectWorkspace& workspace_;
  ProjectWorkspaceView* root_;
  QTabBar* tabs_;
  bool reloadingTabs_ = false;
};

} // namespace velmora
