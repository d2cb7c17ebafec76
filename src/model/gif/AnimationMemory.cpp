#include "model/gif/AnimationMemory.h"

#include "model/pixels/DocumentPixelBudget.h"

#include <algorithm>

namespace velmora {

static constexpr std::int64_t thumbnailPixelLimit = 16'000'000;

static std::int64_t pixelsOf(const PixelImage& image) {
  return std::int64_t(image.width()) * image.height();
}

std::int64_t documentImagePixels(const LayerList& layers) {
  std::int64_t pixels = 0;
  for (const ImageLayer& layer : layers) {
    if (layer.asset)
      pixels += pixelsOf(layer.asset->image);
    if (!layer.gifAnimation)
      continue;
    for (const auto& [index, frame] : layer.gifAnimation->framePixels)
      pixels += pixelsOf(frame.image);
  }
  return pixels;
}

static bool pixelsFit(const LayerList& layers) {
  const bool hasEditedFrames = std::any_of(layers.begin(), layers.end(), [](const ImageLayer& l) {
    return l.gifAnimation && !l.gifAnimation->framePixels.empty();
  });
  return !hasEditedFrames || documentImagePixels(layers) <= documentPixelBudget();
}

static bool sourcesFit(const LayerList& layers) {
  std::int64_t bytes = 0;
  std::int64_t thumbnailPixels = 0;
  for (const ImageLayer& layer : layers) {
    if (!layer.gifAnimation || !layer.gifAnimation->source)
      continue;
    const GIFSource& source = *layer.gifAnimation->source;
    bytes += source.data().size();
    for (const GIFTimelineFrame& frame : source.frames())
      thumbnailPixels += pixelsOf(frame.thumbnail);
    if (bytes > gifSourceByteBudget() || thumbnailPixels > thumbnailPixelLimit)
      return false;
  }
  return true;
}

bool animationMemoryFits(const LayerList& layers) {
  return pixelsFit(layers) && sourcesFit(layers);
}

} // namespace velmora
