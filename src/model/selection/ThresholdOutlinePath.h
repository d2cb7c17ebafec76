// thresholdOutlinePath: the outline of the pixels of an image on one side of a threshold.
#pragma once

#include <QImage>
#include <QPainterPath>

#include <optional>

namespace velmora {

/// Which bytes of an image lie inside an outline.
enum class ThresholdSide {
  /// Alpha of 128 or more (the opaque pixels of a layer).
  opaqueAlpha,
  /// Grey below 128 (the dark areas of a mask).
  darkGrey,
};

/// The boundaries of the pixels of `image` on `side` of 128, along pixel
/// edges in the image's pixels (origin top-left, y down), filled with the
/// non-zero rule. An empty path when no pixel is on that side; none for a
/// null image or one that cannot be read. Throws MagicWandFailure when the
/// outline would have too many edges or memory runs out. Safe on any
/// thread.
std::optional<QPainterPath> thresholdOutlinePath(const QImage& image, ThresholdSide side);

} // namespace velmora
