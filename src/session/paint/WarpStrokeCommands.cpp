// The smudge and liquify strokes of the blur tool, reached through the same press, drag and
// release as every other stroke.
#include "session/paint/PaintController.h"

#include "session/transform/WarpStroke.h"

namespace velmora {

void PaintController::beginWarpStroke(QPointF point) {
  // The warp engine starts the stroke here; until then the press paints nothing.
  Q_UNUSED(point);
}

void PaintController::continueWarpStroke(QPointF point) {
  Q_UNUSED(point);
}

void PaintController::commitWarpStroke() {}

} // namespace velmora
