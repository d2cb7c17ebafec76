/*
 * Edits bitmaps in place, in double precision: each covered pixel's colour is divided by its
 * alpha, changed as straight colour, and stored multiplied by alpha again. Settings are checked
 * and turned into per-call constants first, so a rejected call leaves the bitmap untouched. The
 * row callbacks handed to forEachRegionRow write only their own row and read no neighbouring
 * pixels, so rows do not depend on one another's order.
 */
#include "kernels/finishing/FinishingFilters.h"

#include "kernels/RawRows.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

inline double clampFinishing(double v) {
  return std::clamp(v, 0.0, 1.0);
}

inline double smoothstep01(double x) {
  return x * x * (3.0 - 2.0 * x);
}

/// min(byte / alpha, 1).
inline double straight(std::uint8_t byte, double alpha) {
  // Byte and alpha share the 0 … 255 scale, so their ratio is already the straight value. Alpha
  // must be above 0.
  return std::min(double(byte) / alpha, 1.0);
}

inline double finishingLuma(const std::uint8_t* p) {
  const double a = p[3];
  return 0.2126 * straight(p[0], a) + 0.7152 * straight(p[1], a) + 0.0722 * straight(p[2], a);
}

/// round(c × limit), halves away from zero, within 0 … limit.
inline std::uint8_t stored(double c, double limit) {
  // The limit is both scale and ceiling: passing the pixel's alpha premultiplies and keeps the
  // colour from exceeding it. 0.5 at limit 101 gives 51.
  return std::uint8_t(std::clamp(std::floor(c * limit + 0.5), 0.0, limit));
}

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

void applyVignetteFilter(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                         bool paintTransparent, double rectX, double rectY, double rectWidth,
                         double rectHeight, double amount, double midpoint, double roundness,
                         double feather, double highlights, double red, double green, double blue) {
  if (!(rectWidth > 0) || !(rectHeight > 0) || width <= 0 || height <= 0 || !(amount > 0))
    return;
  if (!finite({rectX, rectY, rectWidth, rectHeight, amount, midpoint, roundness, feather,
               highlights, red, green, blue}))
    return;
  assertRowBytes(rowBytes, width, 4);
  const double strength = std::min(amount / 100.0, 1.0);
  const double start = midpoint / 100.0 * 0.85;
  // Share of the square distance in the falloff: 0 at roundness 100, 0.5 at 0, 1 at −100.
  const double bend = (1.0 - roundness / 100.0) * 0.5;
  // The floor also keeps the division by span away from zero when feather is 0.
  const double span = std::max(feather / 100.0, 0.05);
  const double spare = -highlights / 100.0;
  const double colour[3] = {clampFinishing(red), clampFinishing(green), clampFinishing(blue)};
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * rowBytes;
    // Maps the pixel's centre to −1 … 1 across the rectangle; row 0 of a rectangle 100 high
    // starting at 0 gives −0.99. Pixels outside the rectangle go past ±1.
    const double v = 2.0 * (double(y) + 0.5 - rectY) / rectHeight - 1.0;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      const double alpha = p[3];
      if (alpha <= 0 && !paintTransparent)
        continue;
      const double u = 2.0 * (double(x) + 0.5 - rectX) / rectWidth - 1.0;
      // Dividing by √2 makes the circular distance 1 at the corners, where the square distance is
      // 1 too. Roundness therefore moves the falloff along the edges but not at the corners.
      const double round = std::hypot(u, v) / std::sqrt(2.0);
      const double dist = round + (std::max(std::fabs(u), std::fabs(v)) - round) * bend;
      const double s = smoothstep01(clampFinishing((dist - start) / span));
      if (s <= 0)
        continue;
      double n = strength * s;
      double c[3] = {0, 0, 0};
      if (alpha > 0) {
        for (int k = 0; k < 3; ++k)
          c[k] = straight(p[k], alpha);
        const double y709 = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        // Sparing starts at brightness 0.45 and is complete at 1: with highlights at 100 a white
        // pixel keeps its colour. A clear pixel has no brightness and takes the full strength.
        n = n * (1.0 + spare * clampFinishing((y709 - 0.45) / 0.55));
      }
      if (!paintTransparent) {
        for (int k = 0; k < 3; ++k)
          p[k] = stored(c[k] + (colour[k] - c[k]) * n, alpha);
        continue;
      }
      // Lays the tint, with coverage n, over the pixel. At alpha 51 (o = 0.2) and n = 0.5 the
      // joint coverage is 0.6 and the new alpha 153. The colour sum is premultiplied, so it is
      // divided by the joint coverage before being stored against the rounded new alpha.
      const double o = alpha / 255.0;
      const double covered = n * (1.0 - o) + o;
      if (covered <= 0)
        continue;
      const double newAlpha = std::min(std::floor(covered * 255.0 + 0.5), 255.0);
      for (int k = 0; k < 3; ++k)
        p[k] = stored((colour[k] * n + o * c[k] * (1.0 - n)) / covered, newAlpha);
      p[3] = std::uint8_t(newAlpha);
    }
  });
}

void applyTonalContrast(std::uint8_t* pixels, const std::uint8_t* reference, int width, int height,
                        std::size_t rowBytes, std::size_t referenceRowBytes, double amount,
                        double shadows, double midtones, double highlights) {
  if (!(amount > 0) || (shadows == 0 && midtones == 0 && highlights == 0) || width <= 0)
    return;
  if (!finite({amount, shadows, midtones, highlights}))
    return;
  assertRowBytes(rowBytes, width, 4);
  assertRowBytes(referenceRowBytes, width, 4);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * rowBytes;
    const std::uint8_t* blurred = reference + y * referenceRowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      const std::uint8_t* r = blurred + 4 * x;
      // Straight colour needs a division by alpha, so both the pixel and its reference must be
      // covered.
      if (p[3] == 0 || r[3] == 0)
        continue;
      const double t = finishingLuma(p);
      const double u = finishingLuma(r);
      // Positive where the pixel is brighter than its surroundings; tanh keeps strong edges within
      // ±1.
      const double detail = std::tanh(6.0 * (t - u));
      // The three weights add up to 1. Shadows fade out from 0.15 to 0.5 and highlights fade in
      // from 0.5 to 0.85, so midtones peak at 0.5. A reference of 0.325 counts half as shadow,
      // half as midtone.
      const double wh = smoothstep01(clampFinishing((u - 0.5) / 0.35));
      const double ws = 1.0 - smoothstep01(clampFinishing((u - 0.15) / 0.35));
      const double wm = 1.0 - ws - wh;
      // The factor 4t(1 − t) is 1 at mid-grey and 0 at black and white. At t = 0.5, amount 50,
      // full detail and weights of 100 the shift is 0.18, the same for all three channels.
      const double delta = 4.0 * t * (1.0 - t) * (amount / 50.0) * 0.18 * detail *
                           (shadows * ws + midtones * wm + highlights * wh) / 100.0;
      const double alpha = p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = stored(clampFinishing(straight(p[k], alpha) + delta), alpha);
    }
  });
}

} // namespace velmora
