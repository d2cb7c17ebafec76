/*
 * Tests local tone mapping byte for byte against referenceTone, a plain version of the whole
 * operator. The reference measures a key luminance, averages log luminance into a grid, smooths
 * that grid while keeping strong edges, and reads gains in stops from a table indexed by local
 * base and key. The mapping works in place, so the tests copy the input or compute the expected
 * picture before calling it. The key, the grid factor, the box mean, toneLevels and toneFactors
 * are also tested alone, the last two against an error bound instead of for equality.
 */
#include "kernels/develop/LocalToneMapping.h"

#include "kernels/KernelError.h"

#include "DevelopPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using velmora::test::DevelopPicture;
using velmora::test::Pixel;

namespace {

double decodeTone(double x) {
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// The exponent is 1 / 2.4 written out. Results above 1 after a gain are cut to 1 here, so a
// brightened channel ends at full value.
double encodeTone(double x) {
  if (x <= 0)
    return 0;
  if (x >= 1)
    return 1;
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

// Undoes the premultiplication before decoding; the alpha must not be 0.
double linearOf(std::uint8_t c, std::uint8_t a) {
  return decodeTone(std::min(double(c) / double(a), 1.0));
}

// The weights sum to 1, so white has luminance 1 and log level 0.
double luminanceOf(const Pixel& p) {
  return 0.2126 * linearOf(p[0], p[3]) + 0.7152 * linearOf(p[1], p[3]) +
         0.0722 * linearOf(p[2], p[3]);
}

/// A picture with smooth gradients, a hard edge, a few dark and translucent
/// pixels and some noise.
DevelopPicture scene(int width, int height) {
  DevelopPicture picture(width, height, 4242);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Pixel noisy = picture.pixel(x, y);
      const int r = 40 + 180 * x / width, g = (x > width / 2 ? 200 : 30) + (y * 50) / height,
                b = 90 + (noisy[0] % 20);
      Pixel p{std::uint8_t(std::min(r, 255)), std::uint8_t(std::min(g, 255)), std::uint8_t(b), 255};
      // Its luminance is about 1.08e-4, below the 1/8192 (1.22e-4) under which the operator leaves
      // a pixel alone.
      if ((x + y) % 17 == 0)
        p = {1, 0, 2, 255};
      // Comes last, so it wins where both patterns meet. The noise brings in alphas 0, 1, 128 and
      // 200.
      if ((x * 3 + y) % 23 == 0)
        p = noisy;
      picture.set(x, y, p);
    }
  return picture;
}

// Columns follow the local base relative to the key and rows follow the key, both in stops: index
// = (value − offset) / scale. With baseOffset −3 and baseScale 1.5, a base equal to the key reads
// column 2.
struct ToneSettings {
  int columns, rows;
  float baseOffset, baseScale, keyOffset, keyScale;
};

/// A table whose values change along every axis, in −1.5 … 1.5 stops.
std::vector<float> toneTable(int columns, int rows) {
  // Laid out plane by plane, then row by row, 3 * rows * columns values. Plane 0 is the plain
  // gain; planes 1 and 2 scale the detail above and below the local base.
  std::vector<float> table;
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        table.push_back(float(std::sin(1.3 * c + 0.7 * r + 2.1 * k)) * (k == 0 ? 1.5f : 0.6f));
  return table;
}

/// The tone operator written pixel by pixel, its box means by
/// boxMeanNormalized (tested on its own).
DevelopPicture referenceTone(const DevelopPicture& in, const std::vector<float>& table,
                             const ToneSettings& s) {
  const int w = in.width, h = in.height;
  double total = 0, count = 0, edgeTotal = 0, edgeCount = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = in.pixel(x, y);
      if (p[3] == 0)
        continue;
      const double l = luminanceOf(p);
      total += l;
      count += 1;
      // A pixel is on an edge when a direct neighbour inside the picture has another green byte.
      // The stored bytes are compared as they are, and the neighbour's alpha is not looked at.
      bool edge = false;
      const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
      for (int n = 0; n < 4; ++n) {
        const int nx = x + dx[n], ny = y + dy[n];
        if (nx >= 0 && nx < w && ny >= 0 && ny < h && in.pixel(nx, ny)[1] != p[1])
          edge = true;
      }
      if (edge) {
        edgeTotal += l;
        edgeCount += 1;
      }
    }
  // The key is the mean luminance of the edge pixels, or of all visible pixels if there is no
  // edge, or 0.18 if nothing is visible.
  const double key = edgeCount > 0 ? edgeTotal / edgeCount : count > 0 ? total / count : 0.18;
  // The floor of 1/8192 keeps the logarithm at −13 or above, even for black.
  const double keyLog = std::log2(std::max(key, 1.0 / 8192));
  // Below a short side of 768 each pixel is its own cell; from there on the short side is cut into
  // about 384 cells. 770 × 800 gives f = 2.
  const int f = std::min(w, h) < 768 ? 1 : std::min(w, h) / 384;
  // Rounded up, so a part-filled last column or row of pixels still gets a cell.
  const int gw = (w + f - 1) / f, gh = (h + f - 1) / f;
  std::vector<double> sums(std::size_t(gw * gh)), counts(std::size_t(gw * gh));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = in.pixel(x, y);
      if (p[3] == 0)
        continue;
      const std::size_t cell = std::size_t((y / f) * gw + x / f);
      // The cell holds the mean of the logarithms, not the logarithm of the mean, and every
      // visible pixel counts as 1 whatever its alpha.
      sums[cell] += std::log2(std::max(luminanceOf(p), 1.0 / 8192));
      counts[cell] += 1;
    }
  std::vector<float> plane(sums.size()), square(sums.size()), mean(sums.size()),
      meanSquare(sums.size()), a(sums.size()), b(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    // A cell with only transparent pixels takes the key's level, so it stays neutral and avoids a
    // division by 0.
    plane[i] = float(counts[i] > 0 ? sums[i] / counts[i] : keyLog);
    square[i] = plane[i] * plane[i];
  }
  // A quarter of the shorter grid side: 61 cells give 15.25, so 15. Tiny grids still get a radius
  // of 1.
  int radius = int(std::lround(0.25 * std::min(gw, gh)));
  if (radius < 2)
    radius = 1;
  boxMeanNormalized(plane.data(), mean.data(), gw, gh, radius);
  boxMeanNormalized(square.data(), meanSquare.data(), gw, gh, radius);
  // Fits level ≈ a * level + b in each window. A flat window has variance 0, so a = 0 and the base
  // is the mean; a variance of 1.5 gives a = 0.5, and strong edges push a towards 1 so that the
  // base follows them. The maximum removes negative variances caused by rounding.
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const float var = std::max(meanSquare[i] - mean[i] * mean[i], 0.0f);
    a[i] = var / (var + 1.5f);
    b[i] = mean[i] - a[i] * mean[i];
  }
  // The coefficients are smoothed in place, so boxMeanNormalized has to work with the same array
  // as input and output.
  boxMeanNormalized(a.data(), a.data(), gw, gh, radius);
  boxMeanNormalized(b.data(), b.data(), gw, gh, radius);

  // The key is one value for the picture, so its row position is found once. It is clamped to the
  // table, and on the last row r1 repeats r0.
  const double kr = std::clamp((keyLog - s.keyOffset) / s.keyScale, 0.0, double(s.rows - 1));
  const int r0 = std::min(int(kr), s.rows - 1), r1 = r0 + 1 < s.rows ? r0 + 1 : r0;
  const double wr = kr - r0;
  // Starting from a copy carries over the padding and every pixel skipped below.
  DevelopPicture out = in;
  for (int y = 0; y < h; ++y) {
    // Cell centres sit at half steps: with f = 2, row 1 maps to 1.5 / 2 − 0.5 = 0.25, and row 0 is
    // clamped from −0.25 to 0. With f = 1 the weights are 0 and the cell is read directly.
    const double gy = std::clamp((y + 0.5) / f - 0.5, 0.0, double(gh - 1));
    const int y0 = int(gy), y1 = y0 + 1 < gh ? y0 + 1 : y0;
    const double wy = gy - y0;
    for (int x = 0; x < w; ++x) {
      const Pixel p = in.pixel(x, y);
      if (p[3] == 0)
        continue;
      const double c[3] = {linearOf(p[0], p[3]), linearOf(p[1], p[3]), linearOf(p[2], p[3])};
      const double l = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      // The same floor as for the grid; pixels at or below it keep their bytes.
      if (l <= 1.0 / 8192)
        continue;
      const double gx = std::clamp((x + 0.5) / f - 0.5, 0.0, double(gw - 1));
      const int x0 = int(gx), x1 = x0 + 1 < gw ? x0 + 1 : x0;
      const double wx = gx - x0;
      // Down the columns first, then across.
      const auto bilinear = [&](const std::vector<float>& g) {
        const auto at = [&](int yy, int xx) { return double(g[std::size_t(yy * gw + xx)]); };
        const double left = at(y0, x0) * (1 - wy) + at(y1, x0) * wy;
        const double right = at(y0, x1) * (1 - wy) + at(y1, x1) * wy;
        return left * (1 - wx) + right * wx;
      };
      const double level = std::log2(l);
      // The coefficients come from the coarse grid but are applied to the pixel's own level, which
      // keeps the base sharp at full resolution.
      const double base = bilinear(a) * level + bilinear(b);
      const double kb =
          std::clamp((base - keyLog - s.baseOffset) / s.baseScale, 0.0, double(s.columns - 1));
      // Capped at the last but one column so that c0 + 1 exists; at the end of the table wc
      // becomes 1 instead. This needs at least two columns.
      const int c0 = std::min(int(kb), s.columns - 2);
      const double wc = kb - c0;
      double g[3];
      for (int k = 0; k < 3; ++k) {
        const auto value = [&](int r) {
          const float* row = table.data() + (k * s.rows + r) * s.columns;
          return double(row[c0]) * (1 - wc) + double(row[c0 + 1]) * wc;
        };
        g[k] = value(r0) * (1 - wr) + value(r1) * wr;
      }
      const double d = level - base;
      // Only one of the two detail terms can be non-zero. With g = {0.5, 0.2, 0.3}, a pixel 2
      // stops below its base gets 0.5 − 2 * 0.3 = −0.1 stops.
      const double gain = g[0] + std::max(d, 0.0) * g[1] + std::min(d, 0.0) * g[2];
      Pixel q = p;
      // One factor scales all three linear channels, then each is encoded, premultiplied again and
      // held to the alpha.
      for (int k = 0; k < 3; ++k)
        q[std::size_t(k)] = std::uint8_t(
            std::clamp(std::round(encodeTone(c[k] * std::exp2(gain)) * p[3]), 0.0, double(p[3])));
      out.set(x, y, q);
    }
  }
  return out;
}

// Changes the picture in place. The table's length goes along, as the function checks it against
// the shape.
void applyTone(DevelopPicture& picture, const std::vector<float>& table, const ToneSettings& s) {
  applyLocalToneTable(picture.bytes.data(), picture.width, picture.height, picture.rowBytes,
                      table.data(), table.size(), s.columns, s.rows, s.baseOffset, s.baseScale,
                      s.keyOffset, s.keyScale);
}

} // namespace

TEST(LocalToneMappingTest, FollowsItsScalarRule) {
  struct Case {
    const char* name;
    int width, height;
    ToneSettings settings;
  } cases[] = {
      {"one-pixel grid", 61, 70, {7, 5, -3, 1.5f, -6, 1.2f}},
      {"local base above the table", 40, 66, {4, 3, -40, 0.5f, -6, 1.2f}},
      {"local base below the table, key above", 40, 30, {4, 3, 40, 0.5f, -60, 0.5f}},
      {"two-pixel grid", 770, 800, {9, 6, -4, 1, -7, 1}},
      // So steep a table that every opaque pixel is a close call for the
      // lanes and is redone pixel by pixel.
      {"steep table", 45, 66, {6, 4, -4, 1e-7f, -6, 1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevelopPicture in = scene(c.width, c.height);
    const std::vector<float> table = toneTable(c.settings.columns, c.settings.rows);
    const DevelopPicture expected = referenceTone(in, table, c.settings);
    DevelopPicture picture = in;
    applyTone(picture, table, c.settings);
    EXPECT_TRUE(picture.paddingIntact());
    int changed = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(picture.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
        changed += picture.pixel(x, y) != in.pixel(x, y);
      }
    // Guards against a case whose table changes next to nothing, where equality would prove
    // little.
    EXPECT_GT(changed, c.width * c.height / 4);
  }
}

// Cells of one colour have means that are exactly a level (white ones 0),
// the cases where the grid sums its cells again with the library's
// logarithm; the bytes still follow the rule.
TEST(LocalToneMappingTest, FlatCellsFollowTheScalarRule) {
  const ToneSettings settings{7, 5, -3, 1.5f, -6, 1.2f};
  DevelopPicture in = scene(90, 80);
  // The left part is white, whose level is exactly 0; the upper right is almost flat, with red
  // varying by two steps; the rest keeps the scene.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 90; ++x) {
      if (x < 40)
        in.set(x, y, Pixel{255, 255, 255, 255});
      else if (y < 40)
        in.set(x, y, Pixel{std::uint8_t(100 + x % 3), 90, 80, 255});
    }
  const std::vector<float> table = toneTable(settings.columns, settings.rows);
  const DevelopPicture expected = referenceTone(in, table, settings);
  DevelopPicture picture = in;
  applyTone(picture, table, settings);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 90; ++x)
      ASSERT_EQ(picture.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
}

// A gain of 0 stops is a factor of 1, so decoding, encoding and rounding must give back every
// byte. The whole buffer is compared, padding included.
TEST(LocalToneMappingTest, AZeroTableIsTheIdentity) {
  const DevelopPicture in(50, 66, 31);
  const std::vector<float> zeros(3 * 4 * 3, 0.0f);
  DevelopPicture picture = in;
  applyTone(picture, zeros, {4, 3, -3, 1, -6, 1});
  EXPECT_EQ(picture.bytes, in.bytes);
}

TEST(LocalToneMappingTest, LeavesTransparentAndVeryDarkPixelsAlone) {
  const std::vector<float> brighten(3 * 2 * 2, 3.0f);
  // One step of red or blue alone stays under 1/8192: red gives about 6.5e-5. The last pixel is
  // bright but transparent.
  for (const Pixel p :
       {Pixel{0, 0, 0, 255}, Pixel{1, 0, 0, 255}, Pixel{0, 0, 1, 255}, Pixel{40, 80, 9, 0}}) {
    SCOPED_TRACE(::testing::Message() << int(p[0]) << " " << int(p[2]) << " " << int(p[3]));
    DevelopPicture picture = DevelopPicture::filled(5, 5, p);
    applyTone(picture, brighten, {2, 2, 0, 1, 0, 1});
    EXPECT_EQ(picture.pixel(2, 2), p);
  }
  // A brighter pixel gains the table's three stops.
  DevelopPicture picture = DevelopPicture::filled(5, 5, {60, 60, 60, 255});
  // In a uniform picture the base equals the pixel's level, so only plane 0 acts: three stops are
  // a factor of 8, and 60 becomes 162.
  applyTone(picture, brighten, {2, 2, 0, 1, 0, 1});
  const double raised = std::round(encodeTone(decodeTone(60 / 255.0) * 8) * 255);
  EXPECT_EQ(picture.pixel(2, 2),
            (Pixel{std::uint8_t(raised), std::uint8_t(raised), std::uint8_t(raised), 255}));
}

TEST(LocalToneMappingTest, RefusesAShortTableAndSkipsDegenerateShapes) {
  DevelopPicture picture = scene(10, 10);
  const std::vector<float> table(3 * 4 * 3, 1.0f);
  std::uint8_t* pixels = picture.bytes.data();
  // The shape 4 × 3 needs 3 * 4 * 3 = 36 values; 35 must be refused.
  EXPECT_THROW(applyLocalToneTable(pixels, 10, 10, picture.rowBytes, table.data(), table.size() - 1,
                                   4, 3, 0, 1, 0, 1),
               KernelError);
  EXPECT_THROW(applyLocalToneTable(pixels, 10, 10, picture.rowBytes, nullptr, 0, 4, 3, 0, 1, 0, 1),
               KernelError);
  const std::vector<std::uint8_t> before = picture.bytes;
  // One column, no rows or no width: these shapes are accepted with a null table, where the full
  // shape above throws.
  applyLocalToneTable(pixels, 10, 10, picture.rowBytes, nullptr, 0, 1, 3, 0, 1, 0, 1);
  applyLocalToneTable(pixels, 10, 10, picture.rowBytes, nullptr, 0, 4, 0, 0, 1, 0, 1);
  applyLocalToneTable(pixels, 0, 10, picture.rowBytes, nullptr, 0, 4, 3, 0, 1, 0, 1);
  // Zero scales divide into infinities and NaN; they clamp to the table.
  applyLocalToneTable(pixels, 10, 10, picture.rowBytes, table.data(), table.size(), 4, 3, 0, 0, 0,
                      0);
  EXPECT_NE(picture.bytes, before);
}

TEST(LocalToneMappingTest, KeyAndGrid) {
  EXPECT_EQ(localToneGridFactor(1000, 767), 1);
  // The factor comes from the shorter side: 767 is still below the limit, 768 / 384 is 2, and 4000
  // / 384 is cut to 10.
  EXPECT_EQ(localToneGridFactor(768, 1000), 2);
  EXPECT_EQ(localToneGridFactor(6000, 4000), 10);

  // A uniform picture has no edges, so the key falls back to the mean of all its pixels.
  const DevelopPicture grey = DevelopPicture::filled(70, 65, {100, 150, 200, 255});
  EXPECT_NEAR(measureToneKey(grey.bytes.data(), 70, 65, grey.rowBytes),
              luminanceOf({100, 150, 200, 255}), 1e-12);
  const DevelopPicture clear = DevelopPicture::filled(70, 65, {0, 0, 0, 0});
  EXPECT_EQ(measureToneKey(clear.bytes.data(), 70, 65, clear.rowBytes), 0.18);
  // Only the pixels beside the green step count.
  DevelopPicture step = DevelopPicture::filled(4, 1, {0, 0, 0, 255});
  step.set(2, 0, {255, 255, 255, 255});
  step.set(3, 0, {255, 255, 255, 255});
  EXPECT_DOUBLE_EQ(measureToneKey(step.bytes.data(), 4, 1, step.rowBytes), 0.5);
}

TEST(LocalToneMappingTest, BoxMeanDividesByTheCellsInside) {
  const int w = 7, h = 5;
  std::vector<float> plane(w * h);
  for (int i = 0; i < w * h; ++i)
    plane[std::size_t(i)] = float((i * 37) % 11) - 3.5f;
  // Radius 0 returns the cell itself; radius 9 reaches past the whole 7 × 5 plane, so every mean
  // is over all 35 cells. With radius 1 a corner divides by 4, not 9.
  for (int radius : {0, 1, 2, 9}) {
    SCOPED_TRACE(radius);
    std::vector<float> out(plane.size());
    ASSERT_EQ(boxMeanNormalized(plane.data(), out.data(), w, h, radius), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        int n = 0;
        for (int yy = std::max(y - radius, 0); yy <= std::min(y + radius, h - 1); ++yy)
          for (int xx = std::max(x - radius, 0); xx <= std::min(x + radius, w - 1); ++xx) {
            sum += plane[std::size_t(yy * w + xx)];
            ++n;
          }
        EXPECT_NEAR(out[std::size_t(y * w + x)], sum / n, 1e-5) << x << ", " << y;
      }
  }
}

// The grid's logarithm of opaque luminances stays within its stated error of
// std::log2 over 2⁻¹⁴ … 1: powers of two, their neighbours, the luminances of
// every grey and of spread colours, and a dense sweep; counts that leave a
// part-filled step of lanes are taken too.
TEST(LocalToneMappingTest, TheGridLogarithmIsWithinItsErrorOfTheLibrary) {
  std::vector<double> values;
  for (int e = -14; e <= 0; ++e) {
    const double p = std::ldexp(1.0, e);
    values.insert(values.end(),
                  {p, std::nextafter(p, 0.0), std::nextafter(p, 2.0), p * 1.4142135623730951,
                   std::nextafter(p * 1.4142135623730951, 0.0)});
  }
  const auto linear = [](int byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 17) {
        const double y = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
        // Sums below 2⁻¹⁴ are outside the tested range, and white's sum is capped in case rounding
        // takes it over 1.
        if (y >= 1.0 / 16384)
          values.push_back(std::min(y, 1.0));
      }
  for (int i = 0; i <= 200000; ++i)
    values.push_back(std::exp2(-14.0 * i / 200000));
  // Leaves five values after the last full group of eight. Growing the vector would add zeros,
  // whose logarithm is infinite, so the last five are set to 0.5.
  values.resize(values.size() / 8 * 8 + 5);
  std::fill(values.end() - 5, values.end(), 0.5);
  std::vector<double> levels(values.size());
  toneLevels(values.data(), levels.data(), values.size());
  double worst = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    worst = std::max(worst, std::fabs(levels[i] - std::log2(values[i])));
  EXPECT_LE(worst, toneLevelError);
}

// The mapping's power of opaque pixels' gains stays within its stated
// relative error of std::exp2 over −60 … 60: integers, half-integers and
// their neighbours, and a dense sweep, with a part-filled step of lanes.
TEST(LocalToneMappingTest, TheMappingPowerIsWithinItsErrorOfTheLibrary) {
  std::vector<double> gains;
  for (int i = -120; i <= 120; ++i) {
    const double g = i / 2.0;
    gains.insert(gains.end(), {g, std::nextafter(g, -100.0), std::nextafter(g, 100.0)});
  }
  for (int i = 0; i <= 400000; ++i)
    gains.push_back(-60.0 + 120.0 * i / 400000);
  // Leaves three values after the last full group of eight; any added ones are 0.25.
  gains.resize(gains.size() / 8 * 8 + 3, 0.25);
  std::vector<double> factors(gains.size());
  toneFactors(gains.data(), factors.data(), gains.size());
  // The error is taken as a ratio because the factors run from 2⁻⁶⁰ to 2⁶⁰, where one absolute
  // bound would not fit both ends.
  double worst = 0;
  for (std::size_t i = 0; i < gains.size(); ++i)
    worst = std::max(worst, std::fabs(factors[i] / std::exp2(gains[i]) - 1));
  EXPECT_LE(worst, toneFactorError);
}
