// Upright guides, the corners of the manual perspective and the warp.
#include "render/cameraraw/CameraRawGeometry.h"

#include "kernels/Resampler.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

TEST(CameraRawGeometryTest, GuidesGiveRotationAndKeystoneCorrections) {
  struct Case {
    const char* name;
    std::vector<CameraRawGeometryGuide> guides;
    UprightCorrection expected;
  };
  const double nearlyVertical = 88 * M_PI / 180;
  const Case cases[] = {
      {"none", {}, {}},
      {"too short", {{0.5, 0.5, 0.50005, 0.5}}, {}},
      {"slight slope", {{0.1, 0.5, 0.9, 0.45}}, {0, 0, -std::atan2(-0.05, 0.8) * 180 / M_PI}},
      {"nearly vertical", {{0, 0, std::cos(nearlyVertical), std::sin(nearlyVertical)}}, {0, 0, 2}},
      {"second at 80 degrees",
       {{0, 0, 1, 0}, {0, 0, std::cos(80 * M_PI / 180), std::sin(80 * M_PI / 180)}},
       {25, 0, 0}},
      {"second at -30 degrees",
       {{0, 0, 1, 0}, {0, 0, std::cos(-30 * M_PI / 180), std::sin(-30 * M_PI / 180)}},
       {0, -25, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UprightCorrection r = guidedUprightCorrection(c.guides);
    EXPECT_NEAR(r.vertical, c.expected.vertical, 1e-9);
    EXPECT_NEAR(r.horizontal, c.expected.horizontal, 1e-9);
    EXPECT_NEAR(r.rotation, c.expected.rotation, 1e-9);
  }
}

TEST(CameraRawGeometryTest, CornersWidenShiftAndTurn) {
  CameraRawGeometrySettings g;
  auto corners = perspectiveCorners(100, 50, 100, 0, 0, g);
  EXPECT_DOUBLE_EQ(corners[0].x(), -18);
  EXPECT_DOUBLE_EQ(corners[1].x(), 118);
  EXPECT_DOUBLE_EQ(corners[0].y(), 50);
  g.projection = CameraRawProjection::rectilinear;
  corners = perspectiveCorners(100, 50, 100, 0, 0, g);
  EXPECT_NEAR(corners[0].x(), -9.9, 1e-9);
  g = {};
  g.offsetX = 100;
  g.offsetY = 100;
  corners = perspectiveCorners(100, 50, 0, 0, 0, g);
  EXPECT_DOUBLE_EQ(corners[3].x(), 15);
  EXPECT_DOUBLE_EQ(corners[3].y(), 7.5);
  g = {};
  corners = perspectiveCorners(100, 50, 0, 0, 90, g);
  EXPECT_NEAR(corners[2].x(), 75, 1e-9); // bottom-right turns to the top-right side
  EXPECT_NEAR(corners[2].y(), 75, 1e-9);
}

TEST(CameraRawGeometryTest, TheWarpLeavesUncoveredCornersTransparentAndTheCropFillsThem) {
  const QImage image = eightBitImage(60, 40, [](int, int) -> Pixel8 {
    return {200, 100, 50, 255};
  });
  CameraRawGeometrySettings g;
  g.upright = CameraRawUprightMode::guided; // without guides: not adjusted
  EXPECT_EQ(applyCameraRawGeometry(image, g).constBits(), image.constBits());
  g.rotate = 15;
  const QImage turned = applyCameraRawGeometry(image, g);
  EXPECT_EQ(turned.size(), image.size());
  EXPECT_EQ(pixel8(turned, 0, 0)[3], 0);
  EXPECT_EQ(pixel8(turned, 30, 20), (Pixel8{200, 100, 50, 255}));
  // Made smaller, the turned picture covers a box inside the frame, which
  // the crop enlarges to fill it.
  g.scale = -50;
  const QImage smaller = applyCameraRawGeometry(image, g);
  g.constrainCrop = true;
  const QImage cropped = applyCameraRawGeometry(image, g);
  int transparent = 0, turnedTransparent = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      transparent += pixel8(cropped, x, y)[3] == 0;
      turnedTransparent += pixel8(smaller, x, y)[3] == 0;
    }
  EXPECT_LT(transparent, turnedTransparent);
  EXPECT_GT(transparent, 0); // corners inside the box stay transparent
}

TEST(CameraRawGeometryTest, APictureScaledToNothingLeavesATransparentFrame) {
  const QImage image = eightBitImage(8, 6, [](int, int) -> Pixel8 { return {9, 9, 9, 255}; });
  CameraRawGeometrySettings g;
  g.scale = -100;
  g.constrainCrop = true;
  const QImage out = applyCameraRawGeometry(image, g);
  ASSERT_EQ(out.size(), image.size());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixel8(out, x, y)[3], 0);
}

TEST(CameraRawGeometryTest, EveryPixelIsWrittenAndTheCropFillsTheFrameFromTheCoveredBox) {
  const QImage image = eightBitImage(61, 40, [](int x, int y) -> Pixel8 {
    return {std::uint8_t(x * 4), std::uint8_t(y * 6), std::uint8_t((x * y) & 255), 255};
  });
  struct Case {
    const char* name;
    void (*set)(CameraRawGeometrySettings&);
  };
  const Case cases[] = {
      {"turned and smaller", [](auto& g) { g.rotate = 15, g.scale = -50; }},
      {"keystone, smaller", [](auto& g) { g.vertical = 60, g.scale = -30; }},
      {"moved right and up", [](auto& g) { g.offsetX = 100, g.offsetY = 60, g.scale = -20; }},
      {"wider, turned back", [](auto& g) { g.aspect = 80, g.rotate = -30, g.horizontal = -40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRawGeometrySettings g;
    c.set(g);
    // Memory handed back full of junk, so a pixel the render leaves
    // unwritten shows.
    for (int i = 0; i < 4; ++i) {
      QImage junk(image.size(), QImage::Format_RGBA8888_Premultiplied);
      junk.fill(0xab);
    }
    const QImage warpedFrame = applyCameraRawGeometry(image, g);
    int left = 61, top = 40, right = -1, bottom = -1;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 61; ++x) {
        const Pixel8 p = pixel8(warpedFrame, x, y);
        if (p[3] == 0) {
          ASSERT_EQ(p, (Pixel8{0, 0, 0, 0})) << x << "," << y;
          continue;
        }
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    ASSERT_LE(left, right);
    // The rule: the covered box enlarged uniformly to fill the frame, centred.
    const double bw = right - left + 1, bh = bottom - top + 1;
    const double k = std::min(40 / bh, 61 / bw);
    WarpMap fit;
    fit.m[0] = 1 / k;
    fit.m[2] = left - (61 - bw * k) / 2 / k;
    fit.m[4] = 1 / k;
    fit.m[5] = top - (40 - bh * k) / 2 / k;
    QImage expected(image.size(), QImage::Format_RGBA8888_Premultiplied);
    warp(ResampleLayout::rgba8,
         {warpedFrame.constBits(), 61, 40, std::size_t(warpedFrame.bytesPerLine())},
         {expected.bits(), 61, 40, std::size_t(expected.bytesPerLine())}, fit);
    g.constrainCrop = true;
    const QImage cropped = applyCameraRawGeometry(image, g);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 61; ++x)
        ASSERT_EQ(pixel8(cropped, x, y), pixel8(expected, x, y)) << x << "," << y;
  }
}
