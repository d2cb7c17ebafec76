// The paint strokes and the gradient being placed, and the gradient commands.
#include "session/paint/PaintController.h"

#include "session/core/Assign.h"
#include "session/core/CanvasFeedback.h"
#include "session/paint/GradientEdit.h"

#include <QMetaObject>

namespace velmora {

PaintController::PaintController(CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), feedback_(feedback) {}

void PaintController::setGradientEdit(std::shared_ptr<GradientEdit> value) {
  gradientEdit_ = std::move(value);
  emit gradientEditChanged();
}

void PaintController::setBrushError(std::optional<QString> value) {
  if (assignChanged(brushError_, std::move(value)))
    emit brushErrorChanged();
}

void PaintController::updateGradientPreview() {
  if (!gradientEdit_)
    return;
  feedback_.redrawCanvas();
}

void PaintController::cancelGradient() {
  if (!gradientEdit_)
    return;
  setGradientEdit(nullptr);
  feedback_.redrawCanvas();
}

void PaintController::commitGradientLater() {
  if (gradientEdit_)
    QMetaObject::invokeMethod(this, &PaintController::commitGradient, Qt::QueuedConnection);
}

void PaintController::commitGradient() {
  // Until the gradient tool is built a pending gradient holds no fill, so
  // committing it only ends it.
  if (gradientEdit_)
    setGradientEdit(nullptr);
}

} // namespace velmora
