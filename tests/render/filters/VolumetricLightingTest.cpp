/*
 * Renders light beams and haze over a drawn scene and checks which steps run again, what is kept
 * for a picture, and the analysis helpers behind the render. The fixture installs a fake scene
 * analysis with or without a subject and a depth estimate, and counts how often the mask and the
 * depth are asked for. The renderer keeps its own running counts of scenes, depths, beams and
 * composites; since() turns them into the work done between two moments. The plain tests at the
 * end call the static helpers directly and need no fake, except the depth picture, which uses the
 * fixture again.
 */
#include "render/filters/VolumetricLighting.h"

#include "platform/UserError.h"
#include "render/filters/RimLighting.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>

using namespace velmora;

namespace {

/// A dusky scene with a bright sun at the upper right and a figure below.
QImage scene(int w = 64, int h = 48) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(50, 60, 80));
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 250, 230));
  // In the default 64 × 48 scene the sun's centre is (48, 9.6), which is why the tests place the
  // light at (48, 10).
  painter.drawEllipse(QPointF(w * 0.75, h * 0.2), w * 0.08, w * 0.08);
  painter.setBrush(QColor(20, 20, 20));
  painter.drawRect(QRectF(w * 0.3, h * 0.45, w * 0.2, h * 0.55));
  return image;
}

// Marks the same rectangle that scene() paints as the figure; the two must change together.
QImage figureMask(const QImage& picture) {
  QImage mask(picture.size(), QImage::Format_Grayscale8);
  mask.fill(0);
  QPainter painter(&mask);
  const int w = picture.width(), h = picture.height();
  painter.fillRect(QRectF(w * 0.3, h * 0.45, w * 0.2, h * 0.55), Qt::white);
  return mask;
}

/// A depth estimate nearer towards the bottom.
DepthMap groundDepth() {
  DepthMap d;
  d.width = 16;
  d.height = 12;
  // Rows run from 0 at the top to 11 / 11 = 1 at the bottom. The map is much smaller than the
  // pictures, so its users have to scale it.
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      d.values.push_back(float(y) / (d.height - 1));
  return d;
}

class VolumetricLightingTest : public ::testing::Test {
protected:
  // A missing subject shows in two ways: the mask request throws, while the outline request
  // returns nothing. A missing depth estimate is an empty optional and no error.
  void install(bool subject, bool depth) {
    SceneAnalysis fake;
    fake.subjectMask = [this, subject](const PixelImage& picture) -> QImage {
      // Counted before the throw, so that a failed request is counted as well.
      ++masks;
      if (!subject)
        throw UserError(QStringLiteral("no subject"));
      return figureMask(picture.image());
    };
    fake.subjectOutline = [subject](const PixelImage& picture) -> std::optional<QImage> {
      return subject ? std::optional<QImage>(figureMask(picture.image())) : std::nullopt;
    };
    fake.depthMap = [this, depth](const PixelImage&) -> std::optional<DepthMap> {
      ++depths;
      return depth ? std::optional<DepthMap>(groundDepth()) : std::nullopt;
    };
    installSceneAnalysis(fake);
  }
  void TearDown() override { resetSceneAnalysis(); }

  // The counts are shared by all renders of the process and never start from zero here, so only
  // the difference from an earlier snapshot says anything.
  static VolumetricLighting::Counts since(const VolumetricLighting::Counts& before) {
    const VolumetricLighting::Counts now = VolumetricLighting::counts();
    return {now.scenes - before.scenes, now.depths - before.depths, now.beams - before.beams,
            now.composites - before.composites};
  }

  std::atomic<int> masks{0};
  std::atomic<int> depths{0};
};

} // namespace

TEST_F(VolumetricLightingTest, IntensityAndHazeZeroGiveThePictureWithoutAnyAnalysis) {
  install(true, true);
  const PixelImage picture(scene());
  VolumetricLightSettings s;
  s.intensity = 0;
  s.haze = 0;
  const VolumetricLighting::Counts before = VolumetricLighting::counts();
  const QImage out = VolumetricLighting::render(picture, s, QPointF(48, 10));
  // Equal cache keys mean that the result shares the picture's pixel data, which is stricter than
  // equal pixels.
  EXPECT_EQ(out.cacheKey(), picture.image().cacheKey()) << "the very same picture";
  const VolumetricLighting::Counts ran = since(before);
  EXPECT_EQ(ran.scenes + ran.depths + ran.beams + ran.composites, 0u);
  EXPECT_EQ(masks, 0);
  EXPECT_EQ(depths, 0);
}

TEST_F(VolumetricLightingTest, ASliderReRunsOnlyWhatItChanges) {
  install(true, true);
  const PixelImage picture(scene());
  VolumetricLightSettings s;
  s.length = 60;
  const QPointF light(48, 10);
  VolumetricLighting::Counts before = VolumetricLighting::counts();
  const QImage first = VolumetricLighting::render(picture, s, light);
  VolumetricLighting::Counts ran = since(before);
  EXPECT_EQ(ran.scenes, 1u);
  EXPECT_EQ(ran.depths, 1u);
  EXPECT_EQ(ran.beams, 1u);

  struct Case {
    const char* name;
    void (*change)(VolumetricLightSettings&);
    QPointF light;
    std::uint64_t depths, beams;
  };
  // The last two numbers are the depth and beam steps expected to run again. Distance, haze and
  // colour need only a new composite; the light's position and the shafts need new beams; depth
  // contrast needs a new depth but keeps the beams.
  const Case cases[] = {
      {"distance", [](VolumetricLightSettings& v) { v.distance = 80; }, light, 0, 0},
      {"haze", [](VolumetricLightSettings& v) { v.haze = 20; }, light, 0, 0},
      {"colour",
       [](VolumetricLightSettings& v) {
         v.color = {0.2, 0.4, 1};
       },
       light, 0, 0},
      {"the light moved", [](VolumetricLightSettings&) {}, QPointF(10, 10), 0, 1},
      {"shafts", [](VolumetricLightSettings& v) { v.shafts = 50; }, light, 0, 1},
      {"depth contrast", [](VolumetricLightSettings& v) { v.depthContrast = 40; }, light, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumetricLightSettings changed = s;
    c.change(changed);
    // Start from the first settings' entries each time.
    VolumetricLighting::render(picture, s, light);
    before = VolumetricLighting::counts();
    const QImage out = VolumetricLighting::render(picture, changed, c.light);
    ran = since(before);
    EXPECT_EQ(ran.scenes, 0u);
    EXPECT_EQ(ran.depths, c.depths);
    EXPECT_EQ(ran.beams, c.beams);
    EXPECT_EQ(ran.composites, 1u);
    EXPECT_NE(out, first);
  }
  // The first render and two for each of the six cases make thirteen, all served by one mask.
  EXPECT_EQ(masks, 1) << "one subject question for the picture";

  before = VolumetricLighting::counts();
  VolumetricLighting::render(PixelImage(picture.image().copy()), s, light);
  EXPECT_EQ(since(before).scenes, 1u) << "an equal copy is another picture";
}

TEST_F(VolumetricLightingTest, WithoutSubjectOrDepthItStillRendersAndAsksForDepthAgain) {
  install(false, false);
  const PixelImage picture(scene());
  VolumetricLightSettings s;
  const QImage a = VolumetricLighting::render(picture, s, QPointF(48, 10));
  const QImage b = VolumetricLighting::render(picture, s, QPointF(48, 10));
  EXPECT_EQ(a, b);
  EXPECT_NE(a.convertToFormat(QImage::Format_RGBA8888_Premultiplied), picture.image());
  EXPECT_EQ(masks, 1) << "a failed subject is remembered for the image";
  EXPECT_EQ(depths, 2) << "no estimate is kept, so the next render asks again";
  // The picture counts as known although its subject request failed, while an equal copy does not.
  EXPECT_TRUE(VolumetricLighting::knowsSubject(picture));
  EXPECT_FALSE(VolumetricLighting::knowsSubject(PixelImage(picture.image().copy())));
}

TEST(VolumetricLightingAnalysisTest, TheLightStandsAtTheBrightestRegion) {
  QImage black(40, 30, QImage::Format_RGBA8888_Premultiplied);
  black.fill(Qt::black);
  // With no brightest region to choose, the light goes to the middle of the picture.
  EXPECT_EQ(VolumetricLighting::lightCenter(black), QPointF(20, 15));

  QImage wide(1000, 250, QImage::Format_RGBA8888_Premultiplied);
  wide.fill(QColor(10, 10, 10));
  // The temporary painter ends with this statement, so nothing is still drawing on the image when
  // it is read.
  QPainter(&wide).fillRect(QRect(800, 50, 60, 60), Qt::white);
  const QPointF light = VolumetricLighting::lightCenter(wide);
  const double cell = 1000.0 / 64;
  // The light sits at the centre of a cell when the long side is split into 64, each 15.625 wide
  // here. Cell 52, for example, has its centre at 820.3125; less half a cell that is 812.5, or
  // exactly 52 cells.
  EXPECT_NEAR(std::fmod(light.x() - cell / 2, cell), 0, 1e-9);
  EXPECT_GT(light.x(), 800);
  EXPECT_LT(light.x(), 860);
  EXPECT_GT(light.y(), 50);
  EXPECT_LT(light.y(), 110);

  QImage twins(64, 64, QImage::Format_RGBA8888_Premultiplied);
  twins.fill(Qt::black);
  QPainter painter(&twins);
  painter.fillRect(QRect(40, 10, 6, 6), Qt::white);
  painter.fillRect(QRect(10, 40, 6, 6), Qt::white);
  painter.end();
  // Both patches are equally bright and large; the one at y = 10 wins over the one at y = 40.
  EXPECT_LT(VolumetricLighting::lightCenter(twins).y(), 32) << "the region found first wins";
}

TEST(VolumetricLightingAnalysisTest, TheHazeRangeFollowsDistanceAndDepth) {
  // Without depth values the range comes from the distance alone and is 0.5 wide.
  auto [start, end] = VolumetricLighting::hazeRange(nullptr, 30);
  EXPECT_FLOAT_EQ(start, 0.18f);
  EXPECT_FLOAT_EQ(end, 0.68f);
  const std::vector<float> farness{0.0f, 0.2f, 0.4f, 0.95f, 0.99f};
  // The farthest value, 0.99, is held to 0.9. The end keeps at least 0.45 beyond the start, so it
  // may lie above 1.
  std::tie(start, end) = VolumetricLighting::hazeRange(&farness, 100);
  EXPECT_FLOAT_EQ(start, 0.9f) << "the farthest, at most 0.9";
  EXPECT_GE(end, start + 0.45f);
  // The values are in ascending order and the fraction picks a position among them: 0.5 of five
  // values is the third. Fractions outside 0 to 1 give the first or the last value.
  EXPECT_EQ(VolumetricLighting::quantile(farness, 0.5), 0.4f);
  EXPECT_EQ(VolumetricLighting::quantile(farness, -1), 0.0f);
  EXPECT_EQ(VolumetricLighting::quantile(farness, 7), 0.99f);
}

TEST(VolumetricLightingAnalysisTest, ContrastRanksDepthsAndAClearSubjectStaysNear) {
  DepthMap d;
  d.width = 3;
  d.height = 1;
  d.values = {0.9f, 0.1f, 0.5f};
  // Full contrast spreads the depths over 0 to 1 by their order: 0.1 becomes 0, 0.5 becomes 0.5
  // and 0.9 becomes 1.
  EXPECT_EQ(d.withContrast(1).values, (std::vector<float>{1, 0, 0.5f}));
  EXPECT_EQ(d.withContrast(0).values, d.values);

  const DepthMap ground = groundDepth();
  LensPlane outline(40, 30, 1);
  for (int y = 10; y < 30; ++y)
    for (int x = 12; x < 24; ++x)
      outline.row(y)[x] = 1;
  // The outline starts a third of the way down, where the ground estimate is far below 0.9, so the
  // result there must come from lifting the subject. The small tolerance allows for float
  // rounding.
  const LensPlane clear = VolumetricLighting::composedDepth(ground, &outline, true, 40, 30);
  for (int y = 10; y < 30; ++y)
    for (int x = 12; x < 24; ++x)
      ASSERT_GE(clear.row(y)[x], 0.9f - 1e-5f) << x << "," << y;
  const LensPlane plain = VolumetricLighting::composedDepth(ground, nullptr, true, 40, 30);
  EXPECT_LT(plain.row(12)[18], 0.9f) << "without an outline the estimate is used as it is";
}

TEST_F(VolumetricLightingTest, TheDepthPictureIsOpaqueGreyOfThePicturesSize) {
  install(true, false);
  const PixelImage picture(scene());
  EXPECT_FALSE(VolumetricLighting::depthLayerImage(picture, {}));
  // The same picture now gets an estimate, so the empty answer above must not have been kept for
  // it.
  install(true, true);
  const std::optional<QImage> depth = VolumetricLighting::depthLayerImage(picture, {});
  ASSERT_TRUE(depth);
  EXPECT_EQ(depth->size(), picture.image().size());
  // Column 60 is clear of the figure, which ends at x = 32, so the two samples compare ground near
  // the top and the bottom only.
  const QColor top = depth->pixelColor(60, 1), bottom = depth->pixelColor(60, 46);
  EXPECT_EQ(top.alpha(), 255);
  EXPECT_EQ(top.red(), top.green());
  EXPECT_LT(top.red(), bottom.red()) << "white is near";
}
