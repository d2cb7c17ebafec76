/*
 * Renders rim light over a small drawn portrait and checks when the subject mask is computed, what
 * the lights and the glow change, and how a failed analysis ends. The fixture replaces the scene
 * analysis with a fake that returns a known disc and counts its calls, so no real model decides
 * the result. Masks belong to a PixelImage object and its serial, which is why the tests reuse one
 * object or copy it on purpose.
 */
#include "render/filters/RimLighting.h"

#include "render/filters/SceneAnalysis.h"
#include "vision/SubjectRemovalFailure.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>

using namespace velmora;

namespace {

/// A dark backdrop with a lighter disc in the middle: the subject.
QImage portrait(int w = 48, int h = 40) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(30, 40, 60));
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 160, 130));
  painter.drawEllipse(QRectF(w * 0.25, h * 0.2, w * 0.5, h * 0.6));
  return image;
}

// The ellipse must match the one in portrait(), or the lit edge would no longer follow the visible
// disc.
QImage discMask(const QImage& picture) {
  QImage mask(picture.size(), QImage::Format_Grayscale8);
  mask.fill(0);
  QPainter painter(&mask);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const int w = picture.width(), h = picture.height();
  painter.drawEllipse(QRectF(w * 0.25, h * 0.2, w * 0.5, h * 0.6));
  return mask;
}

class RimLightingTest : public ::testing::Test {
protected:
  void SetUp() override {
    SceneAnalysis fake;
    // The fake holds a pointer to the fixture for its counter, so TearDown has to remove it from
    // the shared analysis before the fixture goes away.
    fake.subjectMask = [this](const PixelImage& picture) {
      ++masks;
      return discMask(picture.image());
    };
    installSceneAnalysis(fake);
  }
  void TearDown() override { resetSceneAnalysis(); }

  std::atomic<int> masks{0};
};

} // namespace

TEST_F(RimLightingTest, TheMaskIsComputedOncePerImageObjectAndAgainForAnEqualCopy) {
  const PixelImage picture(portrait());
  RimLighting::render(picture, RimLightSettings{});
  RimLighting::render(picture, RimLightSettings{});
  EXPECT_EQ(masks, 1);
  EXPECT_TRUE(RimLighting::holdsMask(picture.serial()));
  const PixelImage copy(picture.image().copy());
  RimLighting::render(copy, RimLightSettings{});
  EXPECT_EQ(masks, 2) << "an equal copy is another image";
  // Rendering the copy also displaces the first picture's mask.
  EXPECT_FALSE(RimLighting::holdsMask(picture.serial()));
}

TEST_F(RimLightingTest, LightsAddLightAtTheEdgeAndUnlitSettingsLeaveThePicture) {
  const PixelImage picture(portrait());
  // QImage compares unequal when formats differ, so the result is brought to the picture's format
  // first; otherwise the check below could pass without any light.
  const QImage lit = RimLighting::render(picture, RimLightSettings{})
                         .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  EXPECT_NE(lit, picture.image());
  int brighter = 0;
  for (int y = 0; y < lit.height(); ++y)
    for (int x = 0; x < lit.width(); ++x)
      brighter += lit.pixelColor(x, y).red() > picture.image().pixelColor(x, y).red();
  EXPECT_GT(brighter, 0);

  RimLightSettings unlit;
  // The picture must come back unchanged in both ways of being unlit: a light without strength,
  // and an empty list.
  unlit.lights[0].strength = 0;
  EXPECT_EQ(RimLighting::render(picture, unlit), picture.image());
  unlit.lights.clear();
  EXPECT_EQ(RimLighting::render(picture, unlit), picture.image());
}

TEST_F(RimLightingTest, ALightAtStrengthZeroAddsNothingAndTheGlowStaysOutsideTheSubject) {
  const PixelImage picture(portrait());
  RimLightSettings one;
  one.glow = 0;
  RimLightSettings withDark = one;
  // nextLight() only hands out a light; it takes part once it has been appended.
  RimLight off = withDark.nextLight();
  off.strength = 0;
  withDark.lights.append(off);
  EXPECT_EQ(RimLighting::render(picture, one), RimLighting::render(picture, withDark));

  RimLightSettings glowing = one;
  glowing.glow = 80;
  // The small picture blurs its glow at full size, the large one reduced.
  for (const PixelImage& image : {picture, PixelImage(portrait(560, 400))}) {
    const int w = image.width(), h = image.height();
    const QImage plain = RimLighting::render(image, one);
    const QImage halo = RimLighting::render(image, glowing);
    // The centre lies well inside the disc, where the glow must change nothing, while the pictures
    // as a whole must differ.
    EXPECT_EQ(plain.pixelColor(w / 2, h / 2), halo.pixelColor(w / 2, h / 2)) << "the middle, " << w;
    EXPECT_NE(plain, halo) << w;
  }
}

TEST_F(RimLightingTest, WithoutASubjectTheRenderFailsWithTheAnalysisError) {
  // This replaces the fake from SetUp. The error has to reach the caller, and no mask may be kept
  // for the picture.
  SceneAnalysis none;
  none.subjectMask = [](const PixelImage&) -> QImage { throw SubjectRemovalFailure::noSubject(); };
  installSceneAnalysis(none);
  const PixelImage picture(portrait());
  EXPECT_THROW(RimLighting::render(picture, RimLightSettings{}), SubjectRemovalFailure);
  EXPECT_FALSE(RimLighting::holdsMask(picture.serial()));
}
