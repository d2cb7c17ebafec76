/*
 * Bakes one layer that is clipped to another and checks the alpha left in each of its pixels. The
 * tests build a dependant D and a source S from fixtures, pack both into a snapshot and ask for D
 * by id. Both colours are opaque, so the alpha in the result is the coverage that the source's
 * placement, opacity and mask gave. The closing test covers a source without pixels and the inputs
 * for which no image comes back.
 */
#include "render/composite/DependantBake.h"

#include "model/project/ProjectSnapshot.h"
#include "support/LayerFixtures.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
using namespace velmora::test;

namespace {

ImportedImage solidAsset(int w, int h, Pixel8 color, const char* name = "Picture") {
  const QImage pixels = eightBitImage(w, h, [&](int, int) { return color; });
  return {PixelImage(pixels), PixelImage(pixels), QString::fromUtf8(name), nullptr, std::nullopt};
}

// `w` and `h` place the layer in document units, while `pixelsWide` and `pixelsHigh` size its
// asset. They may differ: a 4 × 2 layer over a 2 × 1 asset draws each pixel two units wide and
// high.
ImageLayer solidLayer(const char* name, Pixel8 color, double x, double y, double w, double h,
                      int pixelsWide, int pixelsHigh) {
  ImageLayer layer = pixelLayer(name, std::nullopt, x, y, w, h);
  layer.asset = solidAsset(pixelsWide, pixelsHigh, color, name);
  return layer;
}

/// The snapshot of `layers` as a session would write it: light records,
/// the layers' images and masks.
ProjectSnapshot snapshotOf(const LayerList& layers) {
  ProjectSnapshot snapshot;
  for (const ImageLayer& layer : layers) {
    snapshot.manifest.layers.append(ProjectLayerRecord(layer));
    // A layer without an asset still gets its record but no entry in `images`; the test for
    // missing images depends on that difference.
    if (layer.asset)
      snapshot.images.insert(layer.id, *layer.asset);
    if (layer.mask)
      snapshot.masks.insert(layer.id, layer.mask->asset);
  }
  return snapshot;
}

/// The alpha of each pixel, rows joined by '|'.
std::string alphaRows(const PixelImage& image) {
  std::string text;
  const QImage& pixels = image.image();
  for (int y = 0; y < pixels.height(); ++y) {
    if (y)
      text += '|';
    for (int x = 0; x < pixels.width(); ++x) {
      if (x)
        text += ' ';
      // Alpha is byte 3 of each four-byte pixel, so the image must be 8-bit RGBA. A 2 × 2 image
      // with an opaque left column reads "255 0|255 0".
      text += std::to_string(pixels.constScanLine(y)[4 * x + 3]);
    }
  }
  return text;
}

constexpr Pixel8 opaqueRed{255, 0, 0, 255};

} // namespace

TEST(DependantBakeTest, TheDependantIsClippedByItsSourceInItsOwnPixelGrid) {
  struct Case {
    const char* name;
    ImageLayer dependant;
    ImageLayer source;
    // Counted in the dependant's pixels, not in document units. In the moved case D starts at x 10
    // and S at 11, so pixel 0 is uncovered and pixel 1 is covered: "0 255".
    const char* alpha;
  } cases[] = {
      {"same grid, source over the left half", solidLayer("D", opaqueRed, 0, 0, 4, 2, 4, 2),
       solidLayer("S", opaqueRed, 0, 0, 2, 2, 2, 2), "255 255 0 0|255 255 0 0"},
      {"dependant drawn at twice its pixel size", solidLayer("D", opaqueRed, 0, 0, 4, 2, 2, 1),
       [] {
         ImageLayer s = solidLayer("S", opaqueRed, 0, 0, 2, 2, 1, 1);
         // Nearest sampling keeps the edge hard when the one source pixel is stretched to 2 × 2,
         // so the alphas are exactly 255 and 0.
         s.transform.sampling = LayerSampling::nearest;
         return s;
       }(),
       "255 0"},
      {"source at half opacity", solidLayer("D", opaqueRed, 0, 0, 2, 1, 2, 1),
       [] {
         ImageLayer s = solidLayer("S", opaqueRed, 1, 0, 1, 1, 1, 1);
         // Half of 255 is 127.5, which is expected as 128. The source starts at x 1, so the first
         // pixel stays 0.
         s.opacity = 0.5;
         return s;
       }(),
       "0 128"},
      {"moved dependant", solidLayer("D", opaqueRed, 10, 0, 2, 1, 2, 1),
       solidLayer("S", opaqueRed, 11, 0, 5, 1, 5, 1), "0 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectSnapshot snapshot = snapshotOf({c.source, clippedTo(c.dependant, "S")});
    const std::optional<ImportedImage> baked = bakeDependantLayer(snapshot, idOf("D"));
    ASSERT_TRUE(baked);
    // The result keeps the size of the dependant's asset, even where the layer is drawn larger.
    EXPECT_EQ(baked->image.width(), c.dependant.asset->image.width());
    EXPECT_EQ(baked->image.height(), c.dependant.asset->image.height());
    EXPECT_EQ(baked->image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(alphaRows(baked->image), c.alpha);
    EXPECT_EQ(baked->name, "D");
    EXPECT_FALSE(baked->thumbnail.isNull());
    EXPECT_FALSE(baked->deep);
    EXPECT_FALSE(baked->raster);
  }
}

TEST(DependantBakeTest, TheSourceDrawsThroughItsOwnMask) {
  ImageLayer source = solidLayer("S", opaqueRed, 0, 0, 4, 1, 4, 1);
  QImage grey(4, 1, QImage::Format_Grayscale8);
  const std::uint8_t values[] = {255, 0, 255, 0};
  std::memcpy(grey.scanLine(0), values, 4);
  source.mask = LayerMask{{PixelImage(grey), PixelImage(grey), "Mask", nullptr, std::nullopt}};
  ImageLayer dependant = clippedTo(solidLayer("D", opaqueRed, 0, 0, 4, 1, 4, 1), "S");
  const std::optional<ImportedImage> baked =
      bakeDependantLayer(snapshotOf({source, dependant}), idOf("D"));
  ASSERT_TRUE(baked);
  EXPECT_EQ(alphaRows(baked->image), "255 0 255 0");

  // With the mask disabled the source counts as opaque over its whole area again, so all four
  // pixels survive.
  source.mask->isEnabled = false;
  EXPECT_EQ(alphaRows(bakeDependantLayer(snapshotOf({source, dependant}), idOf("D"))->image),
            "255 255 255 255");
}

TEST(DependantBakeTest, MissingRecordsAndImages) {
  const ImageLayer dependant = clippedTo(solidLayer("D", opaqueRed, 0, 0, 2, 1, 2, 1), "S");
  ImageLayer blankSource = solidLayer("S", opaqueRed, 0, 0, 2, 1, 1, 1);
  blankSource.asset.reset();
  ProjectSnapshot snapshot = snapshotOf({blankSource, dependant});

  EXPECT_FALSE(bakeDependantLayer(snapshot, idOf("missing")));
  const std::optional<ImportedImage> transparent = bakeDependantLayer(snapshot, idOf("D"));
  ASSERT_TRUE(transparent) << "a source without pixels masks everything";
  EXPECT_EQ(alphaRows(transparent->image), "0 0");

  // Without pixels of its own the dependant has nothing to bake and the result is empty, unlike
  // the source without pixels above, which gives a transparent image.
  snapshot.images.remove(idOf("D"));
  EXPECT_FALSE(bakeDependantLayer(snapshot, idOf("D")));
}
