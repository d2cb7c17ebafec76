// The warp kernel against a plain scalar statement of its rule, bit for bit.
#include "kernels/deep/HalfFloat.h"
#include "kernels/resample/LanczosKernel.h"
#include "kernels/resample/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace velmora;

namespace {

/// One pixel's channels as floats, and back, in the warp's rounding.
struct Layout {
  ResampleLayout layout;
  int channels;
  int sampleBytes;
};

float readChannel(const Layout& l, const std::uint8_t* p) {
  if (l.layout == ResampleLayout::rgbaHalf) {
    std::uint16_t h;
    std::memcpy(&h, p, 2);
    return halfToFloat(h);
  }
  if (l.sampleBytes == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return float(v);
  }
  return float(*p);
}

void writePixel(const Layout& l, const float* in, std::uint8_t* out) {
  if (l.layout == ResampleLayout::rgbaHalf) {
    for (int c = 0; c < 4; ++c) {
      const std::uint16_t h = floatToHalf(c == 3 ? std::clamp(in[3], 0.0f, 1.0f) : in[c]);
      std::memcpy(out + 2 * c, &h, 2);
    }
    return;
  }
  const float maximum = l.sampleBytes == 2 ? 65535.0f : 255.0f;
  const auto put = [&](int c, float v) {
    if (l.sampleBytes == 2) {
      const auto s = std::uint16_t(v + 0.5f);
      std::memcpy(out + 2 * c, &s, 2);
    } else {
      out[c] = std::uint8_t(v + 0.5f);
    }
  };
  if (l.channels == 1)
    return put(0, std::clamp(in[0], 0.0f, maximum));
  const float a = std::floor(std::clamp(in[3], 0.0f, maximum) + 0.5f);
  for (int c = 0; c < 3; ++c)
    put(c, std::clamp(in[c], 0.0f, a));
  put(3, a);
}

/// The rule, one pixel at a time: the Lanczos-3 kernel from a table of
/// 4096 steps a pixel, widened by the map's local reduction (1 … 8), taps
/// normalised, taps outside the source reading `outside`.
void referenceWarp(const Layout& l, const std::vector<std::uint8_t>& source, int sw, int sh,
                   std::vector<std::uint8_t>& target, int tw, int th, const double* m,
                   float outside) {
  constexpr int steps = 4096;
  std::vector<float> table(size_t(3 * steps) + 2);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = float(lanczos3(double(i) / steps));
  const size_t pixelBytes = size_t(l.channels * l.sampleBytes);
  const auto taps = [&](double position, double widen, int& first, std::vector<float>& weights) {
    const double centre = position - 0.5;
    first = int(std::floor(centre - 3 * widen)) + 1;
    const int last = int(std::ceil(centre + 3 * widen)) - 1;
    weights.assign(size_t(std::max(last - first + 1, 0)), 0.0f);
    float sum = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
      const double distance = std::abs(double(first + int(k)) - centre) * (steps / widen);
      weights[k] = distance < 3 * steps ? table[size_t(distance + 0.5)] : 0.0f;
      sum += weights[k];
    }
    for (float& w : weights)
      w *= sum != 0 ? 1.0f / sum : 0.0f;
  };
  std::vector<float> across, down;
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      float value[4] = {outside, outside, outside, outside};
      std::uint8_t* out = target.data() + (size_t(y) * size_t(tw) + size_t(x)) * pixelBytes;
      const double w = m[6] * cx + m[7] * cy + m[8];
      if (!(w > 0)) {
        writePixel(l, value, out);
        continue;
      }
      const double sx = (m[0] * cx + m[1] * cy + m[2]) / w;
      const double sy = (m[3] * cx + m[4] * cy + m[5]) / w;
      const double wx =
          std::clamp(std::hypot((m[0] - sx * m[6]) / w, (m[1] - sx * m[7]) / w), 1.0, 8.0);
      const double wy =
          std::clamp(std::hypot((m[3] - sy * m[6]) / w, (m[4] - sy * m[7]) / w), 1.0, 8.0);
      if (!(sx > -3 * wx && sx < sw + 3 * wx && sy > -3 * wy && sy < sh + 3 * wy)) {
        writePixel(l, value, out);
        continue;
      }
      int fx = 0, fy = 0;
      taps(sx, wx, fx, across);
      taps(sy, wy, fy, down);
      float sum[4] = {}, inside = 0, insideX = 0;
      for (size_t kx = 0; kx < across.size(); ++kx)
        if (fx + int(kx) >= 0 && fx + int(kx) < sw)
          insideX += across[kx];
      for (size_t ky = 0; ky < down.size(); ++ky) {
        const int row = fy + int(ky);
        if (row < 0 || row >= sh)
          continue;
        float line[4] = {};
        for (size_t kx = 0; kx < across.size(); ++kx) {
          const int column = fx + int(kx);
          if (column < 0 || column >= sw)
            continue;
          const std::uint8_t* p =
              source.data() + (size_t(row) * size_t(sw) + size_t(column)) * pixelBytes;
          for (int c = 0; c < l.channels; ++c)
            line[c] += across[kx] * readChannel(l, p + c * l.sampleBytes);
        }
        for (int c = 0; c < l.channels; ++c)
          sum[c] += down[ky] * line[c];
        inside += down[ky] * insideX;
      }
      for (int c = 0; c < l.channels; ++c)
        value[c] = sum[c] + outside * (1.0f - inside);
      writePixel(l, value, out);
    }
  }
}

std::vector<std::uint8_t> noise(const Layout& l, int width, int height) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> pixels(size_t(width * height * l.channels * l.sampleBytes));
  for (std::uint8_t& b : pixels)
    b = std::uint8_t(random());
  if (l.layout == ResampleLayout::rgbaHalf) {
    // Halves in 0 … 1 with alpha at least every colour.
    for (size_t p = 0; p < pixels.size(); p += 8) {
      const float a = float(random() % 1000) / 999;
      for (int c = 0; c < 4; ++c) {
        const std::uint16_t h = floatToHalf(c == 3 ? a : a * float(random() % 1000) / 999);
        std::memcpy(&pixels[p + size_t(2 * c)], &h, 2);
      }
    }
  }
  return pixels;
}

} // namespace

TEST(WarpRuleTest, EveryLayoutAndMapMatchesTheScalarRule) {
  const Layout layouts[] = {{ResampleLayout::grey8, 1, 1},
                            {ResampleLayout::rgba8, 4, 1},
                            {ResampleLayout::rgba16, 4, 2},
                            {ResampleLayout::rgbaHalf, 4, 2}};
  const double c = std::cos(0.4), s = std::sin(0.4);
  struct Map {
    const char* name;
    double m[9];
  };
  const Map maps[] = {
      {"turn", {c, s, -3, -s, c, 6, 0, 0, 1}},
      {"reduce 2.5 and shift", {2.5, 0, -4.25, 0, 2.5, -2, 0, 0, 1}},
      {"enlarge and shear", {0.4, 0.15, 1, -0.1, 0.6, 2, 0, 0, 1}},
      {"perspective", {1.1, 0.2, -2, 0.05, 0.9, 1, 0.012, 0.02, 0.8}},
      {"horizon inside", {1, 0, 0, 0, 1, 0, 0.05, 0, -0.5}},
      {"reduce 1.7 and shear", {1.7, 0.2, -1, -0.1, 1.6, 2, 0, 0, 1}},
      {"reduce 9 (widening held at 8)", {9, 0.5, -20, -0.3, 9.5, 3, 0, 0, 1}},
      {"shift by fractions", {1, 0, 0.37, 0, 1, -0.61, 0, 0, 1}},
      {"turn 30 degrees about the centre",
       {0.8660254037844387, 0.5, -24.9, -0.5, 0.8660254037844387, 37.3, 0, 0, 1}},
      // Maps that keep the axes (m1 = m3 = 0), as the canvas shows a layer.
      {"reduce 1.25, as the view at fit draws a quarter", {1.25, 0, -0.7, 0, 1.25, 0.3, 0, 0, 1}},
      {"enlarge 3.3", {0.3, 0, 1.2, 0, 0.3, -0.4, 0, 0, 1}},
      {"flip across and reduce 1.6", {-1.6, 0, 150, 0, 1.1, -2, 0, 0, 1}},
      {"flip down", {1, 0, 0.25, 0, -1, 60.5, 0, 0, 1}},
      {"reduce 20 down (widening held at 8)", {1.5, 0, 0, 0, 20, -3, 0, 0, 1}},
      // Keystones (m3 = m6 = 0): the source row is the same along a target row.
      {"keystone, as the camera's vertical correction",
       {0.98, -0.0146, 2.5, 0, 0.98, 0, 0, -0.0005, 1}},
      {"keystone narrowing towards the bottom", {1, 0.3, -2, 0, 1, 0.5, 0, 0.01, 1}},
      {"keystone reducing 2.2 across and 1.6 down", {2.2, 0.1, -3, 0, 1.6, 1, 0, 0.004, 1.1}},
      {"keystone with its horizon inside", {1, 0, 0, 0, 1, 0, 0, 0.03, -0.5}},
      {"keystone reducing 20 across (widening held at 8)", {20, 0.2, -7, 0, 1.2, 0.4, 0, 0.002, 1}},
      {"keystone enlarging 3", {0.3, 0.01, 1.5, 0, 0.35, -1, 0, 0.0007, 1}},
  };
  struct Size {
    int sw, sh, tw, th;
  } sizes[] = {{23, 17, 29, 21},   // the second: rows of several pixel runs
               {90, 40, 150, 7},   // the third: rows of two tiles of the
               {160, 90, 300, 70}, // quick grey form, with many sums near a rounding edge;
               {1500, 9, 140, 5}}; // wide rows: runs reading more source columns than the
                                   // keystone form sums at once
  for (const Size& size : sizes)
    for (const Layout& l : layouts) {
      const int sw = size.sw, sh = size.sh, tw = size.tw, th = size.th;
      const std::vector<std::uint8_t> source = noise(l, sw, sh);
      const size_t pixelBytes = size_t(l.channels * l.sampleBytes);
      for (const Map& map : maps) {
        for (float outside : {0.0f, 255.0f}) {
          if (outside != 0 && l.channels != 1)
            continue; // RGBA reads transparent outside whatever is asked
          SCOPED_TRACE(::testing::Message()
                       << map.name << ", layout " << int(l.layout) << ", outside " << outside);
          std::vector<std::uint8_t> expected(size_t(tw * th) * pixelBytes);
          referenceWarp(l, source, sw, sh, expected, tw, th, map.m, outside);
          std::vector<std::uint8_t> actual(expected.size(), 0xCD);
          WarpMap warpMap;
          std::copy(std::begin(map.m), std::end(map.m), warpMap.m);
          WarpOptions options;
          options.outside = outside;
          warp(l.layout, {source.data(), sw, sh, size_t(sw) * pixelBytes},
               {actual.data(), tw, th, size_t(tw) * pixelBytes}, warpMap, options);
          ASSERT_EQ(actual, expected);
        }
      }
    }
}

// Sums that lie on a rounding edge: stripes of 10 and 11 three pixels wide
// moved by half a pixel across give 10.5 wherever the taps straddle a stripe
// edge evenly (whatever the move down), so the byte hangs on the last bits of
// the rule's sum.
TEST(WarpRuleTest, GreySumsOnARoundingEdgeMatchTheScalarRule) {
  const Layout grey{ResampleLayout::grey8, 1, 1};
  const int sw = 96, sh = 40, tw = 90, th = 34;
  std::vector<std::uint8_t> source(size_t(sw * sh));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      source[size_t(y * sw + x)] = std::uint8_t(x / 3 % 2 == 0 ? 10 : 11);
  const double maps[][9] = {{1, 0, 0.5, 0, 1, 0.3, 0, 0, 1}, {1, 0, 2.5, 0, 1, 1.7, 0, 0, 1}};
  for (const auto& m : maps)
    for (float outside : {0.0f, 255.0f}) {
      SCOPED_TRACE(::testing::Message() << m[2] << ", " << m[5] << ", outside " << outside);
      std::vector<std::uint8_t> expected(size_t(tw * th));
      referenceWarp(grey, source, sw, sh, expected, tw, th, m, outside);
      std::vector<std::uint8_t> actual(expected.size(), 0xCD);
      WarpMap warpMap;
      std::copy(std::begin(m), std::end(m), warpMap.m);
      WarpOptions options;
      options.outside = outside;
      warp(ResampleLayout::grey8, {source.data(), sw, sh, size_t(sw)},
           {actual.data(), tw, th, size_t(tw)}, warpMap, options);
      ASSERT_EQ(actual, expected);
    }
}

// The same stripes in RGBA (opaque, and translucent so colours meet their
// alpha) under maps of the projective form whose source row is the same
// along a target row: across, each target pixel lands exactly half a pixel
// off the stripes, so colour sums lie on 10.5 (or their alpha's edge).
TEST(WarpRuleTest, RGBASumsOnARoundingEdgeMatchTheScalarRule) {
  const Layout rgba{ResampleLayout::rgba8, 4, 1};
  const int sw = 96, sh = 40, tw = 90, th = 30;
  const double maps[][9] = {
      {2, 0, 1, 0, 2, 0.6, 0, 0, 2}, {2, 0, 5, 0, 3.2, 0.6, 0, 0, 2}, {4, 0, 2, 0, 4, -3, 0, 0, 4}};
  for (const std::uint8_t alpha : {std::uint8_t(255), std::uint8_t(11)}) {
    std::vector<std::uint8_t> source(size_t(sw * sh) * 4);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        for (int c = 0; c < 4; ++c)
          source[size_t(y * sw + x) * 4 + size_t(c)] =
              c == 3 ? alpha : std::uint8_t(x / 3 % 2 == 0 ? 10 : 11);
    for (const auto& m : maps) {
      SCOPED_TRACE(::testing::Message() << m[2] << ", " << m[4] << ", alpha " << int(alpha));
      std::vector<std::uint8_t> expected(size_t(tw * th) * 4);
      referenceWarp(rgba, source, sw, sh, expected, tw, th, m, 0);
      std::vector<std::uint8_t> actual(expected.size(), 0xCD);
      WarpMap warpMap;
      std::copy(std::begin(m), std::end(m), warpMap.m);
      warp(ResampleLayout::rgba8, {source.data(), sw, sh, size_t(sw) * 4},
           {actual.data(), tw, th, size_t(tw) * 4}, warpMap);
      ASSERT_EQ(actual, expected);
    }
  }
}
