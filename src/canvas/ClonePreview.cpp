// The clone-source preview the brush outline shows inside its circle, and the tip that cuts it.
#include "canvas/CanvasView.h"

#include "model/document/CanvasDocument.h"
#include "model/transform/LayerTransform.h"
#include "model/transform/TurnAngle.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/LayerDrawing.h"
#include "render/paint/BrushStroke.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <QPainter>

#include <cmath>

namespace velmora {

/// The largest side of a preview, in device pixels.
static constexpr int largestPreviewSide = 1024;

// Answers from the cache when the key equals the last one. Otherwise it draws the document square
// around center into a fresh bitmap and caches that, even when it is null because the diameter was
// not positive and finite or the bitmap could not be allocated.
QImage CanvasView::clonePreview(const CanvasDocument& document, QPointF center, double diameter) {
  const CanvasViewport& viewport = session_.viewport().viewport();
  ClonePreviewKey key;
  key.center = center;
  key.diameter = diameter;
  key.scale = viewport.zoom / viewport.backingScale * viewport.backingScale;
  key.revision = session_.viewport().brushRevision();
  key.undoCount = int(session_.history().past().size());
  key.allLayers = session_.toolSettings().cloneSettings().sampleAllLayers;
  key.layerID = session_.layerSelection().activeLayerID();
  if (clonePreviewCache_ && clonePreviewCache_->first == key)
    return clonePreviewCache_->second;

  QImage preview;
  const double side = std::ceil(diameter * key.scale);
  // The limit is applied as a double before the cast, so a huge side cannot overflow int. Diameter
  // 300 at scale 2 gives 600; diameter 900 at scale 2 gives 1800, cut to 1024.
  const int n =
      std::clamp(std::isfinite(side) ? int(std::min(side, 1e6)) : 1, 1, largestPreviewSide);
  if (diameter > 0 && std::isfinite(diameter)) {
    preview = QImage(n, n, QImage::Format_RGBA8888_Premultiplied);
    if (!preview.isNull()) {
      preview.fill(Qt::transparent);
      DrawingContext context(preview);
      // The document square (centre ± diameter / 2) fills the bitmap.
      context.scale(n / diameter, n / diameter);
      // With diameter 40 and centre (100, 50) this shifts by (-80, -30), so document point (80,
      // 30) lands on the bitmap's corner.
      context.translate(diameter / 2 - center.x(), diameter / 2 - center.y());
      // Without an active layer that holds an image neither branch draws, and the preview stays
      // transparent.
      if (key.allLayers) {
        renderDocumentComposite(document, context, compositeDisplay(session_));
      } else if (const ImageLayer* layer = session_.layerSelection().activeLayer();
                 layer && layer->asset && !layer->asset->image.isNull()) {
        const LayerTransform placement = displayedTransform(session_, *layer);
        const PixelImage& image = layer->asset->image;
        const double deviceScale = context.deviceScale();
        const ReducedImage reduced =
            reducedImage(image, placement.sampling, placement.size.width(), deviceScale);
        const bool axisAligned = normalizedDegrees(placement.rotation) == 0;
        // Device pixels per pixel of the reduced copy: an image 4000 wide at level 2, placed 1000
        // wide at device scale 1, gives 4 * 1000 / 4000 = 1.
        const double scale = std::exp2(reduced.level) * placement.size.width() * deviceScale /
                             std::max(image.width(), 1);
        const InterpolationQuality quality =
            interpolationQuality(placement.sampling, axisAligned, scale);
        // Qt applies the left factor first: reduced pixels become fractions of a 1 by 1 square,
        // which the placement then maps into the document.
        const QTransform pixelToUser =
            QTransform::fromScale(reduced.fx / std::max(reduced.image.width(), 1),
                                  reduced.fy / std::max(reduced.image.height(), 1)) *
            layerPlacementTransform(placement, 1, 1);
        context.drawImage(reduced.image, pixelToUser, samplingFor(quality), 1,
                          BlendKernelMode::normal);
      }
    }
  }
  clonePreviewCache_ = std::pair{key, preview};
  return preview;
}

// Paints one point with BrushStroke on a blank layer, so the tip's edge comes from the stroke code
// itself. A failure gives a null image, which is cached like any other result.
QImage CanvasView::cloneTipMask(double diameter, double hardness) {
  if (cloneTipCache_ && cloneTipCache_->diameter == diameter &&
      cloneTipCache_->hardness == hardness)
    return cloneTipCache_->image;
  QImage mask;
  const double side = std::isfinite(diameter) ? std::ceil(diameter) : 1;
  // Diameter 12.3 gives a side of 13 with the point at (6.5, 6.5).
  const int n = std::max(1, int(std::min(side, 1e6)));
  try {
    ImageLayer scratch = makeBlankLayer(QString(), n, n);
    BrushSettings brush;
    brush.diameter = diameter;
    brush.hardness = hardness;
    brush.red = brush.green = brush.blue = 1;
    brush.opacity = 1;
    brush.smoothing = 0;
    brush.blurRadius = 5;
    BrushStroke stroke(scratch, false, brush, false, false, n, n);
    // The product is taken in 64 bits because n can reach a million, whose square does not fit an
    // int.
    stroke.pixelLimit = std::int64_t(n) * n + 1;
    stroke.addPoint(QPointF(n / 2.0, n / 2.0), 1);
    stroke.finishPath();
    const BrushStroke::CommitResult result = stroke.commit();
    mask = QImage(n, n, QImage::Format_RGBA8888_Premultiplied);
    if (!mask.isNull()) {
      mask.fill(Qt::transparent);
      const QImage& patch = result.asset.image.image();
      QPainter painter(&mask);
      // Source mode copies the patch's alpha as it is; pixels outside the patch's bounds stay
      // transparent.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(result.bounds.topLeft(), patch);
    }
  } catch (const std::exception&) {
    mask = QImage();
  }
  cloneTipCache_ = CloneTip{diameter, hardness, mask};
  return mask;
}

} // namespace velmora
