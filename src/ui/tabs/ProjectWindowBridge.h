// ProjectWindowBridge: ties the editor window to the selected tab's project and the workspace.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velmora {

class ProjectController;
class ProjectWorkspace;

/// The window shows the selected tab's project package as its file and the
/// project's unsaved changes as its modified mark, following tab switches,
/// saves and edits at once. Its close button runs the workspace's flow that
/// closes everything (ProjectWorkspace::closeWindow): every unsaved project
/// is asked about, the selected one first; a refusal keeps the window and
/// every tab; otherwise one fresh "Untitled" tab is left and the window
/// closes. While the workspace is already managing its tabs the close is
/// refused, unless an import asks something: the imports then end first.
/// Without a workspace the selected controller's own close flow decides.
/// Main thread only; owned by the window.
class ProjectWindowBridge : public QObject {
  Q_OBJECT

public:
  ProjectWindowBridge(ProjectWorkspace& workspace, QWidget& window);

  /// Shows `controller`'s project on the window.
  void syncWindow(ProjectController& controller);
  /// The close button: true when the window may close now; otherwise the
  /// flow goes on and closes the window itself once everything was asked.
  bool windowShouldClose();

  /// Called when a close the user asked for does not go through: refused
  /// while the workspace is busy, or cancelled at one of the questions.
  std::function<void()> closeCancelled;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Follows the workspace's selected tab.
  void followSelection();

  QPointer<ProjectWorkspace> workspace_;
  QWidget& window_;
  QPointer<ProjectController> controller_;
  QList<QMetaObject::Connection> connections_;
  /// Every project was asked about and may be dropped: the close goes on.
  bool closeConfirmed_ = false;
};

} // namespace velmora
