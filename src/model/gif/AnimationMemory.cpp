/*
 * Adds up what a document's layers hold in images, edited frames, GIF bytes and thumbnails, then
 * judges the totals against the limits. Each layer is measured on its own and summed with +=, so a
 * caller can extend an earlier total instead of walking the whole list again.
 */
#include "model/gif/AnimationMemory.h"

#include "model/pixels/DocumentPixelBudget.h"

namespace velmora {

static constexpr std::int64_t thumbnailPixelLimit = 16'000'000;

static std::int64_t pixelsOf(const PixelImage& image) {
  // Widened before multiplying, so the product is not computed in int.
  return std::int64_t(image.width()) * image.height();
}

std::int64_t documentImagePixels(const LayerList& layers) {
  return AnimationMemoryUse::of(layers).pixels;
}

AnimationMemoryUse AnimationMemoryUse::of(const ImageLayer& layer) {
  AnimationMemoryUse use;
  if (layer.asset)
    use.pixels += pixelsOf(layer.asset->image);
  // A still layer contributes its image pixels only.
  if (!layer.gifAnimation)
    return use;
  use.editedFrames = !layer.gifAnimation->framePixels.empty();
  for (const auto& [index, frame] : layer.gifAnimation->framePixels)
    use.pixels += pixelsOf(frame.image);
  if (const std::shared_ptr<const GIFSource>& source = layer.gifAnimation->source) {
    use.sourceBytes = source->data().size();
    for (const GIFTimelineFrame& frame : source->frames())
      use.thumbnailPixels += pixelsOf(frame.thumbnail);
  }
  return use;
}

AnimationMemoryUse AnimationMemoryUse::of(const LayerList& layers) {
  AnimationMemoryUse use;
  for (const ImageLayer& layer : layers)
    use += of(layer);
  return use;
}

AnimationMemoryUse& AnimationMemoryUse::operator+=(const AnimationMemoryUse& other) {
  editedFrames = editedFrames || other.editedFrames;
  pixels += other.pixels;
  sourceBytes += other.sourceBytes;
  thumbnailPixels += other.thumbnailPixels;
  return *this;
}

// A total equal to a limit still fits: four layers whose files each have 100 thumbnails of 200 ×
// 200 reach exactly 16,000,000. Pixels are summed even without edited frames, because a layer
// added later may bring some.
bool AnimationMemoryUse::fits() const {
  // Every amount only grows along the list, so the totals decide.
  if (editedFrames && pixels > documentPixelBudget())
    return false;
  return sourceBytes <= gifSourceByteBudget() && thumbnailPixels <= thumbnailPixelLimit;
}

bool animationMemoryFits(const LayerList& layers) {
  return AnimationMemoryUse::of(layers).fits();
}

} // namespace velmora
