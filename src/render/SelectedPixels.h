// SelectedPixels: the pixels of a layer a selection covers, lifted out of the layer.
#pragma once

#include "model/layers/ImageLayer.h"
#include "model/selection/DocumentSelection.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace velmora {

/// Selected pixels in document orientation: `image` covers `rect` (document
/// pixels, inside the canvas) one pixel per document unit.
struct SelectedPixels {
  QImage image;
  QRect rect;
};

/// The pixels of `layer` (its deep image when `deep` and it has one, else its
/// 8-bit image) drawn at the layer's placement over the part of a `width` ×
/// `height` canvas the selection touches, each pixel weighted by how much of
/// it is selected. The format is 8-bit RGBA, 16-bit RGBA or half float RGBA,
/// premultiplied, as the source is. None when the layer has no pixels or the
/// selection selects no pixel of the canvas. Throws ExportError::render when
/// a bitmap cannot be had.
std::optional<SelectedPixels> selectedPixelsImage(const ImageLayer& layer,
                                                  const DocumentSelection& selection, int width,
                                                  int height, bool deep);

/// `pixels`, the layer's pixels as placed by `placement`, with the selected
/// share of each pixel taken out: fully selected pixels become transparent.
/// The selection is laid over the layer's pixel grid through the placement
/// (its feather scaled with it). Throws ExportError::render when a bitmap
/// cannot be had.
QImage clearedPixels(const QImage& pixels, const LayerTransform& placement,
                     const DocumentSelection& selection);

} // namespace velmora
