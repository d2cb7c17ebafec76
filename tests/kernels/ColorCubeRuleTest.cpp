// The colour-cube pass of the develop filter held to the cube rule written out in double
// precision.
#include "kernels/develop/ColorCubeKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace velmora;

namespace {

constexpr int grid = 33;
constexpr std::size_t tableFloats = std::size_t(grid) * grid * grid * 3;

using Table = std::vector<float>;
using Bytes = std::vector<std::uint8_t>;

/// A smooth, bounded, non-identity table: a little curve and cross-talk.
Table curvedTable() {
  Table table(tableFloats);
  for (int r = 0; r < grid; ++r)
    for (int g = 0; g < grid; ++g)
      for (int b = 0; b < grid; ++b) {
        const double R = r / 32.0, G = g / 32.0, B = b / 32.0;
        float* node = &table[std::size_t(((r * grid + g) * grid + b) * 3)];
        node[0] = float(std::clamp(std::pow(R, 0.8) * 0.9 + 0.1 * G, 0.0, 1.0));
        node[1] = float(std::clamp(0.2 * R + 0.7 * std::sqrt(G) + 0.1 * B, 0.0, 1.0));
        node[2] = float(std::clamp(B * B * 0.95 + 0.03, 0.0, 1.0));
      }
  return table;
}

/// Premultiplied pixels with every alpha, some channels above alpha
/// (invalid data), transparent pixels that still carry colour bytes.
Bytes mixedPixels(int width, int height, std::size_t rowBytes) {
  std::mt19937 random(21);
  Bytes pixels(rowBytes * std::size_t(height), 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[std::size_t(y) * rowBytes + 4 * std::size_t(x)];
      const std::uint8_t alpha = (x + y) % 9 == 0   ? 0
                                 : (x + y) % 9 == 1 ? 255
                                                    : std::uint8_t(random());
      for (int k = 0; k < 3; ++k)
        p[k] =
            (x * 7 + y) % 11 == 0 ? std::uint8_t(random()) : std::uint8_t(random() % (alpha + 1u));
      p[3] = alpha;
    }
  return pixels;
}

/// The lookup written out in double precision, as the engine defines it.
void lookupRule(const std::uint8_t* in, const Table& table, std::uint8_t* out) {
  const double alpha = in[3];
  int cell[3];
  double f[3];
  for (int k = 0; k < 3; ++k) {
    const double c = std::min(in[k] * 255.0 / alpha, 255.0) / 255.0 * 32;
    cell[k] = c >= 32 ? 31 : int(c);
    f[k] = c - cell[k];
  }
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const int dr = corner >> 2 & 1, dg = corner >> 1 & 1, db = corner & 1;
      const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
      if (w != 0)
        sum += w * table[std::size_t(
                       (((cell[0] + dr) * grid + cell[1] + dg) * grid + cell[2] + db) * 3 + k)];
    }
    out[k] = std::uint8_t(std::min(std::floor(std::clamp(sum, 0.0, 1.0) * alpha + 0.5), alpha));
  }
  out[3] = in[3];
}

} // namespace

// The single-precision pass with its close calls redone in double gives the
// bytes of the double-precision lookup, pixel for pixel, as does the masked
// pass over every pixel.
TEST(ColorCubeRuleTest, EqualsTheDoublePrecisionLookup) {
  const Table table = curvedTable();
  for (int width : {1, 61, 130}) {
    SCOPED_TRACE(width);
    const int height = 70;
    const std::size_t rowBytes = 4 * std::size_t(width) + 12;
    const Bytes source = mixedPixels(width, height, rowBytes);
    Bytes looked = source;
    applyColorCube(looked.data(), width, height, rowBytes, table.data(), grid, 0);
    Bytes masked = source;
    const Bytes everywhere(std::size_t(width * height), 1);
    applyColorCubeMasked(masked.data(), source.data(), everywhere.data(), width, height, rowBytes,
                         table.data(), grid);
    EXPECT_EQ(looked, masked);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* in = &source[std::size_t(y) * rowBytes + 4 * std::size_t(x)];
        const std::uint8_t* out = &looked[std::size_t(y) * rowBytes + 4 * std::size_t(x)];
        std::uint8_t expected[4];
        if (in[3] == 0)
          std::copy(in, in + 4, expected); // transparent pixels are left as they were
        else
          lookupRule(in, table, expected);
        ASSERT_TRUE(std::equal(out, out + 4, expected)) << x << "," << y;
      }
    // Row padding is never written.
    for (int y = 0; y < height; ++y)
      for (std::size_t i = 4 * std::size_t(width); i < rowBytes; ++i)
        ASSERT_EQ(looked[std::size_t(y) * rowBytes + i], 0xEE);
  }
}

// A channel on a node weighs that node alone: the other corners are never
// read, so values there do not matter.
TEST(ColorCubeRuleTest, NodesAndTheLastCell) {
  Table table(tableFloats, std::numeric_limits<float>::quiet_NaN());
  auto node = [&](int r, int g, int b) {
    return &table[std::size_t(((r * grid + g) * grid + b) * 3)];
  };
  std::fill_n(node(16, 8, 4), 3, 0.5f);
  std::fill_n(node(32, 32, 32), 3, 0.25f);
  // 128 / 255 × 32 is not a node, but 255 / 255 × 32 is, and so is
  // (64, 32, 16) of alpha 128: 64 × 32 / 128 = 16.
  Bytes pixels = {64, 32, 16, 128, 255, 255, 255, 255, 200, 250, 220, 200};
  applyColorCube(pixels.data(), 3, 1, 12, table.data(), grid, 0);
  EXPECT_EQ(pixels, (Bytes{64, 64, 64, 128, 64, 64, 64, 255, 50, 50, 50, 200}));
}

TEST(ColorCubeRuleTest, MaskedLookupTouchesOnlyMarkedPixels) {
  const Table table = curvedTable();
  const Bytes source = mixedPixels(9, 4, 36);
  Bytes destination(source.size(), 0x11);
  Bytes mask(36, 0);
  for (std::size_t i = 0; i < mask.size(); i += 2)
    mask[i] = 1;
  applyColorCubeMasked(destination.data(), source.data(), mask.data(), 9, 4, 36, table.data(),
                       grid);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const std::uint8_t* in = &source[4 * i];
    const std::uint8_t* out = &destination[4 * i];
    EXPECT_EQ(out[3], 0x11) << i;
    if (mask[i] == 0 || in[3] == 0) {
      EXPECT_TRUE(std::all_of(out, out + 3, [](std::uint8_t v) { return v == 0x11; })) << i;
      continue;
    }
    std::uint8_t expected[4];
    lookupRule(in, table, expected);
    EXPECT_TRUE(std::equal(out, out + 3, expected)) << i;
  }
}

// Opaque pixels are interpolated in single precision on the machine's lanes
// and only close calls are redone in double precision: over the opaque
// colours (every red and green, blue in steps of 3) and cubes that are
// smooth, rough, or put lattice nodes exactly on rounding boundaries, the
// bytes are the double-precision rule's. The row width leaves a part-filled
// step at every row's end.
TEST(ColorCubeRuleTest, OpaqueColoursEqualTheDoublePrecisionRule) {
  std::mt19937 random(5);
  Table rough(tableFloats);
  for (float& v : rough)
    v = float(random() % 100001) / 100000.0f;
  Table boundaries(tableFloats);
  for (std::size_t i = 0; i < tableFloats; ++i)
    boundaries[i] = float((double(i * 37 % 255) + 0.5) / 255.0);
  Table extremes(tableFloats);
  for (std::size_t i = 0; i < tableFloats; ++i)
    extremes[i] = (i / 3) % 2 == 0 ? 0.0f : 1.0f;
  const struct {
    const char* name;
    Table table;
  } cubes[] = {{"curved", curvedTable()},
               {"rough", rough},
               {"nodes on boundaries", boundaries},
               {"0 and 1", extremes}};
  constexpr int width = 1000;
  constexpr std::size_t colours = 256 * 256 * 86;
  const int height = int((colours + width - 1) / width);
  const std::size_t rowBytes = 4 * std::size_t(width);
  Bytes source(rowBytes * std::size_t(height), 255);
  for (std::size_t i = 0; i < colours; ++i) {
    source[4 * i] = std::uint8_t(i >> 8 & 255);
    source[4 * i + 1] = std::uint8_t(i & 255);
    source[4 * i + 2] = std::uint8_t(std::min<std::size_t>(i >> 16, 85) * 3);
  }
  for (const auto& cube : cubes) {
    SCOPED_TRACE(cube.name);
    Bytes pixels = source;
    applyColorCube(pixels.data(), width, height, rowBytes, cube.table.data(), grid, 0);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
      std::uint8_t expected[3];
      colorCubePixel(&source[4 * i], cube.table.data(), grid, expected);
      differing += !std::equal(expected, expected + 3, &pixels[4 * i]) || pixels[4 * i + 3] != 255;
    }
    EXPECT_EQ(differing, 0u);
  }
}

// Cubes of other sizes than 33 take the same lanes with their sides read at
// run time: from the smallest cube to one of 65 nodes a side, rough tables give
// the double-precision rule's bytes on opaque colours.
TEST(ColorCubeRuleTest, OpaqueColoursThroughCubesOfOtherSizes) {
  std::mt19937 random(9);
  constexpr int width = 333;
  std::vector<std::uint8_t> source;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 17)
        source.insert(source.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255});
  source.resize((source.size() / 4 + width - 1) / width * width * 4, 255);
  const int height = int(source.size() / 4 / width);
  for (int n : {2, 9, 17, 65}) {
    SCOPED_TRACE(n);
    Table cube(std::size_t(n) * std::size_t(n) * std::size_t(n) * 3);
    for (float& v : cube)
      v = float(random() % 100001) / 100000.0f;
    Bytes pixels = source;
    applyColorCube(pixels.data(), width, height, 4 * std::size_t(width), cube.data(), n, 0);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
      std::uint8_t expected[3];
      colorCubePixel(&source[4 * i], cube.data(), n, expected);
      differing += !std::equal(expected, expected + 3, &pixels[4 * i]);
    }
    EXPECT_EQ(differing, 0u);
  }
}
