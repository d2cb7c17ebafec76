// The session's side of the gradient tool.
#include "session/EditorSession.h"

#include <QMetaObject>

namespace velmora {

void EditorSession::updateGradientPreview() {
  if (!gradientEdit_)
    return;
  setBrushRevision(brushRevision_ + 1);
}

void EditorSession::cancelGradient() {
  if (!gradientEdit_)
    return;
  setGradientEdit(nullptr);
  setBrushRevision(brushRevision_ + 1);
}

void EditorSession::commitGradientLater() {
  if (gradientEdit_)
    QMetaObject::invokeMethod(this, &EditorSession::commitGradient, Qt::QueuedConnection);
}

void EditorSession::commitGradient() {
  // Until the gradient tool is built a pending gradient holds no fill, so
  // committing it only ends it.
  if (gradientEdit_)
    setGradientEdit(nullptr);
}

} // namespace velmora
