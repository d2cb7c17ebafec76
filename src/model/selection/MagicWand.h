// MagicWand: the wand's outline of the pixels whose colour matches the colour under a click.
#pragma once

#include <QImage>
#include <QPainterPath>

#include <optional>

namespace velmora {

/// The work of one wand click on a sample picture, on any thread.
struct MagicWand {
  /// The outline, in the image's pixels, of the pixels whose four
  /// premultiplied bytes all lie within `tolerance` (clamped to 0 … 255) of
  /// the rounded mean of the (2 × `sampleRadius` + 1)² square around pixel
  /// (⌊x⌋, ⌊y⌋), clipped to the image: only those 4-connected to that pixel
  /// when `contiguous`. Nothing when the point lies outside the image or no
  /// pixel matches (a contiguous click whose own pixel differs from the
  /// mean selects nothing). Throws ExportError::render when the image
  /// cannot be read as 8-bit RGBA, MagicWandFailure when the outline cannot
  /// be made or memory runs out.
  static std::optional<QPainterPath> select(const QImage& image, int tolerance, int sampleRadius,
                                            bool contiguous, double x, double y);
};

} // namespace velmora
