/*
 * Mirrors one project at a time onto a window's file path and modified mark, and answers the
 * window's close events. Workspace signals lead to the selected controller, whose own signals then
 * refresh the window until another controller takes its place. A close event starts a flow that
 * may answer during the call or later; in the later case the window is closed again from code.
 */
#include "ui/tabs/ProjectWindowBridge.h"

#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QCloseEvent>
#include <QWidget>

#include <memory>

namespace velmora {

ProjectWindowBridge::ProjectWindowBridge(ProjectWorkspace& workspace, QWidget& window)
    : QObject(&window), workspace_(&workspace), window_(window) {
  window_.installEventFilter(this);
  connect(&workspace, &ProjectWorkspace::selectedIDChanged, this,
          &ProjectWindowBridge::followSelection);
  connect(&workspace, &ProjectWorkspace::tabsChanged, this, &ProjectWindowBridge::followSelection);
  followSelection();
}

void ProjectWindowBridge::followSelection() {
  if (workspace_)
    syncWindow(workspace_->selectedTab().controller());
}

void ProjectWindowBridge::syncWindow(ProjectController& controller) {
  // Signals are rewired only when the controller changes. Dropping the old connections first keeps
  // a project that is no longer selected from refreshing the window.
  if (controller_ != &controller) {
    for (const QMetaObject::Connection& connection : connections_)
      disconnect(connection);
    controller_ = &controller;
    EditorSession& session = controller.session();
    const auto sync = [this] {
      if (controller_)
        syncWindow(*controller_);
    };
    connections_ = {
        connect(&session, &EditorSession::projectURLChanged, this, sync),
        connect(&session.history(), &DocumentHistory::revisionChanged, this, sync),
        connect(&session.history(), &DocumentHistory::savedRevisionChanged, this, sync),
    };
  }
  const EditorSession& session = controller.session();
  const std::optional<QUrl>& url = session.projectURL();
  // With no URL, or one that is not a local file, the path is set empty, which clears the one
  // shown before.
  window_.setWindowFilePath(url && url->isLocalFile() ? url->toLocalFile() : QString());
  window_.setWindowModified(session.history().hasUnsavedChanges());
}

bool ProjectWindowBridge::windowShouldClose() {
  if (closeConfirmed_)
    return true;
  // The questions are modal; only a save that is still writing makes the
  // answer come after this call, and the window then closes itself.
  auto inside = std::make_shared<bool>(true);
  auto closesNow = std::make_shared<bool>(false);
  QPointer<QWidget> window(&window_);
  QPointer<ProjectWindowBridge> self(this);
  // This may run after the call has returned, hence the shared flags and guarded pointers. While
  // `inside` is true it only records the answer, and the close event being handled carries it out.
  const auto close = [self, window, inside, closesNow] {
    if (*inside) {
      *closesNow = true;
      return;
    }
    if (!self || !window)
      return;
    // close() sends a new close event through eventFilter; with the flag set, windowShouldClose
    // answers true at once instead of asking again. The reset makes any later close ask afresh.
    self->closeConfirmed_ = true;
    window->close();
    self->closeConfirmed_ = false;
  };
  if (workspace_) {
    // A question of an import on screen is answered as cancelled, ending
    // the imports, and the close goes on; other work of the workspace
    // refuses it.
    if (workspace_->isManaging() && !workspace_->waitsForAnswer()) {
      if (closeCancelled)
        closeCancelled();
      return false;
    }
    workspace_->closeWindow(close, [self](bool closes) {
      if (!closes && self && self->closeCancelled)
        self->closeCancelled();
    });
  } else if (controller_) {
    controller_->closeProject(close);
  } else {
    return true;
  }
  *inside = false;
  return *closesNow;
}

bool ProjectWindowBridge::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::Close)
    return false;
  // Returning false lets the accepted event go on to the window; returning true stops the ignored
  // one here.
  if (windowShouldClose()) {
    event->accept();
    return false;
  }
  event->ignore();
  return true;
}

} // namespace velmora
