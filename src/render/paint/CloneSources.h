// CloneSources: the pictures the clone stamp and the blur tool lay down through a stroke's
// coverage.
#pragma once

#include "model/document/CanvasDocument.h"
#include "render/composite/CompositeDisplay.h"
#include "render/paint/BrushStroke.h"

#include <QSizeF>

#include <optional>

namespace velmora {

/// The layer's own pixels as the stroke began, moved by `offset` (source −
/// destination, document pixels) turned into raster units. None when the
/// layer has no pixels.
std::optional<BrushStroke::CloneSource> layerCloneSource(const BrushStroke& stroke, QSizeF offset);

/// Installs the composite of every visible layer of `document` (as
/// `display` shows it), moved by `offset`, as the stroke's clone source.
/// Nothing document-sized is made: each tile's piece of the composite is
/// rendered when the tile first needs it.
void installCompositeCloneSource(BrushStroke& stroke, const CanvasDocument& document,
                                 const CompositeDisplay& display, QSizeF offset);

/// The blur tool's source for `stroke`: its layer (or mask) blurred by
/// `blurRadius` document pixels (0.5 … 50), at reduced resolution when the
/// padded layer exceeds four times the canvas's pixels (16 … 200
/// megapixels), rendered tile by tile when first needed; a deep layer blurs
/// at its own depth and its 8-bit pieces are the deep ones rounded. False,
/// installing nothing, when the target has no pixels.
bool installBlurSource(BrushStroke& stroke, double blurRadius, double canvasWidth,
                       double canvasHeight);

/// The geometry of a blur source: the blur in raster pixels, the padded
/// rectangle L, the reduction k and the reduced size.
struct BlurLayout {
  double radius = 0;
  int pad = 0;
  QRect padded;
  double reduction = 1;
  QSize reducedSize;
};
BlurLayout blurLayout(const BrushStroke& stroke, double blurRadius, double canvasWidth,
                      double canvasHeight);

} // namespace velmora
