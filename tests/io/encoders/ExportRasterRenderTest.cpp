/*
 * Builds project snapshots in memory and checks what ImageExporter and trim make of them: size
 * limits, pixel kinds, visibility, masks, resizing, single-layer export and failures. The helpers
 * start from an empty canvas, append layer records to the manifest and store pixels in a separate
 * map. projectID(n) ties a record to its pixels, mask and children, so each n is used once in a
 * snapshot. Records are appended from the bottom of the picture upwards. Most tests then render
 * the snapshot and compare single pixels.
 */
#include "io/encoders/ImageExporter.h"
#include "io/import/ImageTrim.h"

#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/CancellationError.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "support/PixelTestImages.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Wraps a picture as an imported asset, with the full picture doubling as its thumbnail. Masks are
// wrapped the same way.
ImportedImage asset8(const QImage& image) {
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.thumbnail = PixelImage(image);
  return asset;
}

ImportedImage solid(int w, int h, Pixel8 p) {
  return asset8(eightBitImage(w, h, [&](int, int) { return p; }));
}

/// A `width` × `height` canvas without layers.
ProjectSnapshot canvas(int width, int height) {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.width = width;
  s.manifest.height = height;
  // Without a resolution the raster falls back to 72, so tests that need another value set it
  // themselves.
  s.manifest.resolution.reset();
  return s;
}

/// Adds a pixel layer of `asset` at (x, y), its own size.
ProjectLayerRecord& addLayer(ProjectSnapshot& s, int n, const ImportedImage& asset, double x = 0,
                             double y = 0) {
  ProjectLayerRecord r = pixelRecord(projectID(n), QStringLiteral("Layer %1").arg(n),
                                     asset.image.width(), asset.image.height());
  r.transform.origin = {x, y};
  // The record and its pixels live in two containers and meet through the id. Leaving out this
  // insert gives the missing-image failure tested further down.
  s.images.insert(r.id, asset);
  s.manifest.layers.append(r);
  // The reference points into the manifest's list, and the next append may move its elements.
  // Callers finish changing the record before they add another layer.
  return s.manifest.layers.last();
}

// A folder covers the whole canvas and has no entry in the image map. Children join it through
// parentID, not through their position in the list. The returned reference lasts until the next
// append, as with addLayer.
ProjectLayerRecord& addFolder(ProjectSnapshot& s, int n) {
  ProjectLayerRecord r;
  r.id = projectID(n);
  r.name = QStringLiteral("Folder");
  r.transform = placedAt(s.manifest.width, s.manifest.height);
  r.isGroup = true;
  s.manifest.layers.append(r);
  return s.manifest.layers.last();
}

// Reads 8-bit rasters; the deep ones are read with pixel16 or pixelF.
Pixel8 at(const ExportRaster& raster, int x, int y) {
  return pixel8(raster.image.image(), x, y);
}

} // namespace

TEST(ExportRasterRenderTest, SizeLimitsAreCheckedBeforeRendering) {
  struct Case {
    const char* name;
    int width, height;
    bool fits;
  };
  // Two limits are at work. 30001 × 1 breaks the one on a side, while 30000 × 6667 has allowed
  // sides but 200,010,000 pixels, too many in all. Zero and negative sides report the same
  // tooLarge case.
  const Case cases[] = {
      {"a 30000-pixel side", 30000, 1, true},
      {"30000 × 6667", 30000, 6667, false},
      {"30001 × 1", 30001, 1, false},
      {"no width", 0, 5, false},
      {"no height", 5, 0, false},
      {"negative", -3, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectSnapshot s = canvas(c.width, c.height);
    if (c.fits) {
      const ExportRaster raster = ImageExporter::makeRaster(s, false, false);
      EXPECT_EQ(raster.image.image().size(), QSize(c.width, c.height));
      continue;
    }
    try {
      // Refused sizes ask for the deepest raster. At 8 bytes a pixel, 30000 × 6667 would take
      // about 1.6 GB if the check came after the allocation.
      ImageExporter::makeRaster(s, true, true);
      ADD_FAILURE() << "rendered";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.errorCase(), ExportError::Case::tooLarge);
    }
  }
}

TEST(ExportRasterRenderTest, FlagsChooseThePixelKind) {
  struct Case {
    bool sixteenBit, hdr;
    ExportRasterKind kind;
  };
  // The HDR flag counts only together with sixteenBit; alone it still gives an 8-bit raster.
  const Case cases[] = {{false, false, ExportRasterKind::eightBit},
                        {false, true, ExportRasterKind::eightBit},
                        {true, false, ExportRasterKind::sixteenBit},
                        {true, true, ExportRasterKind::hdr}};
  const ProjectSnapshot s = canvas(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sixteenBit << c.hdr);
    const ExportRaster raster = ImageExporter::makeRaster(s, c.sixteenBit, c.hdr);
    EXPECT_EQ(raster.kind(), c.kind);
    EXPECT_EQ(raster.resolution, 72) << "a manifest without resolution";
    // An empty layer list renders a fully transparent raster.
    const QImage& image = raster.image.image();
    // Comparing raw bytes lets one loop serve all three pixel formats, since a transparent
    // premultiplied pixel is all zero bits in each.
    for (int y = 0; y < image.height(); ++y)
      for (int i = 0; i < image.bytesPerLine(); ++i)
        ASSERT_EQ(image.constScanLine(y)[i], 0);
  }
}

TEST(ExportRasterRenderTest, DeepLayersReachTheRasterWithoutPassingThroughEightBits) {
  ProjectSnapshot s = canvas(4, 4);
  s.manifest.resolution = 300;
  // Noise spread over 16 bits makes the exact comparison below meaningful: a detour through 8 bits
  // would round the values to 256 levels.
  const QImage deep = sixteenBitImage(4, 4, [](int x, int y) { return noisyPixel16(x, y); });
  addLayer(s, 1, ImportedImage::fromDeepImage(deep, QStringLiteral("deep")));

  const ExportRaster raster = ImageExporter::makeRaster(s, true, false);
  EXPECT_EQ(raster.resolution, 300);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(pixel16(raster.image.image(), x, y), noisyPixel16(x, y)) << x << "," << y;

  // Half floats above 1 survive an HDR render.
  ProjectSnapshot bright = canvas(2, 1);
  // Red is 2.5 in the first pixel and 3.5 in the second, both exact as half floats. A clamp to 1
  // would make them equal.
  const QImage half = halfFloatImage(2, 1, [](int x, int) { return PixelF{2.5f + x, 0.5f, 0, 1}; });
  addLayer(bright, 1, ImportedImage::fromDeepImage(half, QStringLiteral("hdr")));
  const ExportRaster hdr = ImageExporter::makeRaster(bright, true, true);
  EXPECT_FLOAT_EQ(pixelF(hdr.image.image(), 0, 0)[0], 2.5f);
  EXPECT_FLOAT_EQ(pixelF(hdr.image.image(), 1, 0)[0], 3.5f);
}

TEST(ExportRasterRenderTest, VisibilityFoldersAndMasks) {
  // Each column of the 4 × 1 canvas is covered by one layer, so each pixel answers for one rule.
  ProjectSnapshot s = canvas(4, 1);
  const Pixel8 red{255, 0, 0, 255};
  addFolder(s, 1).isVisible = false;
  addLayer(s, 2, solid(1, 1, red), 0, 0).parentID = projectID(1); // hidden by its folder
  addLayer(s, 3, solid(1, 1, red), 1, 0);                         // plain
  // maskEnabled is left untouched here, to check that a mask applies by default; the next layer
  // turns it off.
  ProjectLayerRecord& masked = addLayer(s, 4, solid(1, 1, red), 2, 0);
  masked.maskFile = QStringLiteral("m.png");
  ProjectLayerRecord& unmasked = addLayer(s, 5, solid(1, 1, red), 3, 0);
  unmasked.maskFile = QStringLiteral("n.png");
  unmasked.maskEnabled = false;
  // A black mask hides everything, so a masked pixel comes out fully transparent.
  QImage black(1, 1, QImage::Format_Grayscale8);
  black.fill(0);
  // Mask pixels are stored under the layer's id. No files named m.png or n.png are created.
  s.masks.insert(projectID(4), asset8(black));
  s.masks.insert(projectID(5), asset8(black));

  const ExportRaster raster = ImageExporter::makeRaster(s, false, false);
  EXPECT_EQ(at(raster, 0, 0), (Pixel8{0, 0, 0, 0})) << "a hidden folder hides its children";
  EXPECT_EQ(at(raster, 1, 0), red);
  EXPECT_EQ(at(raster, 2, 0), (Pixel8{0, 0, 0, 0})) << "a mask without enabled flag masks";
  EXPECT_EQ(at(raster, 3, 0), red) << "a disabled mask does not";
}

TEST(ExportRasterRenderTest, MissingFilesFailEvenForHiddenLayers) {
  ProjectSnapshot s = canvas(2, 2);
  addLayer(s, 1, solid(1, 1, {1, 2, 3, 255}));
  // The record is appended by hand because addLayer would also store its pixels. Being hidden does
  // not excuse it: the render fails although the layer would show nothing.
  ProjectLayerRecord hidden = pixelRecord(projectID(2), QStringLiteral("gone"));
  hidden.isVisible = false;
  s.manifest.layers.append(hidden);
  try {
    ImageExporter::makeRaster(s, false, false);
    ADD_FAILURE() << "rendered";
  } catch (const ProjectError& e) {
    EXPECT_EQ(e.errorCase(), ProjectError::Case::missingImage);
  }

  ProjectSnapshot orphan = canvas(2, 2);
  // This layer has its pixels, so the missing parent is the one reason left to throw.
  addLayer(orphan, 1, solid(1, 1, {1, 2, 3, 255})).parentID = projectID(9);
  EXPECT_THROW(ImageExporter::makeRaster(orphan, false, false), ProjectError)
      << "a parent that does not exist";
}

TEST(ExportRasterRenderTest, ResizedKeepsTheFormatAndTheSameImageAtTheSameSize) {
  const PixelImage deep(sixteenBitImage(8, 4, [](int, int) {
    return Pixel16{1000, 2000, 3000, 65535};
  }));
  // Same size gives an equal image, while the resolution comes from the argument.
  const ExportRaster same = ImageExporter::resized(deep, 8, 4, 150);
  EXPECT_EQ(same.image, deep);
  EXPECT_EQ(same.resolution, 150);

  // Halving a picture of one colour has a single right answer whichever filter is used, so exact
  // equality is fair here.
  const ExportRaster half = ImageExporter::resized(deep, 4, 2, 72);
  EXPECT_EQ(half.image.image().format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_EQ(pixel16(half.image.image(), 1, 1), (Pixel16{1000, 2000, 3000, 65535}));

  EXPECT_THROW(ImageExporter::resized(deep, 30001, 1, 72), ExportError);
  std::stop_source stop;
  // Stopping before the call makes the cancellation independent of timing. The 2 × 2 target
  // differs from the source, so there is real resizing to cancel.
  stop.request_stop();
  EXPECT_THROW(ImageExporter::resized(deep, 2, 2, 72, stop.get_token()), CancellationError);
}

TEST(ExportRasterRenderTest, SnapshotShowingOneLayer) {
  ProjectSnapshot s = canvas(4, 4);
  addFolder(s, 1).isVisible = false;
  ProjectLayerRecord& target = addLayer(s, 2, solid(1, 1, {9, 9, 9, 255}));
  // Both the target and its folder start hidden. The result must switch on the whole chain of
  // parents, or the target would stay invisible.
  target.parentID = projectID(1);
  target.isVisible = false;
  addLayer(s, 3, solid(1, 1, {9, 9, 9, 255})).parentID = projectID(1); // sibling
  ProjectLayerRecord& clipped = addLayer(s, 4, solid(1, 1, {9, 9, 9, 255}));
  clipped.maskSourceID = projectID(2);
  clipped.isVisible = false;
  addLayer(s, 5, solid(1, 1, {9, 9, 9, 255})); // elsewhere

  const ProjectSnapshot shown = ImageExporter::snapshotShowingLayer(s, projectID(2));
  // In record order: the folder and the target show; the sibling, the layer clipped to the target
  // and the unrelated layer do not.
  const QList<bool> expected{true, true, false, false, false};
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(shown.manifest.layers[i].isVisible, expected[i]) << "record " << i;
  // The hidden layers keep their images, because a render fails on a missing image even for a
  // layer that is not shown.
  EXPECT_EQ(shown.images.size(), s.images.size());
}

TEST(ExportRasterRenderTest, LayerPNGIsTheLayerAloneCroppedToItsPixels) {
  ProjectSnapshot s = canvas(20, 10);
  s.manifest.resolution = 144;
  addLayer(s, 1, solid(20, 10, {0, 255, 0, 255}));     // beneath, hidden in the export
  addLayer(s, 2, solid(3, 2, {255, 0, 0, 255}), 5, 4); // the layer exported
  // Built without pixelRecord and given no image: it counts as an empty layer, not as one whose
  // image is missing, so exporting its neighbour still works.
  ProjectLayerRecord empty;
  empty.id = projectID(3);
  empty.name = QStringLiteral("Empty");
  empty.transform = placedAt(20, 10);
  s.manifest.layers.append(empty);

  const std::optional<QByteArray> png = ImageExporter::layerPNG(s, projectID(2));
  ASSERT_TRUE(png);
  const QImage decoded = QImage::fromData(*png, "PNG");
  // The result has the size of the layer's pixels, not of the 20 × 10 canvas.
  ASSERT_EQ(decoded.size(), QSize(3, 2));
  EXPECT_EQ(decoded.pixel(0, 0), qRgba(255, 0, 0, 255));
  // PNG states density per metre: 144 / 0.0254 = 5669.3, kept as 5669.
  EXPECT_EQ(decoded.dotsPerMeterX(), 5669) << "144 pixels an inch";

  EXPECT_FALSE(ImageExporter::layerPNG(s, projectID(3))) << "a layer that shows nothing";
}

TEST(ImageTrimTest, TrimsAProjectToItsContent) {
  ProjectSnapshot s = canvas(100, 100);
  // The content spans x 30 to 40 and y 40 to 60, so the trimmed canvas is 10 × 20 and all origins
  // move by (-30, -40).
  addLayer(s, 1, solid(10, 20, {0, 0, 255, 255}), 30, 40);
  addLayer(s, 2, solid(5, 5, {0, 0, 0, 0}), 0, 0); // transparent pixels are no content

  const std::optional<ProjectSnapshot> all = trim(s, TrimOptions{});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->manifest.width, 10);
  EXPECT_EQ(all->manifest.height, 20);
  EXPECT_EQ(all->manifest.layers[0].transform.origin, QPointF(0, 0));
  // The transparent layer moves along with the rest and is kept, though it now lies outside the
  // canvas.
  EXPECT_EQ(all->manifest.layers[1].transform.origin, QPointF(-30, -40));
  EXPECT_EQ(all->images.value(projectID(1)).image, s.images.value(projectID(1)).image);

  TrimOptions leftTop;
  // With right and bottom left alone, only the offset is cut: 100 - 30 = 70 wide and 100 - 40 = 60
  // high.
  leftTop.right = leftTop.bottom = false;
  const std::optional<ProjectSnapshot> corner = trim(s, leftTop);
  ASSERT_TRUE(corner);
  EXPECT_EQ(QSize(corner->manifest.width, corner->manifest.height), QSize(70, 60));

  // Nothing left, and content touching every edge.
  EXPECT_FALSE(trim(canvas(8, 8), TrimOptions{}));
  ProjectSnapshot full = canvas(6, 6);
  addLayer(full, 1, solid(6, 6, {1, 1, 1, 255}));
  // Content touching all edges returns an unchanged project, unlike an empty canvas, which returns
  // no value.
  const std::optional<ProjectSnapshot> same = trim(full, TrimOptions{});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->manifest, full.manifest);

  // This canvas is empty too, but the size limit is reported before the lack of content.
  ProjectSnapshot tooBig = canvas(30001, 1);
  EXPECT_THROW(trim(tooBig, TrimOptions{}), ExportError);
}

TEST(ExportRasterRenderTest, ALayerThatCannotBeDrawnFailsTheExport) {
  ProjectSnapshot s = canvas(6, 4);
  addLayer(s, 1, solid(6, 4, {200, 40, 10, 255}));
  ProjectLayerRecord invert = pixelRecord(projectID(2), QStringLiteral("Invert"), 6, 4);
  // The optional must hold a value before its kind is set on the next line.
  invert.adjustment.emplace();
  invert.adjustment->kind = AdjustmentKind::invert;
  s.manifest.layers.append(invert);
  // Even an adjustment layer needs an entry in the image map; transparent pixels satisfy it
  // without adding colour.
  s.images.insert(invert.id, solid(6, 4, {0, 0, 0, 0}));
  // Turns the forced failure on for one scope. The destructor turns it off even when an exception
  // leaves the scope, so the process-wide switch does not leak into other tests.
  struct FailingKernels {
    FailingKernels() { failAdjustmentsForTesting(true); }
    ~FailingKernels() { failAdjustmentsForTesting(false); }
  };
  for (const bool sixteenBit : {false, true}) {
    SCOPED_TRACE(sixteenBit ? "16-bit" : "8-bit");
    // Rendering once without the failure proves the project itself is sound, so the later error
    // comes from the adjustment.
    const ExportRaster whole = ImageExporter::makeRaster(s, sixteenBit, false);
    if (!sixteenBit) {
      // 255 minus each channel: 200, 40, 10 become 55, 215, 245, and alpha stays.
      EXPECT_EQ(at(whole, 0, 0), (Pixel8{55, 215, 245, 255})) << "inverted";
    }
    // Declared inside the loop, so the switch is off again before the next depth renders its good
    // raster.
    const FailingKernels failing;
    try {
      ImageExporter::makeRaster(s, sixteenBit, false);
      ADD_FAILURE() << "exported without the inverted layer";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.errorCase(), ExportError::Case::render);
      EXPECT_EQ(e.message(), "The canvas could not be rendered. Try a smaller canvas.");
    }
  }
}
