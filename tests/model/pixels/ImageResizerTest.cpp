/*
 * Checks resizing a whole project: canvas, layer placements, pixels, masks, guides and animation
 * frames. Most tests start from the same small canvas, change one aspect of it, resize, and
 * compare the returned snapshot with hand-calculated positions and a few sampled pixels. Layers
 * are scaled by the ratio of new to old canvas size, separately for each axis, and turned or
 * mirrored ones are redrawn upright. Layer records, images, masks and animations are tied together
 * by the layer's ID, so a fixture has to fill in each of them under the same key.
 */
#include "model/pixels/ImageResizer.h"

#include "model/gif/GIFAnimation.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DeepImage.h"
#include "model/project/ProjectError.h"
#include "platform/CancellationError.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An 8-bit asset of w × h, red on the left half and blue on the right.
ImportedImage halvesAsset(int w, int h) {
  // The two colours make a mirrored result visible, which a plain fill would hide.
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::red);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x)
      image.setPixelColor(x, y, Qt::blue);
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.thumbnail = PixelImage(image);
  return asset;
}

ImportedImage greyMask(int w, int h, int value) {
  QImage grey(w, h, QImage::Format_Grayscale8);
  grey.fill(QColor(value, value, value));
  return makeMaskAsset(grey);
}

/// A 100 × 100 canvas with layer 1 at (10, 10) of 30 × 30 and a vertical
/// guide at 50 and a horizontal one at 20.
ProjectSnapshot canvas() {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.width = 100;
  s.manifest.height = 100;
  ProjectLayerRecord layer = pixelRecord(projectID(1), QStringLiteral("Layer"), 30, 30);
  layer.transform.origin = {10, 10};
  s.manifest.layers.append(layer);
  s.manifest.guides = std::vector<CanvasGuide>{{projectID(50), CanvasGuide::Axis::vertical, 50},
                                               {projectID(51), CanvasGuide::Axis::horizontal, 20}};
  // The image is stored under the ID of its record. A pixel layer without this entry makes the
  // resize fail with `missingImage`.
  s.images.insert(layer.id, halvesAsset(30, 30));
  return s;
}

ImageSizeOptions request(int w, int h, double resolution = 72) {
  ImageSizeOptions o;
  o.width = w;
  o.height = h;
  o.resolution = resolution;
  return o;
}

QColor pixel(const ImportedImage& asset, int x, int y) {
  return asset.image.image().pixelColor(x, y);
}

} // namespace

TEST(ImageResizerTest, RequestsOutsideTheLimitsAreRefused) {
  struct Case {
    const char* name;
    ImageSizeOptions options;
    int oldWidth, oldHeight;
    ProjectError::Case error;
  };
  // NaN compares false with both bounds, so a simple range check would let it through. In the last
  // case both sides are exactly at the permitted 30000, so the refusal has to come from the area.
  const Case cases[] = {
      {"zero width", request(0, 10), 100, 100, ProjectError::Case::tooLarge},
      {"side above 30000", request(10, 30001), 100, 100, ProjectError::Case::tooLarge},
      {"resolution below 1", request(10, 10, 0.5), 100, 100, ProjectError::Case::tooLarge},
      {"resolution above 9600", request(10, 10, 9601), 100, 100, ProjectError::Case::tooLarge},
      {"resolution not finite", request(10, 10, NAN), 100, 100, ProjectError::Case::tooLarge},
      {"900 megapixels", request(30000, 30000), 30000, 10000, ProjectError::Case::tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project has no layers, so only the canvas size and the request can cause the refusal.
    ProjectSnapshot in;
    in.manifest = emptyManifest();
    in.manifest.width = c.oldWidth;
    in.manifest.height = c.oldHeight;
    try {
      ImageResizer::resize(in, c.options);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const ProjectError& e) {
      EXPECT_EQ(e.errorCase(), c.error);
    }
  }

  std::stop_source cancelled;
  // The stop is requested before the call, so the otherwise valid resize must notice it without
  // depending on timing.
  cancelled.request_stop();
  EXPECT_THROW(ImageResizer::resize(canvas(), request(200, 200), cancelled.get_token()),
               CancellationError);

  ProjectSnapshot missing = canvas();
  // The layer record remains and now refers to an image that is gone.
  missing.images.clear();
  try {
    ImageResizer::resize(missing, request(200, 200));
    ADD_FAILURE() << "accepted";
  } catch (const ProjectError& e) {
    EXPECT_EQ(e.errorCase(), ProjectError::Case::missingImage);
  }
}

TEST(ImageResizerTest, DoublingScalesPlacementsPixelsGuidesAndEffects) {
  ProjectSnapshot in = canvas();
  ProjectLayerRecord& layer = in.manifest.layers[0];
  layer.transform.sampling = LayerSampling::smooth;
  layer.effects = LayerEffects{};
  // Set so that its absence after the resize shows it was removed, while the effects set above it
  // stay.
  layer.shape = LayerShapeStyle{};
  const ProjectSnapshot out = ImageResizer::resize(in, request(200, 200, 144));

  EXPECT_EQ(out.manifest.width, 200);
  EXPECT_EQ(out.manifest.resolution, 144);
  const ProjectLayerRecord& record = out.manifest.layers[0];
  // Both axes double, so origin 10 becomes 20 and size 30 becomes 60.
  EXPECT_EQ(record.transform.origin, QPointF(20, 20));
  EXPECT_EQ(record.transform.size, QSizeF(60, 60));
  // Smooth sampling comes back as high once the pixels have been resampled.
  EXPECT_EQ(record.transform.sampling, LayerSampling::high);
  EXPECT_FALSE(record.shape);
  EXPECT_TRUE(record.effects);
  const ImportedImage& image = out.images.value(projectID(1));
  ASSERT_EQ(image.image.image().size(), QSize(60, 60));
  // Sampled well away from the colour boundary at x = 30, where resampling may blend red and blue.
  EXPECT_EQ(pixel(image, 10, 30), QColor(Qt::red));
  EXPECT_EQ(pixel(image, 50, 30), QColor(Qt::blue));
  EXPECT_EQ((*out.manifest.guides)[0].position, 100);
  EXPECT_EQ((*out.manifest.guides)[1].position, 40);
  // The input is a value and stays as it was.
  EXPECT_EQ(in.images.value(projectID(1)).image.width(), 30);
}

TEST(ImageResizerTest, TurnedAndMirroredLayersComeOutUpright) {
  ProjectSnapshot in = canvas();
  in.manifest.layers[0].transform.flipX = true;
  ProjectSnapshot turned = canvas();
  turned.manifest.layers[0].transform.rotation = 45;

  const ProjectSnapshot flipped = ImageResizer::resize(in, request(200, 200));
  const ProjectLayerRecord& record = flipped.manifest.layers[0];
  // The mirroring is now part of the pixels, with blue on the left. Leaving the flag set as well
  // would mirror the layer a second time.
  EXPECT_FALSE(record.transform.flipX);
  const ImportedImage& mirrored = flipped.images.value(projectID(1));
  EXPECT_EQ(pixel(mirrored, 10, 30), QColor(Qt::blue));
  EXPECT_EQ(pixel(mirrored, 50, 30), QColor(Qt::red));

  const ProjectSnapshot out = ImageResizer::resize(turned, request(200, 200));
  const LayerTransform& upright = out.manifest.layers[0].transform;
  EXPECT_EQ(upright.rotation, 0);
  // The 60-pixel square turned by 45° spans 60√2 ≈ 84.9 pixels about (50, 50): 7.6 … 92.4.
  EXPECT_EQ(upright.origin, QPointF(7, 7));
  // The box is widened to whole pixels, from 7 up to 93, hence 86 on each side.
  EXPECT_EQ(upright.size, QSizeF(86, 86));
  const ImportedImage& image = out.images.value(projectID(1));
  ASSERT_EQ(image.image.image().size(), QSize(86, 86));
  // The corner of the box lies outside the turned square and stays transparent, while its centre
  // is covered.
  EXPECT_EQ(pixel(image, 1, 1).alpha(), 0);
  EXPECT_EQ(pixel(image, 43, 43).alpha(), 255);
}

TEST(ImageResizerTest, MasksFollowTheLayerOrKeepTheirImage) {
  ProjectSnapshot in = canvas();
  ProjectLayerRecord second = pixelRecord(projectID(2), QStringLiteral("Placed"), 30, 30);
  ProjectLayerRecord third = pixelRecord(projectID(3), QStringLiteral("Uniform"), 30, 30);
  in.manifest.layers[0].maskFile = QStringLiteral("1.mask.png");
  second.maskFile = QStringLiteral("2.mask.png");
  // This mask has a placement of its own, 10 × 20 at (5, 6), while the first and third have none.
  second.maskPlacement = placedAt(10, 20);
  second.maskPlacement->origin = {5, 6};
  third.maskFile = QStringLiteral("3.mask.png");
  in.manifest.layers.append(second);
  in.manifest.layers.append(third);
  for (int n : {2, 3})
    in.images.insert(projectID(n), halvesAsset(30, 30));
  in.masks.insert(projectID(1), greyMask(30, 30, 200));
  in.masks.insert(projectID(2), greyMask(30, 30, 100));
  // A single pixel stands for a uniform mask, which looks the same at any size.
  in.masks.insert(projectID(3), greyMask(1, 1, 0));

  // Only the width doubles, so mixing up the two axes would show in the sizes and origins below.
  const ProjectSnapshot out = ImageResizer::resize(in, request(200, 100));
  const QImage follows = out.masks.value(projectID(1)).image.image();
  // A mask without a placement shares the layer's pixel grid and is resampled with it, from 30 ×
  // 30 to 60 × 30.
  EXPECT_EQ(follows.size(), QSize(60, 30));
  EXPECT_EQ(follows.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(qGray(follows.pixel(30, 15)), 200);
  // A placed mask keeps its very image, and only the placement is scaled: x goes from 5 to 10 and
  // width from 10 to 20, while y and height stay.
  EXPECT_EQ(out.masks.value(projectID(2)).image, in.masks.value(projectID(2)).image);
  const LayerTransform& placed = *out.manifest.layers[1].maskPlacement;
  EXPECT_EQ(placed.origin, QPointF(10, 6));
  EXPECT_EQ(placed.size, QSizeF(20, 20));
  EXPECT_EQ(out.masks.value(projectID(3)).image, in.masks.value(projectID(3)).image);
}

TEST(ImageResizerTest, DeepLayersStayDeep) {
  struct Case {
    const char* name;
    QImage::Format format;
    float red;
  };
  const Case cases[] = {
      {"16-bit", QImage::Format_RGBA64_Premultiplied, 0.5f},
      {"half float", QImage::Format_RGBA16FPx4_Premultiplied, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage deep(30, 30, QImage::Format_RGBA32FPx4_Premultiplied);
    for (int y = 0; y < 30; ++y) {
      // Each pixel is four floats in the order red, green, blue, alpha. With alpha at 1 the
      // premultiplied values equal the plain ones.
      auto* row = reinterpret_cast<float*>(deep.scanLine(y));
      for (int x = 0; x < 30; ++x) {
        row[4 * x] = c.red;
        row[4 * x + 1] = row[4 * x + 2] = 0;
        row[4 * x + 3] = 1;
      }
    }
    ProjectSnapshot in = canvas();
    in.images.insert(projectID(1), ImportedImage::fromDeepImage(deep, QStringLiteral("deep")));
    // The import chooses the depth from the values: red at 0.5 fits 16-bit integers, while 2.0
    // exceeds 1 and needs half floats. The checks after the resize mean nothing unless this holds
    // first.
    ASSERT_EQ(in.images.value(projectID(1)).deep->format(), c.format);

    const ProjectSnapshot out = ImageResizer::resize(in, request(200, 200));
    const ImportedImage& image = out.images.value(projectID(1));
    // The deep image has to be resized too, in its own format; if it were dropped, the layer would
    // be left with 8 bits.
    ASSERT_TRUE(image.deep);
    EXPECT_EQ(image.deep->format(), c.format);
    EXPECT_EQ(image.deep->image().size(), QSize(60, 60));
    EXPECT_EQ(image.name, QStringLiteral("deep"));
  }
}

TEST(ImageResizerTest, TheSameSizeChangesOnlyTheResolution) {
  const ProjectSnapshot in = canvas();
  const ProjectSnapshot out = ImageResizer::resize(in, request(100, 100, 300));
  EXPECT_EQ(out.manifest.resolution, 300);
  EXPECT_EQ(out.manifest.layers, in.manifest.layers);
  EXPECT_EQ(out.manifest.guides, in.manifest.guides);
  // The same image object is returned, so no resampling took place that could soften it.
  EXPECT_EQ(out.images.value(projectID(1)).image, in.images.value(projectID(1)).image);
}

TEST(ImageResizerTest, AnimatedLayersKeepTheirFramesInPlace) {
  ProjectSnapshot in = canvas();
  GIFAnimation animation;
  // Frame 3 has pixels of its own and frame 1 is deleted; both facts must survive the resize under
  // the same indices.
  animation.framePixels.emplace(3, halvesAsset(30, 30));
  animation.deletedFrameIndices = {1};
  in.animations.insert(projectID(1), animation);
  in.manifest.layers[0].gif = ProjectGIFRecord{};

  const ProjectSnapshot out = ImageResizer::resize(in, request(200, 200));
  const GIFAnimation resized = out.animations.value(projectID(1));
  ASSERT_TRUE(resized.geometry);
  const GIFFrameGeometry& g = *resized.geometry;
  EXPECT_EQ(g.width, 60);
  EXPECT_EQ(g.height, 60);
  // The layer is scaled as a whole: the file frame still fills it.
  EXPECT_NEAR(g.a, 1, 1e-12);
  // The geometry is relative to the layer's box, not counted in pixels. The doubled layer runs
  // from 20 to 80, already whole pixels, so the mapping is the identity.
  EXPECT_NEAR(g.d, 1, 1e-12);
  EXPECT_NEAR(g.b, 0, 1e-12);
  EXPECT_NEAR(g.c, 0, 1e-12);
  EXPECT_NEAR(g.tx, 0, 1e-12);
  EXPECT_NEAR(g.ty, 0, 1e-12);
  // The geometry is kept both in the animation and in the layer's record, and the two must agree.
  EXPECT_EQ(out.manifest.layers[0].gif->geometry, resized.geometry);
  EXPECT_EQ(resized.deletedFrameIndices, std::set<int>{1});
  ASSERT_EQ(resized.framePixels.count(3), 1u);
  const ImportedImage& frame = resized.framePixels.at(3);
  // Pixels stored for a single frame are scaled like the layer, or they would no longer fit the
  // new 60 × 60 geometry.
  EXPECT_EQ(frame.image.image().size(), QSize(60, 60));
  EXPECT_EQ(pixel(frame, 50, 30), QColor(Qt::blue));

  // An odd scale puts the frame inside a whole-pixel box around it.
  const ProjectSnapshot odd = ImageResizer::resize(in, request(133, 133));
  const GIFFrameGeometry h = *odd.animations.value(projectID(1)).geometry;
  // The frame spans 13.3 … 53.2 of the box 13 … 54.
  EXPECT_EQ(h.width, 41);
  // At a scale of 1.33 the 30-pixel frame is 39.9 pixels wide inside a box of 54 − 13 = 41.
  EXPECT_NEAR(h.a, 39.9 / 41, 1e-9);
  // The frame starts 13.3 − 13 = 0.3 pixels into the box, again as a fraction of its width.
  EXPECT_NEAR(h.tx, 0.3 / 41, 1e-9);
}
