// The clone stamp's source point and offsets, and the sources clone and blur strokes lay down.
#include "session/paint/PaintController.h"

#include "model/tools/NavigationTool.h"
#include "render/paint/BrushStroke.h"
#include "render/paint/CloneSources.h"
#include "session/core/SessionCore.h"
#include "session/tools/ToolSettingsController.h"

#include <cmath>

namespace velmora {

// A point that is not finite is refused, as each later offset is computed from it. Dropping the
// stored offset makes the next aligned stroke measure from the new point.
void PaintController::setCloneSource(QPointF point) {
  if (!f_ || !std::isfinite(point.x()) || !std::isfinite(point.y()))
    return;
  f_->tools.setCloneSource(point);
  f_->tools.cloneOffset.reset();
}

std::optional<QSizeF> PaintController::cloneOffsetFor(QPointF start) const {
  if (!f_ || !f_->tools.cloneSource())
    return std::nullopt;
  // Aligned strokes share the offset of the first one, so lifting the brush does not restart the
  // copy at the source point.
  if (f_->tools.cloneSettings().aligned && f_->tools.cloneOffset)
    return f_->tools.cloneOffset;
  const QPointF source = *f_->tools.cloneSource();
  // Rounded to whole pixels: a source at (100.4, 50) and a start at (20, 30) give (80, 20).
  return QSizeF(std::round(source.x() - start.x()), std::round(source.y() - start.y()));
}

std::optional<QPointF> PaintController::cloneSamplePoint(QPointF pointer) const {
  if (!f_ || !f_->tools.cloneSource())
    return std::nullopt;
  const std::optional<QSizeF>& offset = f_->tools.cloneOffset;
  // An unaligned offset counts only while its stroke is being drawn. Between strokes the sample
  // point is back at the source itself.
  if (!offset || (!f_->tools.cloneSettings().aligned && !brushStroke))
    return f_->tools.cloneSource();
  return pointer + QPointF(offset->width(), offset->height());
}

bool PaintController::installSource(BrushStroke& stroke, QPointF start) {
  const NavigationTool tool = f_->tools.tool();
  const std::optional<CanvasDocument>& document = f_->core.document();
  if (!document)
    return false;
  if (tool == NavigationTool::cloneStamp) {
    const std::optional<QSizeF> offset = cloneOffsetFor(start);
    if (!offset)
      return false;
    if (f_->tools.cloneSettings().sampleAllLayers) {
      installCompositeCloneSource(stroke, *document, display ? display() : CompositeDisplay(),
                                  *offset);
    } else {
      std::optional<BrushStroke::CloneSource> source = layerCloneSource(stroke, *offset);
      if (!source)
        return false;
      stroke.clone = std::move(source);
      stroke.clonePieces.clear();
    }
    // Stored only once a source is installed, so a refused stroke leaves the previous offset in
    // force.
    f_->tools.cloneOffset = offset;
    return true;
  }
  if (tool == NavigationTool::blur)
    return installBlurSource(stroke, f_->tools.brushSettings().blurRadius, document->width,
                             document->height);
  // Other tools need no source, so their strokes may go ahead.
  return true;
}

} // namespace velmora
