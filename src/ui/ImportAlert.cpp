/*
 * Keeps one message box in step with the import error of the selected tab's session. Workspace
 * signals lead to follow, which moves the error connection to the session now selected; that
 * connection and follow itself lead to refresh, which opens, updates or closes the box.
 */
#include "ui/ImportAlert.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QMessageBox>
#include <QWidget>

namespace velmora {

ImportAlert::ImportAlert(ProjectWorkspace& workspace, QWidget& window)
    : QObject(&window), workspace_(workspace), window_(window) {
  connect(&workspace_, &ProjectWorkspace::selectedIDChanged, this, &ImportAlert::follow);
  connect(&workspace_, &ProjectWorkspace::tabsChanged, this, &ImportAlert::follow);
  follow();
}

QMessageBox* ImportAlert::box() const {
  return box_.data();
}

// Refreshes even when the session is unchanged. followed_ becomes null when its session is
// destroyed, so a later session is always connected anew.
void ImportAlert::follow() {
  EditorSession& selected = workspace_.selectedTab().session();
  if (followed_ != &selected) {
    disconnect(connection_);
    followed_ = &selected;
    connection_ = connect(&selected.imports(), &ImportController::importErrorChanged, this,
                          &ImportAlert::refresh);
  }
  refresh();
}

void ImportAlert::refresh() {
  const std::optional<QString> error =
      followed_ ? followed_->imports().importError() : std::nullopt;
  if (!error) {
    if (box_)
      box_->close();
    return;
  }
  // An open box takes the new text instead of a second box stacking on top.
  if (box_) {
    box_->setText(*error);
    return;
  }
  box_ = new QMessageBox(QMessageBox::Warning, localized("Import couldn’t finish"), *error,
                         QMessageBox::Ok, &window_);
  box_->setAttribute(Qt::WA_DeleteOnClose);
  box_->setWindowModality(Qt::WindowModal);
  QPointer<EditorSession> session = followed_;
  // box_ is cleared first, so a refresh set off by the error change finds no box to close. The
  // session may be gone by then, hence the weak pointer.
  connect(box_, &QMessageBox::finished, this, [this, session] {
    box_.clear();
    if (session)
      session->imports().setImportError(std::nullopt);
  });
  box_->open();
}

} // namespace velmora
