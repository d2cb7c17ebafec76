/*
 * Fills and clears the active layer's pixels or mask by painting a throwaway raster and handing it
 * to PaintController::commitStroke. The public calls sort out the target first: live text goes to
 * the text controller, a mask turns colours into grey, and the rest meets in commitRaster. The
 * caller's `done` is moved down that chain, so a branch that ends early calls it itself before
 * returning.
 */
#include "session/paint/PixelFillController.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/EditableText.h"
#include "model/tools/BrushSettings.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/paint/BrushStroke.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"

#include <QPointer>

namespace velmora {

PixelFillController::PixelFillController(const Features& features, QObject* parent)
    : QObject(parent), f_(features) {}

bool PixelFillController::canFill() const {
  return f_.paint.canPaint() && f_.layers.activeLayer();
}

void PixelFillController::fillWithPaletteColor(bool background, Done done) {
  if (!canFill()) {
    if (done)
      done();
    return;
  }
  const PaletteColor color = f_.tools.paletteColor(background);
  const bool mask = f_.layers.isMaskSelected();
  const ImageLayer& layer = *f_.layers.activeLayer();
  const std::optional<CanvasDocument>& document = f_.core.document();
  // Live text takes the colour as text, so that it stays editable.
  if (const QUuid id = layer.id; !mask && document && !document->selection && editableText(layer) &&
                                 f_.texts.fillText(id, color)) {
    if (done)
      done();
    return;
  }
  const QColor fill =
      mask ? QColor::fromRgbF(float(color.red), float(color.red), float(color.red))
           : QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
  fillTarget(layer, mask ? localized("Fill Mask") : localized("Fill"), fill, std::move(done));
}

void PixelFillController::fillTarget(const ImageLayer& layer, const QString& undoName,
                                     const QColor& color, Done done) {
  commitRaster(layer, undoName, false, color, std::move(done));
}

void PixelFillController::eraseSelectedPixels(const ImageLayer& layer, const QString& undoName,
                                              Done done) {
  commitRaster(layer, undoName, true, std::nullopt, std::move(done));
}

void PixelFillController::commitRaster(const ImageLayer& layer, const QString& undoName,
                                       bool withinSource, const std::optional<QColor>& color,
                                       Done done) {
  // Holds `done` by reference, so it may be called only until `done` is moved into the commit's
  // callback below.
  const auto finish = [&done] {
    if (done)
      done();
  };
  f_.opens.endOpacityEdit();
  std::shared_ptr<BrushStroke> raster;
  try {
    raster = f_.paint.makeBrushStroke(layer, BrushSettings{}, true);
    // No colour means clearing. Erasing passes `withinSource` as true and fillTarget passes false,
    // so a fill is not held to the layer's own pixels.
    if (color)
      raster->fillColor(withinSource, *color);
    else
      raster->clearPixels(withinSource);
  } catch (const UserError& error) {
    f_.feedback.reportError(error.message());
    return finish();
  }
  // A raster without tiles painted nothing, so the call ends here and no undo step appears.
  if (raster->tiles.empty())
    return finish();
  // The result arrives later, when this controller may already be destroyed. The guarded pointer
  // then skips the feedback, while `done` still runs.
  QPointer<PixelFillController> self(this);
  f_.paint.commitStroke(*raster, undoName, {},
                        [self, done = std::move(done)](std::optional<QString> error) {
                          if (self) {
                            if (error)
                              self->f_.feedback.reportError(*error);
                            else
                              self->f_.feedback.redrawCanvas();
                          }
                          if (done)
                            done();
                        });
}

bool PixelFillController::canClearSelectedPixels() const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  return document && document->selection && f_.paint.canPaint();
}

void PixelFillController::clearSelectedPixels(Done done) {
  const ImageLayer* layer = f_.layers.activeLayer();
  if (!canClearSelectedPixels() || !layer) {
    if (done)
      done();
    return;
  }
  // Tested before the check for pixels, because a layer without pixels can still have a mask to
  // fill. `true` picks the background colour.
  if (f_.layers.isMaskSelected())
    return fillWithPaletteColor(true, std::move(done));
  if (!layer->asset) {
    if (done)
      done();
    return;
  }
  eraseSelectedPixels(*layer, localized("Clear"), std::move(done));
}

} // namespace velmora
