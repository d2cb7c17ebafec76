/*
 * Runs warp() on small pictures and compares the target bytes with pixels picked by simple index
 * rules, or with bounds the output must keep. A test fills a source with known values, gives the
 * target a size and starting content, describes the map from target to source, and inspects the
 * target after the call. Expected indices rest on pixel (x, y) having its centre at (x + 0.5, y +
 * 0.5). The tests share no state, so their order does not matter.
 */
#include "kernels/KernelError.h"
#include "kernels/resample/Resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

// The views from source() and target() point into pixels, so the struct must outlive them and the
// vector must not be resized while one is in use. Rows are packed: the row stride equals the
// width.
struct Grey {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  ResampleSource source() const { return {pixels.data(), width, height, size_t(width)}; }
  ResampleTarget target() { return {pixels.data(), width, height, size_t(width)}; }
};

Grey ramp(int width, int height) {
  Grey g{width, height, std::vector<std::uint8_t>(size_t(width * height))};
  // Direct neighbours differ by 37 across and 91 down, modulo 256, so a read that is one pixel off
  // along either axis gives another value.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      g.pixels[size_t(y * width + x)] = std::uint8_t((x * 37 + y * 91) % 256);
  return g;
}

/// The map taking target pixel (x, y) to source (ax + by + c, dx + ey + f).
WarpMap affine(double a, double b, double c, double d, double e, double f) {
  // The bottom row 0, 0, 1 keeps w at 1 for every pixel, so these maps have no perspective.
  return {{a, b, c, d, e, f, 0, 0, 1}};
}

} // namespace

TEST(WarpTest, MapsThatHitPixelCentresCopyExactly) {
  // Quarter turns, mirrors and whole-pixel shifts land every target centre
  // on a source centre, so the kernel reads exactly one tap.
  const Grey source = ramp(7, 5);
  struct Case {
    const char* name;
    int width, height;
    WarpMap map;
    int (*sourceX)(int x, int y);
    int (*sourceY)(int x, int y);
  };
  // The constants follow from the half-pixel centres. In the mirror, target column 0 has its
  // centre at 0.5 and maps to 7 - 0.5 = 6.5, the centre of source column 6. In the quarter turn,
  // target (0, 0) maps to (0.5, 4.5), which is source pixel (0, 4), and the target swaps width and
  // height.
  const Case cases[] = {
      {"identity", 7, 5, affine(1, 0, 0, 0, 1, 0), [](int x, int) { return x; },
       [](int, int y) { return y; }},
      {"mirror x", 7, 5, affine(-1, 0, 7, 0, 1, 0), [](int x, int) { return 6 - x; },
       [](int, int y) { return y; }},
      {"quarter turn", 5, 7, affine(0, 1, 0, -1, 0, 5), [](int, int y) { return y; },
       [](int x, int) { return 4 - x; }},
      {"half turn", 7, 5, affine(-1, 0, 7, 0, -1, 5), [](int x, int) { return 6 - x; },
       [](int, int y) { return 4 - y; }},
      {"shift", 4, 3, affine(1, 0, 2, 0, 1, 1), [](int x, int) { return x + 2; },
       [](int, int y) { return y + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grey target{c.width, c.height, std::vector<std::uint8_t>(size_t(c.width * c.height))};
    warp(ResampleLayout::grey8, source.source(), target.target(), c.map);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(target.pixels[size_t(y * c.width + x)],
                  source.pixels[size_t(c.sourceY(x, y) * 7 + c.sourceX(x, y))])
            << x << "," << y;
  }
}

TEST(WarpTest, OutsideValueFillsAroundTheSourceAndConstantsStayConstant) {
  Grey white{8, 8, std::vector<std::uint8_t>(64, 255)};
  Grey target{20, 20, std::vector<std::uint8_t>(400, 7)};
  WarpOptions options;
  options.outside = 255;
  // Turned by 30° about the target centre: every tap reads 255, inside or out.
  const double c = 0.8660254037844386, s = 0.5;
  // The constant terms send target point (10, 10) to source point (4, 4), so the centre of one
  // picture lands on the centre of the other.
  warp(ResampleLayout::grey8, white.source(), target.target(),
       affine(c, s, 4 - c * 10 - s * 10, -s, c, 4 + s * 10 - c * 10), options);
  for (std::uint8_t v : target.pixels)
    ASSERT_EQ(v, 255);

  // With black outside, far pixels are black and the centre stays white.
  options.outside = 0;
  warp(ResampleLayout::grey8, white.source(), target.target(),
       affine(c, s, 4 - c * 10 - s * 10, -s, c, 4 + s * 10 - c * 10), options);
  // The centre of target pixel (0, 0) maps to about (-9.0, 0.5), far left of the source, while
  // that of (10, 10) maps to about (4.7, 4.2), near its middle.
  EXPECT_EQ(target.pixels[0], 0);
  EXPECT_EQ(target.pixels[10 * 20 + 10], 255);
}

TEST(WarpTest, RGBAStaysPremultipliedAndPointsBehindTheHorizonAreClear) {
  // Opaque red with a sharp transparent edge: overshoot of the kernel must
  // not give colour above alpha.
  std::vector<std::uint8_t> source(16 * 4 * 4, 0);
  // Columns 0 to 7 are red and 8 to 15 stay clear, so the edge at source x = 8 falls at 8 / 0.4 =
  // 20 in the target.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      std::uint8_t* p = &source[size_t((y * 16 + x) * 4)];
      p[0] = 255;
      p[3] = 255;
    }
  std::vector<std::uint8_t> target(40 * 8 * 4, 99);
  // Enlarged 2.5 times across: Lanczos rings at the edge.
  warp(ResampleLayout::rgba8, {source.data(), 16, 4, 64}, {target.data(), 40, 8, 160},
       affine(0.4, 0, 0, 0, 0.5, 0));
  for (size_t i = 0; i < target.size(); i += 4)
    for (int ch = 0; ch < 3; ++ch)
      ASSERT_LE(target[i + size_t(ch)], target[i + 3]);
  // A projective map whose w is negative everywhere reads nothing.
  warp(ResampleLayout::rgba8, {source.data(), 16, 4, 64}, {target.data(), 40, 8, 160},
       {{1, 0, 0, 0, 1, 0, 0, 0, -1}});
  // The target still holds the red picture of the first warp, so zeros here mean that clear pixels
  // are written, not skipped.
  for (std::uint8_t v : target)
    ASSERT_EQ(v, 0);
}

TEST(WarpTest, ClipTriangleLeavesOtherPixelsAlone) {
  const Grey source = ramp(6, 6);
  Grey target{6, 6, std::vector<std::uint8_t>(36, 42)};
  const double triangle[6] = {0, 0, 6, 0, 6, 6}; // upper-right half, diagonal included
  WarpOptions options;
  options.clipTriangle = triangle;
  warp(ResampleLayout::grey8, source.source(), target.target(), affine(1, 0, 0, 0, 1, 0), options);
  // Centres with x equal to y lie exactly on the edge from (6, 6) to (0, 0) and count as covered;
  // pixels below that edge keep the 42 they started with.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(target.pixels[size_t(y * 6 + x)], x >= y ? source.pixels[size_t(y * 6 + x)] : 42);
}

TEST(WarpTest, RefusesBadInput) {
  const Grey source = ramp(4, 4);
  Grey target{4, 4, std::vector<std::uint8_t>(16)};
  // Four float pixels need 16 bytes a row, but these views give a stride of 4. The next call gives
  // a target stride of 2 for four one-byte pixels.
  EXPECT_THROW(warp(ResampleLayout::greyFloat, source.source(), target.target(), {}), KernelError);
  EXPECT_THROW(warp(ResampleLayout::grey8, source.source(), {target.pixels.data(), 4, 4, 2}, {}),
               KernelError);
  WarpMap broken;
  broken.m[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(warp(ResampleLayout::grey8, source.source(), target.target(), broken), KernelError);
}

TEST(WarpTest, NearestTakesThePixelHoldingEachMappedCentre) {
  const Grey source = ramp(7, 5);
  struct Case {
    const char* name;
    WarpMap map;
    int (*sourceX)(double x, double y);
    int (*sourceY)(double x, double y);
  };
  // Centres land between source centres: the kernel would blend, nearest
  // takes the pixel that holds the point.
  const Case cases[] = {
      {"enlarge 2.5", affine(0.4, 0, 0.1, 0, 0.4, 0.3),
       [](double x, double) { return int(0.4 * x + 0.1); },
       [](double, double y) { return int(0.4 * y + 0.3); }},
      {"shift by a third", affine(1, 0, 1.0 / 3, 0, 1, 0),
       [](double x, double) { return int(x + 1.0 / 3); }, [](double, double y) { return int(y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grey target{9, 6, std::vector<std::uint8_t>(54)};
    WarpOptions options;
    options.nearest = true;
    options.outside = 200;
    warp(ResampleLayout::grey8, source.source(), target.target(), c.map, options);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        // Truncation equals floor because the mapped coordinates are positive. In the shift case,
        // column 6 maps to 6.83 and reads source column 6, while column 7 maps to 7.83, past the 7
        // columns, and takes the outside value 200.
        const int sx = c.sourceX(x + 0.5, y + 0.5), sy = c.sourceY(x + 0.5, y + 0.5);
        const int expected = sx < 7 && sy < 5 ? source.pixels[size_t(sy * 7 + sx)] : 200;
        ASSERT_EQ(target.pixels[size_t(y * 9 + x)], expected) << x << "," << y;
      }
  }
}
