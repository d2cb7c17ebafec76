#include "kernels/warp/WarpSurface.h"
#include "kernels/deep/HalfFloat.h"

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

namespace {

/// The push rule, one pixel at a time, on a plain copy of the stroke's state:
/// per pixel an offset into the untouched layer and a colour. Each dab moves
/// the offsets of its disc (clipped to the area it may read) behind the
/// brush's travel, reading the offsets as they were before it bilinearly,
/// and takes the colour from the untouched layer through them bilinearly,
/// then puts it on the depth's levels (8-, 16-bit) or on halves.
struct PushModel {
  int width, height;
  WarpSurface::Depth depth;
  std::vector<float> layer, colour, offsets;

  PushModel(const std::vector<float>& values, int w, int h, WarpSurface::Depth d)
      : width(w), height(h), depth(d), layer(values), colour(values),
        offsets(std::size_t(w * h * 2), 0.0f) {}

  void stamp(int radius, double previousX, double previousY, double x, double y, float diameter,
             float hardness) {
    const float moveX = float(x - previousX), moveY = float(y - previousY);
    const auto travel = int(std::ceil(std::max(std::fabs(moveX), std::fabs(moveY))));
    const int cx = int(std::round(x)), cy = int(std::round(y));
    const int margin = travel + 2;
    const int x0 = std::max(0, cx - radius - margin),
              x1 = std::min(cx + radius + margin, width - 1);
    const int y0 = std::max(0, cy - radius - margin),
              y1 = std::min(cy + radius + margin, height - 1);
    const int areaWidth = x1 - x0 + 1, areaHeight = y1 - y0 + 1;
    const std::vector<float> before = offsets;
    const float inverseRadius = 1.0f / (diameter / 2.0f);
    const auto old = [&](int ax, int ay, int k) {
      return before[std::size_t(((y0 + ay) * width + x0 + ax) * 2 + k)];
    };
    const auto original = [&](int px, int py, int k) {
      return layer[std::size_t((py * width + px) * 4 + k)];
    };
    const float steps = depth == WarpSurface::Depth::eight     ? 255.0f
                        : depth == WarpSurface::Depth::sixteen ? 65535.0f
                                                               : 0.0f;
    for (int py = std::max(y0, cy - radius); py <= std::min(y1, cy + radius); ++py)
      for (int px = std::max(x0, cx - radius); px <= std::min(x1, cx + radius); ++px) {
        const float dx = float(px - cx), dy = float(py - cy);
        const float w = WarpSurface::weight(std::sqrt(dx * dx + dy * dy) * inverseRadius, hardness);
        if (w <= 0)
          continue;
        const float sx = std::clamp(float(px - x0) - moveX * w, 0.0f, float(areaWidth - 1));
        const float sy = std::clamp(float(py - y0) - moveY * w, 0.0f, float(areaHeight - 1));
        const int ix = std::min(areaWidth - 2, int(std::floor(sx)));
        const int iy = std::min(areaHeight - 2, int(std::floor(sy)));
        if (ix < 0 || iy < 0)
          continue;
        const float fx = sx - float(ix), fy = sy - float(iy);
        float moved[2];
        for (int k = 0; k < 2; ++k) {
          const float top = old(ix, iy, k) + (old(ix + 1, iy, k) - old(ix, iy, k)) * fx;
          const float bottom =
              old(ix, iy + 1, k) + (old(ix + 1, iy + 1, k) - old(ix, iy + 1, k)) * fx;
          moved[k] = top + (bottom - top) * fy - (k == 0 ? moveX : moveY) * w;
          offsets[std::size_t((py * width + px) * 2 + k)] = moved[k];
        }
        const float sourceX = std::clamp(float(px) + moved[0], 0.0f, float(width - 1));
        const float sourceY = std::clamp(float(py) + moved[1], 0.0f, float(height - 1));
        const int jx = std::min(int(std::floor(sourceX)), width - 2);
        const int jy = std::min(int(std::floor(sourceY)), height - 2);
        const float ux = sourceX - float(jx), uy = sourceY - float(jy);
        for (int k = 0; k < 4; ++k) {
          const float top =
              original(jx, jy, k) + (original(jx + 1, jy, k) - original(jx, jy, k)) * ux;
          const float bottom = original(jx, jy + 1, k) +
                               (original(jx + 1, jy + 1, k) - original(jx, jy + 1, k)) * ux;
          const float c = top + (bottom - top) * uy;
          colour[std::size_t((py * width + px) * 4 + k)] =
              steps > 0 ? std::clamp(std::round(c * steps), 0.0f, steps) / steps
                        : halfToFloat(floatToHalf(c));
        }
      }
  }
};

struct PushDab {
  int radius;
  double previousX, previousY, x, y;
  float diameter, hardness;
};

/// Runs `dabs` on a noise layer of the size at each of `depths`, on a
/// surface and on the model, and expects the same values read back.
void expectPushesFollowTheRule(int width, int height, const std::vector<PushDab>& dabs,
                               std::initializer_list<WarpSurface::Depth> depths) {
  for (const auto depth : depths) {
    SCOPED_TRACE(int(depth));
    const std::size_t count = std::size_t(width * height * 4);
    std::vector<std::uint16_t> deep(count);
    Bytes eight(count);
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto level = std::uint32_t((i * 2654435761u) >> 7);
      eight[i] = std::uint8_t(level);
      deep[i] = depth == WarpSurface::Depth::sixteen ? std::uint16_t(level)
                                                     : floatToHalf(float(level % 4099) / 4096.0f);
      values[i] = depth == WarpSurface::Depth::eight     ? float(eight[i]) / 255.0f
                  : depth == WarpSurface::Depth::sixteen ? float(deep[i]) / 65535.0f
                                                         : halfToFloat(deep[i]);
    }
    const bool isEight = depth == WarpSurface::Depth::eight;
    const auto* bytes = isEight ? eight.data() : reinterpret_cast<const std::uint8_t*>(deep.data());
    const std::size_t rowBytes = std::size_t(width) * (isEight ? 4 : 8);
    auto surface = WarpSurface::make(bytes, width, height, rowBytes, depth);
    ASSERT_TRUE(surface);
    PushModel model(values, width, height, depth);
    for (const PushDab& d : dabs) {
      surface->stamp(d.radius, d.previousX, d.previousY, d.x, d.y, d.diameter, d.hardness, 1);
      model.stamp(d.radius, d.previousX, d.previousY, d.x, d.y, d.diameter, d.hardness);
    }
    Bytes back(rowBytes * std::size_t(height));
    surface->readBack(back.data(), rowBytes);
    for (std::size_t i = 0; i < count; ++i) {
      const float c = model.colour[i];
      std::uint16_t expected;
      if (isEight)
        expected = std::uint8_t(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
      else if (depth == WarpSurface::Depth::sixteen)
        expected = std::uint16_t(std::clamp(std::round(c * 65535.0f), 0.0f, 65535.0f));
      else
        expected = floatToHalf(c);
      std::uint16_t got = back[i];
      if (!isEight)
        std::memcpy(&got, back.data() + 2 * i, 2);
      ASSERT_EQ(got, expected) << "pixel " << i / 4 % std::size_t(width) << ", "
                               << i / 4 / std::size_t(width) << " channel " << i % 4;
    }
  }
}

} // namespace

// Dabs of every depth, large enough to run in bands and in pieces, partly off
// the layer, one over another so later dabs read moved offsets, follow the
// push rule pixel for pixel.
TEST(WarpSurfaceTest, PushesFollowTheRuleAtEveryDepth) {
  expectPushesFollowTheRule(
      301, 233,
      {{130, 150, 110, 157.5, 106.25, 260, 0.3f},
       {90, 20, 200, 11.75, 213, 150, 0.6f},
       {140, 157.5, 106.25, 171, 119.5, 281, 0.0f},
       {60, 290, 10, 301.5, -3.25, 120, 0.9f}},
      {WarpSurface::Depth::eight, WarpSurface::Depth::sixteen, WarpSurface::Depth::halfFloat});
}

// Dabs so large that they write past the caches, the first wholly on the
// layer, the second over its corner, the third travelling far down so its
// pixels read rows far above their own, follow the rule as well.
TEST(WarpSurfaceTest, VeryLargePushesFollowTheRule) {
  expectPushesFollowTheRule(1500, 1460,
                            {{760, 740, 735, 750.5, 729.75, 1520, 0.3f},
                             {800, 1400, 50, 1392.25, 57, 1600, 0.5f},
                             {760, 745, 650, 748.5, 730.25, 1520, 0.4f}},
                            {WarpSurface::Depth::halfFloat});
}