// The memory check that keeps a document's animated layers within their limits.
#pragma once

#include "model/layers/LayerList.h"

#include <QList>

#include <cstdint>

namespace velmora {

/// The pixels (width × height) the images of `layers` hold: every layer's
/// image and every edited GIF frame. The document pixel budget bounds it.
std::int64_t documentImagePixels(const LayerList& layers);

/// Whether `layers` keep the document's animation memory within its limits:
/// false when some layer holds edited GIF frames and every layer image plus
/// every edited frame (width × height each) exceed the document pixel budget;
/// false when the GIF files of the animated layers, counted in layer order
/// (a file shared by two layers counts twice), add up to more than
/// `gifSourceByteBudget` bytes or their frame thumbnails to more than
/// 16,000,000 pixels.
bool animationMemoryFits(const LayerList& layers);

/// What layers spend of the animation memory `animationMemoryFits` checks.
/// The amounts add up layer by layer, so a list that grows is checked at the
/// cost of what it gains: `of(a + b).fits()` equals `animationMemoryFits(a + b)`
/// and `(of(a) += of(b)).fits()` alike.
struct AnimationMemoryUse {
  /// Whether some layer holds edited GIF frames (only then do the pixels count).
  bool editedFrames = false;
  /// Every layer image plus every edited frame, width × height each.
  std::int64_t pixels = 0;
  /// The bytes of the animated layers' GIF files, a shared file once per layer.
  std::int64_t sourceBytes = 0;
  /// The pixels of those files' frame thumbnails.
  std::int64_t thumbnailPixels = 0;

  static AnimationMemoryUse of(const ImageLayer& layer);
  static AnimationMemoryUse of(const LayerList& layers);
  AnimationMemoryUse& operator+=(const AnimationMemoryUse& other);
  /// Whether this much stays within the limits.
  bool fits() const;
};

} // namespace velmora
