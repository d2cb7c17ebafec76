// SmartSelectionSample: the picture the magic wand samples, as the canvas shows it.
#pragma once

#include "model/document/CanvasDocument.h"
#include "render/composite/CompositeDisplay.h"

#include <QImage>
#include <QUuid>

#include <optional>

namespace velmora {

/// A transparent 8-bit RGBA premultiplied bitmap of the document's size
/// (pixel (x, y) is canvas pixel (x, y)) holding, with `allLayers`, the
/// document composited as the canvas shows it with `display`; otherwise the
/// pixels of layer `activeLayerID` alone, drawn at its displayed placement
/// with its sampling, at full opacity in the normal mode, its own opacity,
/// blend mode, mask and visibility left out (a folder, a layer without
/// pixels or no active layer leave it transparent). Null when the bitmap or
/// the composite cannot be made. Any thread.
QImage smartSelectionSample(const CanvasDocument& document, const CompositeDisplay& display,
                            const std::optional<QUuid>& activeLayerID, bool allLayers);

} // namespace velmora
