// Upright guides, the corners of the manual perspective and the warp.
#include "render/cameraraw/CameraRawGeometry.h"

#include "kernels/resample/Resampler.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

// Guides are lines given by two end points in fractions of the picture. A single guide is
// straightened by rotation: the slight slope by 3.58° to level, the one at 88° by 2° to upright.
// With a second guide the correction moves to the keystone axes, vertical for one at 80° and
// horizontal for one at −30°.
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

// Corners run top-left, top-right, bottom-right, bottom-left with y measured upwards, which is why
// the top ones have y 50. Vertical 100 widens the top edge by 18 % of the width on either side,
// and the rectilinear projection takes 0.55 of that, 9.9.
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
  // An offset of 100 shifts by 15 % of each side: 15 of 100 and 7.5 of 50, starting from the
  // bottom-left corner at (0, 0).
  EXPECT_DOUBLE_EQ(corners[3].x(), 15);
  EXPECT_DOUBLE_EQ(corners[3].y(), 7.5);
  g = {};
  // The turn is about the centre (50, 25): the corner (100, 0) lies at (50, −25) from it, which
  // becomes (25, 50) and so (75, 75).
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
  // The same data pointer shows that the picture is handed back without being rendered again.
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
  // At scale −100 no box is covered, so the crop has nothing to enlarge and no size to divide by.
  g.scale = -100;
  g.constrainCrop = true;
  const QImage out = applyCameraRawGeometry(image, g);
  ASSERT_EQ(out.size(), image.size());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixel8(out, x, y)[3], 0);
}

TEST(CameraRawGeometryTest, EveryPixelIsWrittenAndTheCropFillsTheFrameFromTheCoveredBox) {
  // Red and green alone identify a pixel, since x · 4 and y · 6 stay below 256, so a crop read
  // from the wrong place shows.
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
    // The box starts inside out, so a frame without a covered pixel leaves left greater than right
    // and stops at the assertion after the loops.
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
    // The rule: the covered box enlarged uniformly to fill the frame,
    // centred, drawn without interpolation: each pixel is the box's pixel
    // under its centre, transparent beyond the enlarged box. Pixels whose
    // centre lies on a boundary between two are not judged.
    const double bw = right - left + 1, bh = bottom - top + 1;
    // The smaller ratio keeps the whole box in view. A box of 40 × 20 gives min(40 / 20, 61 / 40)
    // = 1.525, so it fills the width and ox is 0, with oy = (40 − 30.5) / 2 = 4.75 left above and
    // below.
    const double k = std::min(40 / bh, 61 / bw);
    const double ox = (61 - bw * k) / 2, oy = (40 - bh * k) / 2;
    g.constrainCrop = true;
    const QImage cropped = applyCameraRawGeometry(image, g);
    const auto onBoundary = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
    int judged = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 61; ++x) {
        const double sx = (x + 0.5 - ox) / k, sy = (y + 0.5 - oy) / k;
        if (onBoundary(sx) || onBoundary(sy))
          continue;
        ++judged;
        if (sx < 0 || sy < 0 || sx > bw || sy > bh) {
          ASSERT_EQ(pixel8(cropped, x, y)[3], 0) << x << "," << y;
          continue;
        }
        ASSERT_EQ(pixel8(cropped, x, y),
                  pixel8(warpedFrame, left + int(std::floor(sx)), top + int(std::floor(sy))))
            << x << "," << y;
      }
    // Guards against the boundary test skipping so much that the comparison proves little: more
    // than 1220 pixels have to count.
    EXPECT_GT(judged, 61 * 40 / 2);
  }
}

namespace {

/// The projective map taking the four corners (target pixels, rows from the
/// top) to the frame's corners, solved in long double: the warp of the rule.
WarpMap cornersToFrame(const std::array<QPointF, 4>& corners, double w, double h) {
  const QPointF frame[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  // Eight unknowns, m[0] to m[7], with the right-hand side in the ninth column. Each corner gives
  // two rows, from u · (m6 x + m7 y + 1) = m0 x + m1 y + m2 and the same form for v.
  long double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const long double x = corners[std::size_t(i)].x(), y = corners[std::size_t(i)].y();
    const long double u = frame[i].x(), v = frame[i].y();
    long double* r0 = a[2 * i];
    long double* r1 = a[2 * i + 1];
    r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u * x, r0[7] = -u * y, r0[8] = u;
    r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v * x, r1[7] = -v * y, r1[8] = v;
  }
  // Gauss-Jordan elimination. The pivot search is needed because a corner with x 0 can put a zero
  // in the first diagonal place. Clearing each column above and below the diagonal means no back
  // substitution follows. The corners must not have three in one line, or no usable pivot is left.
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
        pivot = r;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 8; ++r)
      if (r != c) {
        const long double f = a[r][c] / a[c][c];
        for (int k = c; k < 9; ++k)
          a[r][k] -= f * a[c][k];
      }
  }
  WarpMap map;
  for (int i = 0; i < 8; ++i)
    map.m[i] = double(a[i][8] / a[i][i]);
  // A projective map is fixed only up to a common factor, which setting the last element to 1
  // settles.
  map.m[8] = 1;
  return map;
}

} // namespace

// Turns, scales, aspect and offsets keep the picture a parallelogram, and its
// map is solved as an affine one; it stays within one level of the warp
// through the map solved as a projective one, and keystones are unchanged.
TEST(CameraRawGeometryTest, ParallelogramsWarpWithinALevelOfTheProjectiveMap) {
  // The pattern wraps at 256 and jumps between neighbours, so a small shift in sampling shows up
  // in the bytes.
  const QImage image = eightBitImage(61, 40, [](int x, int y) -> Pixel8 {
    const int r = (x * 37 + y * 11) & 255, g = (x * x + y * 7) & 255, b = (x ^ (y * 5)) & 255;
    return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
  });
  struct Case {
    const char* name;
    double vertical, horizontal, rotate, aspect, scale, offsetX, offsetY;
  };
  const Case cases[] = {
      {"turned", 0, 0, 5, 0, 0, 0, 0},    {"turned a little", 0, 0, 0.3, 0, 0, 0, 0},
      {"smaller", 0, 0, 0, 0, -20, 0, 0}, {"wider and turned", 0, 0, -7, 30, 0, 0, 0},
      {"moved", 0, 0, 0, 0, 0, 40, -30},  {"everything", 0, 0, 12, -40, 15, 10, 5},
      {"keystone", 10, 0, 0, 0, 0, 0, 0}, {"keystone, turned", 0, -30, 8, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRawGeometrySettings g;
    g.vertical = c.vertical, g.horizontal = c.horizontal, g.rotate = c.rotate;
    g.aspect = c.aspect, g.scale = c.scale, g.offsetX = c.offsetX, g.offsetY = c.offsetY;
    std::array<QPointF, 4> corners =
        perspectiveCorners(61, 40, c.vertical, c.horizontal, c.rotate, g);
    // The corners have y upwards, while the warp counts rows from the top.
    for (QPointF& p : corners)
      p.setY(40 - p.y());
    QImage expected(image.size(), QImage::Format_RGBA8888_Premultiplied);
    warp(ResampleLayout::rgba8, {image.constBits(), 61, 40, std::size_t(image.bytesPerLine())},
         {expected.bits(), 61, 40, std::size_t(expected.bytesPerLine())},
         cornersToFrame(corners, 61, 40));
    const QImage out = applyCameraRawGeometry(image, g);
    int differing = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 61; ++x)
        for (int k = 0; k < 4; ++k) {
          const int d = std::abs(pixel8(out, x, y)[k] - pixel8(expected, x, y)[k]);
          ASSERT_LE(d, 1) << x << "," << y;
          differing += d;
        }
    // As no channel is off by more than 1, the sum counts the channels that differ; 9760 / 1000 in
    // whole numbers allows 9.
    EXPECT_LE(differing, 61 * 40 * 4 / 1000) << "channels a level apart";
  }
}
