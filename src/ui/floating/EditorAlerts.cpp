/*
 * Keeps one warning box each for paint and crop errors in step with the session. Both error
 * signals lead to refresh, which opens, updates or closes the box, and finishing a box clears its
 * error in the session.
 */
#include "ui/floating/EditorAlerts.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"

#include <QMessageBox>
#include <QWidget>

namespace velmora {

EditorAlerts::EditorAlerts(EditorSession& session, QWidget& editor)
    : QObject(&editor), session_(&session), editor_(editor) {
  connect(&session.paint(), &PaintController::brushErrorChanged, this, [this] {
    refresh(brush_, VELMORA_TR_NOOP("Couldn’t paint"), session_->paint().brushError(),
            [session = session_] {
              if (session)
                session->paint().setBrushError(std::nullopt);
            });
  });
  connect(&session.transform(), &TransformController::cropErrorChanged, this, [this] {
    refresh(crop_, VELMORA_TR_NOOP("Couldn’t crop"), session_->transform().cropError(),
            [session = session_] {
              if (session)
                session->transform().setCropError(std::nullopt);
            });
  });
}

// The boxes belong to the editor's window, so they would otherwise outlive this object.
EditorAlerts::~EditorAlerts() {
  delete brush_.data();
  delete crop_.data();
}

QMessageBox* EditorAlerts::brushAlert() const {
  return brush_.data();
}

QMessageBox* EditorAlerts::cropAlert() const {
  return crop_.data();
}

void EditorAlerts::refresh(QPointer<QMessageBox>& box, const char* title,
                           const std::optional<QString>& message,
                           const std::function<void()>& clear) {
  if (!message) {
    if (box)
      box->close();
    return;
  }
  // A newer error replaces the text of the open box instead of stacking another.
  if (box) {
    box->setText(*message);
    return;
  }
  box = new QMessageBox(QMessageBox::Warning, localized(title), *message, QMessageBox::Ok,
                        editor_.window());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // Points at brush_ or crop_, members that live as long as the connection's context.
  QPointer<QMessageBox>* slot = &box;
  connect(box, &QMessageBox::finished, this, [slot, clear] {
    // Emptied first, so a refresh caused by clear finds no box to close again.
    slot->clear();
    clear();
  });
  box->open();
}

} // namespace velmora
