// The Hue/Saturation render through the colour cube, against the colour rule applied to each pixel.
#include "session/adjustments/HueSaturationJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace velmora;

TEST(HueSaturationJobTest, RenderedPixelsStayCloseToTheDirectRule) {
  // Every colour on a coarse grid of the 8-bit cube, opaque.
  QImage image(64, 64, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int i = y * 64 + x;
      const int r = (i % 16) * 17, g = (i / 16 % 16) * 17, b = (i / 256 % 16) * 17;
      image.setPixelColor(x, y, QColor(r, g, b));
    }
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[ColorRange::master] = {-20, 30, 10};
  settings.adjustments[ColorRange::blues] = {45, -40, -15};
  HueSaturationJob job;
  job.image = PixelImage(image);
  job.settings = settings;
  job.thumbnail = true;
  const AdjustedPixels out = job.adjustedPixels();
  ASSERT_TRUE(out.thumbnail);
  const std::vector<RangeAdjustment> table = hueSaturationTable(settings);
  double worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const QColor in = image.pixelColor(x, y);
      const std::array<double, 3> expected =
          adjustHueSaturation(settings, table, {in.redF(), in.greenF(), in.blueF()});
      const QColor got = out.image.pixelColor(x, y);
      worst = std::max({worst, std::abs(got.redF() - expected[0]),
                        std::abs(got.greenF() - expected[1]), std::abs(got.blueF() - expected[2])});
    }
  // The cube's 33 points interpolate the rule; where the blues' shift fades
  // out between lattice points the worst channel is off by 0.041 (10.4 of
  // 255 levels) for these settings.
  std::cout << "worst channel error against the direct rule: " << worst << " (" << worst * 255
            << " of 255)\n";
  EXPECT_LT(worst, 0.05);
}

TEST(HueSaturationJobTest, ASelectionWithoutCoverageLeavesThePixels) {
  QImage image(4, 4, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(200, 40, 40, 128));
  HueSaturationJob job;
  job.image = PixelImage(image);
  job.settings = HueSaturationSettings::neutral();
  job.settings.adjustments[ColorRange::master] = {180, 0, 0};
  const QImage adjusted = job.render().image;
  EXPECT_EQ(adjusted.pixelColor(0, 0).alpha(), 128) << "alpha kept";
  EXPECT_GT(adjusted.pixelColor(0, 0).green(), adjusted.pixelColor(0, 0).red());
  EXPECT_FALSE(job.render().thumbnail);
  job.selection = SelectionClip{};
  EXPECT_EQ(job.render().image, image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}
