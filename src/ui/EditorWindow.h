// EditorWindow: the one editor window, with its project tabs, menus and the workspace root.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

class QSettings;

namespace velmora {

class CanvasOnlyMode;
class EditorMenus;
class LanguageChooser;
class ProjectTabStrip;
class ProjectWindowBridge;
class ProjectWorkspace;
class ProjectWorkspaceView;
class WindowDrops;
class WindowProjectPrompts;
class WindowToolbar;

/// The editor window: the project tab strip in its toolbar, the menu bar, and the workspace root
/// as its content. Files, pictures and layer rows dropped on it go into the selected tab
/// (WindowDrops). Its file, modified mark and close button follow the selected project
/// (ProjectWindowBridge). Main thread only; the workspace outlives it.
class EditorWindow : public QMainWindow {
  Q_OBJECT

public:
  static constexpr QSize defaultSize{1180, 780};
  static constexpr QSize minimumContentSize{800, 520};

  /// The width of the project tab strip for the editor's window width:
  /// what the toolbar's other items leave, at least 200 points.
  static double tabStripWidth(double windowWidth);

  explicit EditorWindow(ProjectWorkspace& workspace, QWidget* parent = nullptr);
  ~EditorWindow() override;

  ProjectWorkspace& workspace() const { return workspace_; }
  ProjectWorkspaceView& workspaceView() const { return *root_; }
  ProjectTabStrip& tabStrip() const { return *tabs_; }
  ProjectWindowBridge& bridge() const { return *bridge_; }
  WindowToolbar& toolbar() const { return *toolbar_; }
  WindowDrops& drops() const { return *drops_; }
  EditorMenus& menus() const { return *menus_; }
  CanvasOnlyMode& canvasOnlyMode() const { return *canvasOnly_; }
  LanguageChooser& languageChooser() const { return *language_; }

  /// Starts a check for updates the user asked for ("Check for Updates…");
  /// set by the application, which owns the updater.
  std::function<void()> checkForUpdates;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildMenus();
  void reloadTitle();
  /// Puts the shortcut overrides in front of the shown editor's canvas and
  /// layer table.
  void applyShortcutOverrides();
  /// Sizes the tab strip from the shown editor's window width.
  void followWindowWidth();

  ProjectWorkspace& workspace_;
  ProjectWorkspaceView* root_;
  ProjectTabStrip* tabs_;
  WindowToolbar* toolbar_;
  WindowDrops* drops_;
  std::unique_ptr<WindowProjectPrompts> prompts_;
  ProjectWindowBridge* bridge_;
  std::unique_ptr<QSettings> navigatorSettings_;
  EditorMenus* menus_ = nullptr;
  CanvasOnlyMode* canvasOnly_ = nullptr;
  LanguageChooser* language_ = nullptr;
};

} // namespace velmora
