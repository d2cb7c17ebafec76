/*
 * Checks when the animations of a layer list fit in memory. Two rules are covered: a limit on the
 * thumbnail pixels of the animated layers together, and the document pixel budget, which counts
 * only once some frame has been edited. Both are checked on a whole list and on two partial sums
 * joined with +=, which must agree.
 */
#include "model/gif/AnimationMemory.h"

#include "model/pixels/DocumentPixelBudget.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// A 1-bit image: the check reads only sizes, so large sizes cost little.
PixelImage sizedImage(int w, int h) {
  return PixelImage(QImage(w, h, QImage::Format_Mono));
}

ImageLayer layerWithPixels(int w, int h) {
  ImageLayer layer = makeBlankLayer("Layer", w, h);
  layer.asset = ImportedImage{sizedImage(w, h), PixelImage(), "Layer", nullptr, std::nullopt};
  return layer;
}

// The layer's own image is a single pixel, so it adds just 1 to a pixel sum.
ImageLayer animatedLayer(std::shared_ptr<const GIFSource> source) {
  ImageLayer layer = layerWithPixels(1, 1);
  layer.gifAnimation = GIFAnimation();
  layer.gifAnimation->source = std::move(source);
  return layer;
}

/// A source of `frames` frames whose thumbnails are `side` × `side`.
std::shared_ptr<const GIFSource> sourceWithThumbnails(int frames, int side) {
  std::vector<GIFTimelineFrame> list;
  for (int i = 0; i < frames; ++i)
    list.push_back({i, sizedImage(side, side), 0.1});
  return std::make_shared<GIFSource>(QByteArray("GIF89a"), list, side, side);
}

} // namespace

// Use is counted per layer, not per distinct source: two layers holding the same pointer come to
// 31,752,000 pixels and fail.
TEST(AnimationMemoryTest, ThumbnailsOfAllAnimatedLayersShareOneLimit) {
  const auto full = sourceWithThumbnails(1000, 126); // 15,876,000 pixels
  const auto small = sourceWithThumbnails(1, 350);   // 122,500 pixels
  struct Case {
    const char* name;
    LayerList layers;
    bool fits;
  } cases[] = {
      {"one file under the limit", {animatedLayer(full)}, true},
      {"two files at 15,998,500 pixels", {animatedLayer(full), animatedLayer(small)}, true},
      {"a shared file counts twice", {animatedLayer(full), animatedLayer(full)}, false},
      {"no animated layers", {layerWithPixels(10, 10)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(animationMemoryFits(c.layers), c.fits);
    // Added up from the first layer and the rest, as a growing list is.
    AnimationMemoryUse split = AnimationMemoryUse::of(c.layers.mid(0, 1));
    split += AnimationMemoryUse::of(c.layers.mid(1));
    EXPECT_EQ(split.fits(), c.fits);
  }
}

// The first layer of each row has no edited frame, so its partial sum must still carry its
// 180,000,000 pixels; the budget can only be judged after the parts are joined.
TEST(AnimationMemoryTest, EditedFramesBringInThePixelBudget) {
  // This replaces the machine's real memory size, so the expected results do not depend on where
  // the test runs.
  setPhysicalMemoryBytesForTesting(3'200'000'000ull); // a budget of 200,000,000 pixels
  ImageLayer animated = animatedLayer(sourceWithThumbnails(1, 10));
  const ImageLayer large = layerWithPixels(20000, 9000); // 180,000,000 pixels
  ImageLayer edited = animated;
  edited.gifAnimation->framePixels[0] =
      ImportedImage{sizedImage(19999, 1000), PixelImage(), "Frame", nullptr, std::nullopt};
  // With this frame the second row comes to 180,000,000 + 1 + 20,000,000 + 1,000 = 200,001,001
  // pixels, over the budget.
  ImageLayer overEdited = animated;
  overEdited.gifAnimation->framePixels[0] =
      ImportedImage{sizedImage(20000, 1000), PixelImage(), "Frame", nullptr, std::nullopt};
  struct Case {
    const char* name;
    LayerList layers;
    bool fits;
  } cases[] = {
      // 180,000,000 + 1 + 19,999,000 = 199,999,001 pixels.
      {"within the budget", {large, edited}, true},
      {"one frame row over", {large, overEdited, layerWithPixels(1000, 1)}, false},
      {"over, but nothing edited", {large, layerWithPixels(20000, 2000), animated}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(animationMemoryFits(c.layers), c.fits);
    // Added up from the first layer and the rest, as a growing list is.
    AnimationMemoryUse split = AnimationMemoryUse::of(c.layers.mid(0, 1));
    split += AnimationMemoryUse::of(c.layers.mid(1));
    EXPECT_EQ(split.fits(), c.fits);
  }
  // Clears the override for the tests that follow. The checks above are EXPECT, not ASSERT, so a
  // failed row still reaches this line.
  setPhysicalMemoryBytesForTesting(std::nullopt);
}
