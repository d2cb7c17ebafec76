// GIFStripThumbnail: a frame's thumbnail turned, mirrored, stretched and cut as the canvas shows
// the frame.
#pragma once

#include "model/gif/GIFFrameGeometry.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QSize>

#include <optional>

namespace velmora {

/// How an animated layer shows its frames on the canvas.
struct GIFFrameShowing {
  /// The pixel size of a frame as the layer holds it: its geometry's, else
  /// the file's.
  QSize framePixels;
  /// The animation's geometry: a file frame is drawn through it onto the
  /// frame's pixels; none draws it as it is.
  std::optional<GIFFrameGeometry> geometry;
  /// Where the frame's pixels lie on the canvas.
  LayerTransform placement;
  /// The canvas size.
  QSize canvas;

  friend bool operator==(const GIFFrameShowing&, const GIFFrameShowing&) = default;
};

/// `thumbnail` of one frame as the canvas shows that frame: a file frame's
/// thumbnail (`fileFrame`) is drawn through the geometry onto the frame's
/// pixels, an edited frame's stands for those pixels as they are; the frame
/// is placed by the placement; and the part of it on the canvas is kept
/// (the whole placed frame when none of it is), its longer side as long as
/// the thumbnail's. `thumbnail` itself when that changes nothing; otherwise
/// a new 8-bit premultiplied RGBA image whose pixels are drawn when first
/// asked for (a null image should drawing fail). Null for a null thumbnail
/// or a showing without a frame size, canvas or valid placement.
PixelImage shownGIFThumbnail(const PixelImage& thumbnail, bool fileFrame,
                             const GIFFrameShowing& showing);

} // namespace velmora
