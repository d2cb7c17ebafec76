/*
 * Checks the in-place vignette and tonal contrast filters on 8-bit premultiplied RGBA buffers. The
 * expected bytes come from per-pixel rules in double precision, run on a copy of the same
 * generated input, and must match exactly. Smaller tests then pin single properties: the cap on
 * the amount, the painted corner, the untouched centre, and input that has to come back unchanged.
 */
#include "kernels/finishing/FinishingFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills a repeatable pattern: of every seven pixels one is transparent, one opaque, and the others
// take alpha from the hash. Colours are scaled by alpha, so they never exceed it: 200 at alpha 128
// becomes 100. A different salt gives a different pattern.
Bytes mixed(int width, int height, int salt) {
  Bytes pixels(std::size_t(width * height * 4));
  for (int i = 0; i < width * height; ++i) {
    const auto h = std::uint32_t(i * 2654435761u + std::uint32_t(salt) * 40503u);
    const std::uint8_t a = i % 7 == 0 ? 0 : i % 7 == 1 ? 255 : std::uint8_t(h >> 24);
    for (int c = 0; c < 3; ++c)
      pixels[std::size_t(i * 4 + c)] = std::uint8_t(((h >> (8 * c)) & 0xff) * a / 255);
    pixels[std::size_t(i * 4 + 3)] = a;
  }
  return pixels;
}

std::uint8_t store(double c, double limit) {
  return std::uint8_t(std::clamp(std::floor(c * limit + 0.5), 0.0, limit));
}

/// The vignette rule, pixel by pixel.
void vignetteRule(Bytes& pixels, int width, int height, bool paint, double rx, double ry, double rw,
                  double rh, double amount, double midpoint, double roundness, double feather,
                  double highlights, const double* colour) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[std::size_t((y * width + x) * 4)];
      const double A = p[3];
      if (A <= 0 && !paint)
        continue;
      // Measured at the pixel's centre, with -1 and 1 on the rectangle's edges. Pixels outside the
      // rectangle go beyond that range and are still tinted.
      const double u = 2 * (x + 0.5 - rx) / rw - 1, v = 2 * (y + 0.5 - ry) / rh - 1;
      const double round = std::hypot(u, v) / std::sqrt(2.0);
      // Both distances are 1 in a corner, but in the middle of an edge the round one is 0.707 and
      // the square one 1. Roundness 100 keeps the first, -100 takes the second and 0 gives 0.854.
      const double dist =
          round + (std::max(std::fabs(u), std::fabs(v)) - round) * ((1 - roundness / 100) * 0.5);
      // Midpoint 10 and feather 2 start the ramp at 0.085 and end it at 0.135, since the width
      // never falls below 0.05. That floor also prevents a division by zero.
      const double t =
          std::clamp((dist - midpoint / 100 * 0.85) / std::max(feather / 100, 0.05), 0.0, 1.0);
      const double s = t * t * (3 - 2 * t);
      if (s <= 0)
        continue;
      double n = std::min(amount / 100, 1.0) * s;
      double c[3] = {};
      if (A > 0) {
        for (int k = 0; k < 3; ++k)
          c[k] = std::min(p[k] / A, 1.0);
        const double Y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        // Brightness up to 0.45 gets the full tint. White has Y = 1, so highlights 50 halve its
        // tint and 100 removes it. A transparent pixel has no brightness and skips this.
        n *= 1 + (-highlights / 100) * std::clamp((Y - 0.45) / 0.55, 0.0, 1.0);
      }
      if (!paint) {
        // Mixes straight colours and multiplies by the old alpha, which stays as it was.
        for (int k = 0; k < 3; ++k)
          p[k] = store(c[k] + (colour[k] - c[k]) * n, A);
        continue;
      }
      // Lays the tint with opacity n over the pixel: o = 0.5 and n = 0.5 cover 0.75, so alpha
      // becomes 191. At o = 0 the pixel takes the tint colour itself with alpha n.
      const double o = A / 255, covered = n * (1 - o) + o;
      if (covered <= 0)
        continue;
      // Alpha is rounded first and then limits the colours, so no colour byte can end up above it.
      const double A2 = std::min(std::floor(covered * 255 + 0.5), 255.0);
      for (int k = 0; k < 3; ++k)
        p[k] = store((colour[k] * n + o * c[k] * (1 - n)) / covered, A2);
      p[3] = std::uint8_t(A2);
    }
}

// Divides by alpha, so callers must skip transparent pixels first, as tonalRule does.
double lumaOf(const std::uint8_t* p) {
  const double A = p[3];
  return 0.2126 * std::min(p[0] / A, 1.0) + 0.7152 * std::min(p[1] / A, 1.0) +
         0.0722 * std::min(p[2] / A, 1.0);
}

void tonalRule(Bytes& pixels, const Bytes& reference, double amount, double shadows,
               double midtones, double highlights) {
  auto ss = [](double x) { return x * x * (3 - 2 * x); };
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    std::uint8_t* p = &pixels[i];
    const std::uint8_t* r = &reference[i];
    if (p[3] == 0 || r[3] == 0)
      continue;
    const double t = lumaOf(p), u = lumaOf(r);
    // Highlights count from 0.5 up to 0.85, shadows from 0.5 down to 0.15, so the two never
    // overlap and the three weights add up to 1.
    const double wh = ss(std::clamp((u - 0.5) / 0.35, 0.0, 1.0));
    const double ws = 1 - ss(std::clamp((u - 0.15) / 0.35, 0.0, 1.0));
    // The shift is 0 for black, for white and where t equals u. With t = 0.6, u = 0.5, amount 50
    // and midtones 100 it is 0.96 * 0.18 * tanh(0.6), about 0.093, added alike to all three
    // colours.
    const double delta = 4 * t * (1 - t) * (amount / 50) * 0.18 * std::tanh(6 * (t - u)) *
                         (shadows * ws + midtones * (1 - ws - wh) + highlights * wh) / 100;
    for (int k = 0; k < 3; ++k)
      p[k] = store(std::clamp(std::min(p[k] / double(p[3]), 1.0) + delta, 0.0, 1.0), p[3]);
  }
}

} // namespace

TEST(FinishingFiltersTest, VignetteFollowsTheRule) {
  const int width = 37, height = 70;
  const double colour[3] = {0.9, 0.2, 0.4};
  struct Case {
    const char* name;
    bool paint;
    double amount, midpoint, roundness, feather, highlights;
  };
  const Case cases[] = {
      {"round", false, 70, 20, 100, 30, 0},
      {"square", false, 100, 10, -100, 2, 50},
      {"halfway, sparing", false, 40, 0, 0, 60, 100},
      {"painting transparent", true, 80, 15, 30, 40, 20},
      {"amount above 100", false, 150, 20, 0, 30, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pixels = mixed(width, height, 1);
    Bytes expected = pixels;
    // The rectangle differs from the 37 by 70 image in origin and size, so mixing up the two would
    // show.
    applyVignetteFilter(pixels.data(), width, height, std::size_t(width) * 4, c.paint, 3, -2, 30,
                        66, c.amount, c.midpoint, c.roundness, c.feather, c.highlights, colour[0],
                        colour[1], colour[2]);
    vignetteRule(expected, width, height, c.paint, 3, -2, 30, 66, c.amount, c.midpoint, c.roundness,
                 c.feather, c.highlights, colour);
    EXPECT_EQ(pixels, expected);
  }
  // Amount 150 acts as 100.
  Bytes over = mixed(width, height, 2), full = over;
  applyVignetteFilter(over.data(), width, height, std::size_t(width) * 4, false, 0, 0, width,
                      height, 150, 20, 0, 30, 0, 0, 0, 0);
  applyVignetteFilter(full.data(), width, height, std::size_t(width) * 4, false, 0, 0, width,
                      height, 100, 20, 0, 30, 0, 0, 0, 0);
  EXPECT_EQ(over, full);
}

// With paintTransparent a transparent corner takes the colour with alpha
// round(N × 255); the rectangle's centre never changes with a midpoint of 0
// or more.
TEST(FinishingFiltersTest, VignetteCornersAndCentre) {
  const int width = 21, height = 21;
  Bytes pixels(std::size_t(width * height * 4), 0);
  // Pixel (10, 10) has its centre at 10.5, exactly the middle of 21, so u and v are 0 and the ramp
  // never starts.
  pixels[std::size_t((10 * width + 10) * 4 + 3)] = 200;
  pixels[std::size_t((10 * width + 10) * 4)] = 100;
  applyVignetteFilter(pixels.data(), width, height, std::size_t(width) * 4, true, 0, 0, width,
                      height, 60, 0, 100, 100, 0, 1, 0.5, 0);
  const std::uint8_t* corner = &pixels[0];
  // u is -20/21, which makes t 0.952, n 0.596 and the corner's alpha 152. Red equals alpha because
  // the tint's red is 1.
  const double u = 2 * 0.5 / width - 1;
  const double t = std::hypot(u, u) / std::sqrt(2.0), n = 0.6 * t * t * (3 - 2 * t);
  EXPECT_EQ(corner[3], std::uint8_t(std::floor(n * 255 + 0.5)));
  EXPECT_EQ(corner[0], corner[3]);
  const std::uint8_t* centre = &pixels[std::size_t((10 * width + 10) * 4)];
  EXPECT_EQ(centre[0], 100);
  EXPECT_EQ(centre[3], 200);
}

TEST(FinishingFiltersTest, TonalContrastFollowsTheRule) {
  const int width = 33, height = 66;
  const Bytes reference = mixed(width, height, 5);
  Bytes pixels = mixed(width, height, 6);
  Bytes expected = pixels;
  applyTonalContrast(pixels.data(), reference.data(), width, height, std::size_t(width) * 4,
                     std::size_t(width) * 4, 80, 30, 100, 60);
  tonalRule(expected, reference, 80, 30, 100, 60);
  EXPECT_EQ(pixels, expected);
  // Black, white and pixels as bright as their reference stay.
  Bytes plain = {0, 0, 0, 255, 255, 255, 255, 255, 90, 60, 30, 200};
  const Bytes blurred = {120, 120, 120, 255, 10, 10, 10, 255, 90, 60, 30, 200};
  const Bytes before = plain;
  applyTonalContrast(plain.data(), blurred.data(), 3, 1, 12, 12, 100, 100, 100, 100);
  EXPECT_EQ(plain, before);
  // Nothing to do: amount 0 or every weight 0.
  applyTonalContrast(pixels.data(), reference.data(), width, height, std::size_t(width) * 4,
                     std::size_t(width) * 4, 0, 30, 100, 60);
  // The buffer still holds the first run's result, so a call that applied any contrast would move
  // it away from expected.
  applyTonalContrast(pixels.data(), reference.data(), width, height, std::size_t(width) * 4,
                     std::size_t(width) * 4, 80, 0, 0, 0);
  EXPECT_EQ(pixels, expected);
}
