// Mirroring layer placements, guides and the selection for the flip commands.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "model/transform/LayerTransform.h"

namespace velmora {

/// `placement` mirrored about the vertical line x = `axis` (horizontal) or the
/// horizontal line y = `axis`: the rectangle moves to its mirror image, the
/// rotation is negated and flipX (or flipY) toggles. Pixels are untouched.
LayerTransform mirroredPlacement(const LayerTransform& placement, bool horizontal, double axis);

/// `layer` mirrored about `axis`, its mask placement following the change as
/// when the layer is transformed (an unlinked mask stays on the canvas).
ImageLayer flippedLayer(const ImageLayer& layer, bool horizontal, double axis);

/// `document` mirrored about the canvas centre: every layer (folders, hidden
/// and adjustment layers too) and every mask's own placement, the selection
/// path and the guides across the flip. The canvas size stays.
CanvasDocument flippedCanvas(const CanvasDocument& document, bool horizontal);

} // namespace velmora
