#include "kernels/warp/WarpSurface.h"
#include "kernels/HalfFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// An opaque 8-bit layer whose red grows along x and green along y.
Bytes gradient(int width, int height) {
  Bytes pixels(std::size_t(width * height * 4));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[std::size_t((y * width + x) * 4)];
      p[0] = std::uint8_t(x * 10);
      p[1] = std::uint8_t(y * 10);
      p[2] = 40;
      p[3] = 255;
    }
  return pixels;
}

Bytes readBack(const WarpSurface& surface) {
  Bytes out(std::size_t(surface.width() * surface.height() * 4));
  surface.readBack(out.data(), std::size_t(surface.width()) * 4);
  return out;
}

} // namespace

TEST(WarpSurfaceTest, DabWeights) {
  struct Case {
    float u, hardness, weight;
  };
  const Case cases[] = {
      {1.0f, 0.5f, 0.0f},   {1.2f, 0.98f, 0.0f}, {0.0f, 0.0f, 1.0f},  {0.5f, 0.5f, 1.0f},
      {0.97f, 0.98f, 1.0f}, {0.5f, 0.0f, 0.5f},  {0.75f, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u << " " << c.hardness);
    EXPECT_FLOAT_EQ(WarpSurface::weight(c.u, c.hardness), c.weight);
  }
}

// A liquify push carries what lies behind the brush: at the centre (full
// weight) the pixel shows the original colour one move back; a push of no
// travel rewrites the same colours.
TEST(WarpSurfaceTest, PushMovesPixelsWithTheBrush) {
  const int width = 24, height = 20;
  const Bytes layer = gradient(width, height);
  auto surface = WarpSurface::make(layer.data(), width, height, std::size_t(width) * 4,
                                   WarpSurface::Depth::eight);
  ASSERT_TRUE(surface);
  surface->stamp(4, 10, 10, 10, 10, 8, 0.5f, 1);
  EXPECT_EQ(readBack(*surface), layer);
  surface->stamp(4, 9, 10, 12, 10, 8, 0.5f, 1);
  const Bytes moved = readBack(*surface);
  // Centre (12, 10), move (3, 0): the colour of (9, 10).
  EXPECT_EQ(moved[std::size_t((10 * width + 12) * 4)], 90);
  EXPECT_EQ(moved[std::size_t((10 * width + 12) * 4 + 1)], 100);
  // Outside the dab's square nothing changes.
  EXPECT_EQ(moved[std::size_t((10 * width + 2) * 4)], 20);
  // Pushing again from the same place follows the offsets the first push
  // left behind the centre (pixel 9 moved by half a move, 1.5): colours still
  // come from the untouched layer, now 4.5 pixels back, not from a blur.
  surface->stamp(4, 9, 10, 12, 10, 8, 0.5f, 1);
  EXPECT_EQ(readBack(*surface)[std::size_t((10 * width + 12) * 4)], 75);
}

// A dab of many pixels runs its rows in bands: the first push on an
// untouched layer takes every pixel of the disc from behind the brush's
// travel by its weight, bilinearly, as the push rule says, and leaves the
// rest alone.
TEST(WarpSurfaceTest, LargePushFollowsTheRule) {
  const int width = 300, height = 280, radius = 140;
  Bytes layer(std::size_t(width * height * 4));
  for (std::size_t i = 0; i < layer.size(); ++i)
    layer[i] = std::uint8_t((i * 37 + i / 1200 * 11) % 251);
  auto surface = WarpSurface::make(layer.data(), width, height, std::size_t(width) * 4,
                                   WarpSurface::Depth::eight);
  ASSERT_TRUE(surface);
  const float moveX = 6.5f, moveY = -3.25f, diameter = 2.0f * radius, hardness = 0.3f;
  const int cx = 150, cy = 140;
  surface->stamp(radius, cx - moveX, cy - moveY, cx, cy, diameter, hardness, 1);
  const Bytes pushed = readBack(*surface);
  auto original = [&](int x, int y, int k) {
    return float(layer[std::size_t((y * width + x) * 4 + k)]) / 255.0f;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float dx = float(x - cx), dy = float(y - cy);
      const float w = WarpSurface::weight(std::sqrt(dx * dx + dy * dy) / (diameter / 2), hardness);
      const bool inside = std::abs(x - cx) <= radius && std::abs(y - cy) <= radius && w > 0;
      const float sx = std::clamp(float(x) + (0.0f - moveX * w), 0.0f, float(width - 1));
      const float sy = std::clamp(float(y) + (0.0f - moveY * w), 0.0f, float(height - 1));
      const int ix = std::min(int(std::floor(sx)), width - 2);
      const int iy = std::min(int(std::floor(sy)), height - 2);
      const float ux = sx - float(ix), uy = sy - float(iy);
      for (int k = 0; k < 4; ++k) {
        const float top =
            original(ix, iy, k) + (original(ix + 1, iy, k) - original(ix, iy, k)) * ux;
        const float bottom =
            original(ix, iy + 1, k) + (original(ix + 1, iy + 1, k) - original(ix, iy + 1, k)) * ux;
        const float c = top + (bottom - top) * uy;
        const auto expected = inside ? std::uint8_t(std::clamp(std::round(c * 255), 0.0f, 255.0f))
                                     : layer[std::size_t((y * width + x) * 4 + k)];
        ASSERT_EQ(pushed[std::size_t((y * width + x) * 4 + k)], expected)
            << x << ", " << y << " channel " << k;
      }
    }
}

TEST(WarpSurfaceTest, PushOnALayerOneColumnWideChangesNothing) {
  const Bytes layer = gradient(1, 12);
  auto surface = WarpSurface::make(layer.data(), 1, 12, 4, WarpSurface::Depth::eight);
  ASSERT_TRUE(surface);
  surface->stamp(3, 0, 2, 0, 6, 6, 0.5f, 1);
  EXPECT_EQ(readBack(*surface), layer);
}

// Smudge with keep 1 lays the carried colour fully at the centre; keep 0
// changes nothing; picking up beyond the edge carries transparent black.
TEST(WarpSurfaceTest, SmudgeLaysDownWhatItCarries) {
  const int width = 20, height = 20;
  const Bytes layer = gradient(width, height);
  auto surface = WarpSurface::make(layer.data(), width, height, std::size_t(width) * 4,
                                   WarpSurface::Depth::eight);
  ASSERT_TRUE(surface);
  surface->pickUp(2, 5, 5);
  surface->smudge(2, 12, 12, 4, 0.5f, 0);
  EXPECT_EQ(readBack(*surface), layer);
  // Keep 0 left the brush carrying what lies at (12, 12).
  surface->pickUp(2, 5, 5);
  surface->smudge(2, 12, 12, 4, 0.5f, 1);
  const Bytes laid = readBack(*surface);
  EXPECT_EQ(laid[std::size_t((12 * width + 12) * 4)], 50);
  EXPECT_EQ(laid[std::size_t((12 * width + 12) * 4 + 1)], 50);
  surface->pickUp(2, -10, -10);
  surface->smudge(2, 15, 15, 4, 1.0f, 1);
  const Bytes cleared = readBack(*surface);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(cleared[std::size_t((15 * width + 15) * 4 + k)], 0);
}

// 16-bit layers come back on their levels; half-float layers keep values
// between 8-bit levels.
TEST(WarpSurfaceTest, DeepLayersKeepTheirLevels) {
  const int width = 12, height = 12;
  std::vector<std::uint16_t> sixteen(std::size_t(width * height * 4));
  std::vector<std::uint16_t> halves(sixteen.size());
  for (std::size_t i = 0; i < sixteen.size(); ++i) {
    sixteen[i] = std::uint16_t(i * 397 % 65536);
    halves[i] = floatToHalf(float(i % 97) / 97.0f);
  }
  auto deep = WarpSurface::make(reinterpret_cast<const std::uint8_t*>(sixteen.data()), width,
                                height, std::size_t(width) * 8, WarpSurface::Depth::sixteen);
  auto half = WarpSurface::make(reinterpret_cast<const std::uint8_t*>(halves.data()), width, height,
                                std::size_t(width) * 8, WarpSurface::Depth::halfFloat);
  ASSERT_TRUE(deep && half);
  std::vector<std::uint16_t> back(sixteen.size());
  deep->readBack(reinterpret_cast<std::uint8_t*>(back.data()), std::size_t(width) * 8);
  EXPECT_EQ(back, sixteen);
  half->stamp(3, 6, 6, 6, 6, 6, 0.5f, 1);
  half->readBack(reinterpret_cast<std::uint8_t*>(back.data()), std::size_t(width) * 8);
  EXPECT_EQ(back, halves);
  half->stamp(3, 5.5, 6, 6.25, 6, 6, 0.5f, 1);
  half->readBack(reinterpret_cast<std::uint8_t*>(back.data()), std::size_t(width) * 8);
  const float centre = halfToFloat(back[std::size_t((6 * width + 6) * 4)]);
  EXPECT_NE(std::round(centre * 255) / 255, centre); // between 8-bit levels
}

TEST(WarpSurfaceTest, RefusedLayers) {
  const Bytes layer = gradient(4, 4);
  EXPECT_FALSE(WarpSurface::make(nullptr, 4, 4, 16, WarpSurface::Depth::eight));
  EXPECT_FALSE(WarpSurface::make(layer.data(), 0, 4, 16, WarpSurface::Depth::eight));
  EXPECT_FALSE(WarpSurface::make(layer.data(), 4, 4, 15, WarpSurface::Depth::eight));
  EXPECT_FALSE(WarpSurface::make(layer.data(), 4, 2, 16, WarpSurface::Depth::sixteen));
  auto surface = WarpSurface::make(layer.data(), 4, 4, 16, WarpSurface::Depth::eight);
  ASSERT_TRUE(surface);
  // Dabs with numbers that are not finite, or smudging before any pick-up,
  // do nothing.
  surface->stamp(2, 1, 1, NAN, 1, 4, 0.5f, 1);
  surface->smudge(2, 1, 1, 4, 0.5f, 1);
  surface->stamp(2, 1, 1, 2, 2, INFINITY, 0.5f, 1);
  EXPECT_EQ(readBack(*surface), layer);
}
