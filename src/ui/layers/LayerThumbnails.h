// LayerThumbnails: the pictures of the layers panel's rows: fitted sizes, thumbnail keys and the
// drawing of a layer's or a mask's thumbnail image with its placement.
#pragma once

#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <cstddef>
#include <cstdint>

namespace velmora {

class DrawingContext;

/// The size of a `width` × `height` picture fitted into a square of side
/// `target`: each side scaled by target ÷ the longer side, rounded (halves
/// away from zero) and at least 1. A side that is not a finite number above 0
/// gives the whole square.
QSize aspectFitSize(double width, double height, int target);

/// What a row thumbnail shows; a picture is drawn again only when its key
/// changes. Images are compared by identity (their never-reused serial), so
/// a key keeps no pixels alive.
struct ThumbnailKey {
  std::uint64_t image = 0;
  LayerTransform transform;
  QSizeF canvas;
  /// The row shows the editable-text symbol, not pixels.
  bool editableText = false;

  friend bool operator==(const ThumbnailKey& a, const ThumbnailKey& b) {
    return a.image == b.image && a.transform == b.transform &&
           a.canvas.width() == b.canvas.width() && a.canvas.height() == b.canvas.height() &&
           a.editableText == b.editableText;
  }
};

std::size_t qHash(const ThumbnailKey& key, std::size_t seed = 0);

/// Draws `image` placed by `transform` (its rotation, flips and sampling)
/// into `context` at `scale` context units per document pixel, at full
/// opacity in normal mode; a reduced copy is used when the image is drawn
/// much smaller than its size.
void drawLayerImage(const PixelImage& image, const LayerTransform& transform,
                    DrawingContext& context, double scale);

/// The picture of a layer thumbnail of `fitted` points: a bitmap of twice
/// that many pixels (premultiplied RGBA8) holding a dark checkerboard of
/// 12-pixel squares and, when `image` is not null, the image drawn with its
/// placement on a canvas of `canvas` pixels. A null image when the bitmap
/// cannot be made.
QImage renderLayerThumbnail(const PixelImage& image, const LayerTransform& transform, QSizeF canvas,
                            QSize fitted);

/// The picture of a mask thumbnail of `fitted` points: twice that many
/// pixels filled with the grey the mask has beyond its rectangle, the mask
/// drawn over it with its placement.
QImage renderMaskThumbnail(const PixelImage& mask, const LayerTransform& placement, QSizeF canvas,
                           QSize fitted);

} // namespace velmora
