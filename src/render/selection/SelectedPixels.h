// SelectedPixels: the pixels of a layer a selection covers, lifted out of the layer.
#pragma once

#include "model/layers/ImageLayer.h"
#include "model/selection/DocumentSelection.h"
#include "render/composite/CompositeDisplay.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace velmora {

struct CanvasDocument;

/// Selected pixels in document orientation: `image` covers `rect` (document
/// pixels, inside the canvas) one pixel per document unit.
struct SelectedPixels {
  QImage image;
  QRect rect;
};

/// The part of a `width` × `height` canvas a copy of `selection` covers: the
/// selection's bounds grown by ⌈2 × feather⌉ on every side (the whole canvas
/// without a selection), its edges moved outward to whole pixels with a
/// tolerance of 0.001 and cut to the canvas. None when that leaves less than
/// one pixel either way.
std::optional<QRect> selectionCopyRect(const std::optional<DocumentSelection>& selection, int width,
                                       int height);

/// The pixels of `layer` (its deep image when `deep` and it has one, else its
/// 8-bit image) drawn at the layer's placement over `selectionCopyRect`, each
/// pixel weighted by how much of it is selected; without a selection the
/// whole canvas, unweighted. The format is 8-bit RGBA, 16-bit RGBA or half
/// float RGBA, premultiplied, as the source is. None when the layer has no
/// pixels or the selection selects no pixel of the canvas. Throws
/// ExportError::render when a bitmap cannot be had.
std::optional<SelectedPixels> selectedPixelsImage(const ImageLayer& layer,
                                                  const std::optional<DocumentSelection>& selection,
                                                  int width, int height, bool deep);

/// The same for `layer`'s mask, as 8-bit RGBA: opaque grey of the mask's
/// level (its border level beyond a mask placed on its own, 0 beyond one
/// that follows the layer) where selected, transparent elsewhere. None when
/// the layer has no mask or nothing is selected.
std::optional<SelectedPixels> selectedMaskImage(const ImageLayer& layer,
                                                const std::optional<DocumentSelection>& selection,
                                                int width, int height);

/// The document as the user sees it (`display` supplies what the session
/// shows differently) over `selectionCopyRect` of its selection, as 8-bit
/// RGBA weighted by the selection's coverage. None when nothing is selected.
/// Throws ExportError::render when a bitmap cannot be had or the composite
/// cannot be drawn.
std::optional<SelectedPixels> mergedSelectionImage(const CanvasDocument& document,
                                                   const CompositeDisplay& display);

/// `pixels`, the layer's pixels as placed by `placement`, with the selected
/// share of each pixel taken out: fully selected pixels become transparent.
/// The selection is laid over the layer's pixel grid through the placement
/// (its feather scaled with it). Throws ExportError::render when a bitmap
/// cannot be had.
QImage clearedPixels(const QImage& pixels, const LayerTransform& placement,
                     const DocumentSelection& selection);

/// Tests only: while on, every copy of selected or merged pixels fails as
/// when no bitmap can be had (ExportError::render).
void failSelectedPixelsForTesting(bool fail);

} // namespace velmora
