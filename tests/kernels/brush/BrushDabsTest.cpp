#include "kernels/brush/BrushDabs.h"
#include "kernels/rows/ParallelChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

using namespace velmora;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes)
    b = std::uint8_t(random() & 0xff);
  return bytes;
}

/// Premultiplied RGBA8: colour never above alpha.
void premultiply(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    for (std::size_t k = 0; k < 3; ++k)
      pixels[i + k] = std::min(pixels[i + k], pixels[i + 3]);
}

// The composite rule, pixel by pixel, written from its definition.
std::uint32_t div255(std::uint32_t v) {
  return std::uint32_t(std::floor(double(v) / 255.0 + 0.5));
}

std::uint8_t rule(BrushTileEffect effect, bool grey, const std::uint8_t* base,
                  const std::uint8_t* source, const std::uint8_t* color, std::uint32_t coverage,
                  std::uint32_t selection, std::uint32_t strength, std::size_t k) {
  const std::uint32_t alpha = div255(div255(coverage * selection) * strength);
  switch (effect) {
  case BrushTileEffect::paint:
    return std::uint8_t(div255(color[k] * alpha + base[k] * (255 - alpha)));
  case BrushTileEffect::erase:
    return std::uint8_t(div255(base[k] * (255 - alpha)));
  case BrushTileEffect::sourceOver: {
    const std::uint32_t sa = grey ? 255 : source[3];
    return std::uint8_t(std::min<std::uint32_t>(
        255, div255(source[k] * alpha) + div255(base[k] * (255 - div255(sa * alpha)))));
  }
  case BrushTileEffect::sourceReplace:
    return std::uint8_t(div255(source[k] * alpha + base[k] * (255 - alpha)));
  }
  return 0;
}

} // namespace

// Every effect, on colour and grey tiles, with and without a selection and
// at full and partial strength, equals the rule bit for bit; where nothing
// reaches a pixel the base comes through unchanged.
TEST(BrushDabsTest, CompositeMatchesTheRuleBitForBit) {
  struct Case {
    const char* name;
    BrushTileEffect effect;
    bool grey;
    bool selected;
    std::uint8_t strength;
  };
  const Case cases[] = {
      {"paint", BrushTileEffect::paint, false, false, 255},
      {"paint half through a selection", BrushTileEffect::paint, false, true, 128},
      {"erase", BrushTileEffect::erase, false, true, 77},
      {"source over", BrushTileEffect::sourceOver, false, true, 200},
      {"source replace", BrushTileEffect::sourceReplace, false, false, 255},
      {"grey paint", BrushTileEffect::paint, true, true, 3},
      {"grey source over", BrushTileEffect::sourceOver, true, false, 255},
  };
  const int width = 67;
  const int height = 70; // enough rows for several bands
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t channels = c.grey ? 1 : 4;
    const std::size_t rowBytes = std::size_t(width) * channels + 5;
    auto base = randomBytes(rowBytes * height, 1);
    auto source = randomBytes(rowBytes * height, 2);
    if (!c.grey) {
      premultiply(base);
      premultiply(source);
    }
    auto coverage = randomBytes(std::size_t(width) * height, 3);
    auto selection = randomBytes(std::size_t(width) * height, 4);
    for (int x = 0; x < width; ++x)
      coverage[std::size_t(x)] = 0; // row 0 untouched
    std::vector<std::uint8_t> out(rowBytes * height, 0xEE);
    BrushTileComposite job;
    job.width = width;
    job.height = height;
    job.grey = c.grey;
    job.base = base.data();
    job.baseRowBytes = rowBytes;
    job.out = out.data();
    job.outRowBytes = rowBytes;
    job.coverage = coverage.data();
    job.coverageRowBytes = std::size_t(width);
    if (c.selected) {
      job.selection = selection.data();
      job.selectionRowBytes = std::size_t(width);
    }
    job.source = source.data();
    job.sourceRowBytes = rowBytes;
    const std::uint8_t color[4] = {40, 190, 7, 255};
    std::copy(color, color + 4, job.color);
    job.strength = c.strength;
    job.effect = c.effect;
    compositeBrushTile(job);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t p = std::size_t(y) * rowBytes + std::size_t(x) * channels;
        const std::size_t i = std::size_t(y) * width + std::size_t(x);
        const std::uint32_t m = c.selected ? selection[i] : 255;
        for (std::size_t k = 0; k < channels; ++k)
          ASSERT_EQ(out[p + k], rule(c.effect, c.grey, &base[p], &source[p], color, coverage[i], m,
                                     c.strength, k))
              << x << "," << y << " channel " << k;
        if (y == 0)
          for (std::size_t k = 0; k < channels; ++k)
            ASSERT_EQ(out[p + k], base[p + k]);
      }
  }
}

// A grid tip laid into coverage keeps the strongest value (lighten) or
// stacks like translucent layers (screen), only inside its region.
TEST(BrushDabsTest, TipsLightenOrScreenIntoCoverage) {
  for (const bool lighten : {true, false}) {
    SCOPED_TRACE(lighten ? "lighten" : "screen");
    const int w = 40;
    const int h = 30;
    auto coverage = randomBytes(std::size_t(w) * h, 5);
    const auto before = coverage;
    const int n = 9;
    auto tip = randomBytes(std::size_t(n) * n, 6);
    // Region: the tip square at (12, 7) clipped on the right to x < 18.
    stampTipIntoCoverage(coverage.data(), std::size_t(w), 12, 7, 18, 16, tip.data(), std::size_t(n),
                         12, 7, lighten);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + std::size_t(x);
        const bool inside = x >= 12 && x < 18 && y >= 7 && y < 16;
        if (!inside) {
          ASSERT_EQ(coverage[i], before[i]) << x << "," << y;
          continue;
        }
        const std::uint32_t s = tip[std::size_t(y - 7) * n + std::size_t(x - 12)];
        const std::uint32_t c = before[i];
        const std::uint32_t expected = lighten ? std::max(c, s) : c + div255(s * (255 - c));
        ASSERT_EQ(coverage[i], expected) << x << "," << y;
      }
  }
}

// Screened over rows long enough for the vector lanes, every pair of a
// coverage level and a tip level gives the rule's value.
TEST(BrushDabsTest, ScreeningEveryPairOfLevelsFollowsTheRule) {
  const int w = 256 * 4 + 3;
  const int h = 64;
  std::vector<std::uint8_t> coverage(std::size_t(w) * h);
  std::vector<std::uint8_t> tip(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int pair = (y * w + x) % 65536;
      coverage[std::size_t(y) * w + std::size_t(x)] = std::uint8_t(pair & 0xff);
      tip[std::size_t(y) * w + std::size_t(x)] = std::uint8_t(pair >> 8);
    }
  const auto before = coverage;
  stampTipIntoCoverage(coverage.data(), std::size_t(w), 0, 0, w, h, tip.data(), std::size_t(w), 0,
                       0, false);
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    const std::uint32_t c = before[i];
    ASSERT_EQ(coverage[i], c + div255(tip[i] * (255 - c))) << i;
  }
}

// Drawn through the placement, a soft dab follows its falloff profile and a
// hard one is a disc antialiased over one raster pixel; pixels off the
// canvas stay as they were.
TEST(BrushDabsTest, PlacedDabsFollowTheirProfile) {
  const auto stops = brushFalloffProfile();
  EXPECT_FLOAT_EQ(stops.front(), 1.0f);
  EXPECT_FLOAT_EQ(stops.back(), 0.0f);
  for (const float hardness : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(hardness);
    const int w = 32;
    std::vector<std::uint8_t> coverage(std::size_t(w) * w, 0);
    DabShape dab;
    dab.origin[0] = -4; // plane pixel (0, 0) lies at document (−4, 0)
    dab.centre[0] = 10.3f;
    dab.centre[1] = 12.6f;
    dab.radius = 9;
    dab.hardness = hardness;
    dab.canvasWidth = 100;
    dab.canvasHeight = 100;
    dab.lighten = hardness >= 1;
    dab.kind = hardness >= 1 ? DabShape::Kind::disc : DabShape::Kind::falloff;
    dab.falloff = &stops;
    stampDabIntoCoverage(coverage.data(), std::size_t(w), 0, 0, w, w, dab);
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) {
        const double qx = x + 0.5 - 4;
        const double d = std::hypot(qx - 10.3, y + 0.5 - 12.6);
        const std::uint8_t value = coverage[std::size_t(y) * w + std::size_t(x)];
        if (qx < 0) {
          ASSERT_EQ(value, 0) << x << "," << y;
          continue;
        }
        double expected = 0;
        if (hardness >= 1) {
          expected = std::clamp(9 - d + 0.5, 0.0, 1.0);
        } else if (d < 9) {
          const double t = std::clamp((d / 9 - hardness) / (1 - hardness), 0.0, 1.0);
          expected = (std::exp(-2.5 * t * t) - std::exp(-2.5)) / (1 - std::exp(-2.5));
        }
        // The 25-stop profile keeps within 1 % of the Gaussian it samples.
        ASSERT_NEAR(value, 255 * expected, 3.0) << x << "," << y;
      }
  }
}

// A job is one chunk below 250,000 items and twice the CPU count above,
// every item visited exactly once.
TEST(BrushDabsTest, ParallelChunksFollowTheSplitRule) {
  EXPECT_EQ(parallelChunkCount(249'999, 10), 1);
  EXPECT_EQ(parallelChunkCount(250'000, 10), 20);
  EXPECT_EQ(parallelChunkCount(250'001, 10), 20);
  for (const std::ptrdiff_t count : {0, 1, 249'999, 250'001}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
    std::mutex lock;
    std::vector<std::ptrdiff_t> lengths;
    performInParallelChunks(count, [&](std::ptrdiff_t start, std::ptrdiff_t length) {
      for (std::ptrdiff_t i = start; i < start + length; ++i)
        seen[std::size_t(i)]++;
      std::lock_guard guard(lock);
      lengths.push_back(length);
    });
    for (const auto& s : seen)
      ASSERT_EQ(s.load(), 1);
    if (count > 0 && count < 250'000)
      EXPECT_EQ(lengths.size(), 1u);
  }
}
