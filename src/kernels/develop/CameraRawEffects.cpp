#include "kernels/develop/CameraRawEffects.h"

#include "kernels/RawRows.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopScratch.h"
#include "kernels/develop/PlaneSmoothing.h"

#include <array>
#include <vector>

namespace velmora {

namespace {

using develop::clamp01;

std::unique_ptr<ScratchBuffer> plane(std::size_t floats) {
  return develop::tryScratch(floats * sizeof(float));
}

/// The straight colour of a pixel with alpha above 0 and its luma.
inline double straight(const std::uint8_t* p, double* c) {
  const double alpha = p[3];
  for (int k = 0; k < 3; ++k)
    c[k] = develop::unpremultiplied(p[k], alpha);
  return develop::luma709(c[0], c[1], c[2]);
}

VELMORA_KERNEL_ROW void lumaRow(const std::uint8_t* row, float* out, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t* p = row + 4 * x;
    if (p[3] == 0) {
      out[x] = 0;
      continue;
    }
    double c[3];
    out[x] = float(straight(p, c));
  }
}

VELMORA_KERNEL_ROW void glowSourceRow(const float* lum, float* out, std::size_t w, float threshold,
                                      float span) {
  for (std::size_t x = 0; x < w; ++x) {
    const float v = (lum[x] - threshold) / span;
    out[x] = v > 0 ? std::min(v, 1.0f) : 0.0f;
  }
}

/// The airlight colour: the alpha-weighted mean colour of the pixels at or
/// above the luma bin where the brightest 1 % of the weight starts.
std::array<double, 3> airlight(const std::uint8_t* pixels, int width, int height,
                               std::size_t bytesPerRow) {
  constexpr int bands = 32;
  const std::size_t w = std::size_t(width);
  std::vector<std::array<double, 256>> histograms(bands);
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    std::array<double, 256>& bins = histograms[std::size_t(band)];
    bins.fill(0);
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* row = pixels + y * bytesPerRow;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = row + 4 * x;
        if (p[3] == 0)
          continue;
        double c[3];
        const int bin = int(std::round(straight(p, c) * 255));
        bins[std::size_t(std::clamp(bin, 0, 255))] += double(p[3]) / 255;
      }
    }
  });
  std::array<double, 256> bins{};
  for (const auto& band : histograms)
    for (int i = 0; i < 256; ++i)
      bins[std::size_t(i)] += band[std::size_t(i)];
  double total = 0;
  for (double b : bins)
    total += b;
  int threshold = 0;
  double running = 0;
  for (int i = 255; i >= 1; --i) {
    running += bins[std::size_t(i)];
    if (running >= 0.01 * total) {
      threshold = i;
      break;
    }
  }
  std::vector<std::array<double, 4>> sums(bands);
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    std::array<double, 4> s{};
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* row = pixels + y * bytesPerRow;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = row + 4 * x;
        if (p[3] == 0)
          continue;
        double c[3];
        if (int(std::round(straight(p, c) * 255)) < threshold)
          continue;
        const double weight = double(p[3]) / 255;
        for (int k = 0; k < 3; ++k)
          s[std::size_t(k)] += weight * c[k];
        s[3] += weight;
      }
    }
    sums[std::size_t(band)] = s;
  });
  std::array<double, 4> s{};
  for (const auto& band : sums)
    for (std::size_t k = 0; k < 4; ++k)
      s[k] += band[k];
  if (s[3] == 0)
    return {1, 1, 1};
  return {s[0] / s[3], s[1] / s[3], s[2] / s[3]};
}

struct ApplySettings {
  const float* small; // texture's smoothing, or null
  const float* large; // clarity's smoothing, or null
  const float* glowMap;
  double texture, clarity; // already weighted: texture / 100 × 0.6 or 0.5, …
  double dehaze;           // dehaze / 100
  double hazeMix;          // 0.3 × (−d)^1.3 when adding haze
  std::array<double, 3> air;
  double glow; // intensity × glow / 100
  std::array<double, 3> glowWeight;
  int vignetteStyle;
  double vignette; // vignetteAmount / 100, 0 for none
  double roundness, midpoint, feather, highlights;
  double darkening;      // (−a)^1.43 for a darkening vignette
  double lightening;     // a^0.85 for a lightening one
  const double* decoded; // the sRGB decode of byte / 255, for opaque untouched pixels
  int width, height;
};

/// `untouched`: the colour is still byte / 255 of an opaque pixel `p`, so
/// its decode can be read from the table.
inline void vignettePixel(double* c, double x, double y, const ApplySettings& s,
                          const std::uint8_t* untouched) {
  const double round = std::hypot(x, y) / std::sqrt(2.0);
  const double dist = round + (std::max(std::fabs(x), std::fabs(y)) - round) * s.roundness * 0.5;
  const double t = std::clamp((dist - s.midpoint) / s.feather, 0.0, 1.0);
  const double e = t * t * (3 - 2 * t);
  const double a = s.vignette;
  if (s.vignetteStyle == 0 && e > 0) {
    double linear[3];
    for (int k = 0; k < 3; ++k)
      linear[k] = untouched ? s.decoded[untouched[k]] : develop::srgbToLinear(c[k]);
    if (a < 0) {
      const double strength = s.darkening;
      const double h = std::clamp((develop::luma709(c[0], c[1], c[2]) - 0.45) / 0.55, 0.0, 1.0);
      const double factor =
          std::exp((1 - 0.3 * h) * (1 - s.highlights * h) * (-5.8 * strength * e));
      for (double& v : linear)
        v *= factor;
    } else {
      const double strength = s.lightening * std::pow(e, 1 + 1.5 * (1 - a));
      for (double& v : linear)
        v = v + (1 - v) * strength;
    }
    for (int k = 0; k < 3; ++k)
      c[k] = develop::linearToSrgb(linear[k]);
    return;
  }
  const double h = a * e;
  if (h < 0)
    for (int k = 0; k < 3; ++k)
      c[k] *= 1 + h;
  else if (h > 0)
    for (int k = 0; k < 3; ++k)
      c[k] = c[k] + (1 - c[k]) * h;
  if (s.vignetteStyle == 1 && e > 0) {
    const double i = develop::luma709(c[0], c[1], c[2]);
    for (int k = 0; k < 3; ++k)
      c[k] = clamp01(i + (c[k] - i) * (1 - 0.75 * e * std::fabs(a)));
  }
}

VELMORA_KERNEL_ROW void applyRow(std::uint8_t* row, std::size_t y, const ApplySettings& s) {
  const std::size_t w = std::size_t(s.width);
  const std::size_t at = y * w;
  const double vy = 2 * (double(y) + 0.5) / s.height - 1;
  for (std::size_t x = 0; x < w; ++x) {
    std::uint8_t* p = row + 4 * x;
    if (p[3] == 0)
      continue;
    const double alpha = p[3];
    double c[3];
    const double luma = straight(p, c);
    double e = 0;
    if (s.small)
      e += s.texture * (luma - double(s.small[at + x]));
    if (s.large)
      e += s.clarity * (luma - double(s.large[at + x]));
    if (e != 0)
      develop::recolourToLuma(c, luma, clamp01(luma + e));
    if (s.dehaze < 0) {
      for (int k = 0; k < 3; ++k)
        c[k] = clamp01(c[k] * (1 - s.hazeMix) + s.hazeMix * s.air[std::size_t(k)]);
    } else if (s.dehaze > 0) {
      const double dark =
          std::min(std::min(c[0] / std::max(s.air[0], 0.001), c[1] / std::max(s.air[1], 0.001)),
                   std::min(c[2] / std::max(s.air[2], 0.001), 1.0));
      const double t = std::max(1 - 0.7 * s.dehaze * dark, 0.5);
      for (int k = 0; k < 3; ++k)
        c[k] = clamp01(s.air[std::size_t(k)] + (c[k] - s.air[std::size_t(k)]) / t);
    }
    if (s.glowMap) {
      const double g = s.glow * double(s.glowMap[at + x]);
      for (int k = 0; k < 3; ++k)
        c[k] = clamp01(c[k] + g * s.glowWeight[std::size_t(k)]);
    }
    if (s.vignette != 0) {
      // No earlier step ran on this pixel: its colour is still byte / 255.
      const bool untouched = p[3] == 255 && e == 0 && s.dehaze == 0 && !s.glowMap;
      vignettePixel(c, 2 * (double(x) + 0.5) / s.width - 1, vy, s, untouched ? p : nullptr);
    }
    for (int k = 0; k < 3; ++k)
      p[k] = develop::premultipliedByte(c[k], alpha);
  }
}

} // namespace

int textureRadius(int longerSide) {
  return std::max(int(std::round(double(longerSide) * 8 / 1456)), 1);
}

int clarityRadius(int longerSide) {
  return std::max(int(std::round(double(longerSide) * 32 / 1456)), 2);
}

int glowRadius(int glowStyle, double glowSpread, double scale) {
  double r = (glowStyle == 1 ? 2 : 5) * (glowSpread / 100 + 1);
  r = std::max(r, 1.0);
  if (scale > 0)
    r = std::max(r * scale, 1.0);
  return int(std::round(std::min(r, 64.0)));
}

void applyCameraRawEffects(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                           const CameraRawEffectsSettings& settings) {
  const CameraRawEffectsSettings& s = settings;
  if (!hasPixels(width, height))
    return;
  if (!(s.glow > 0) && s.texture == 0 && s.clarity == 0 && s.dehaze == 0 && s.vignetteAmount == 0)
    return;
  assertRowBytes(bytesPerRow, width, 4);
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  const std::size_t count = w * h;

  // The clarity smoothing is made last, in the luminance plane itself.
  std::unique_ptr<ScratchBuffer> luminance, smallPlane, glowPlane;
  if (s.texture != 0 || s.clarity != 0 || s.glow > 0) {
    luminance = plane(count);
    if (!luminance)
      return;
    float* lum = luminance->as<float>();
    forEachRow(h, [&](std::size_t y) { lumaRow(pixels + y * bytesPerRow, lum + y * w, w); });
    const int longer = std::max(width, height);
    if (s.glow > 0) {
      glowPlane = plane(count);
      if (!glowPlane)
        return;
      float* map = glowPlane->as<float>();
      const float threshold = float(s.glowRange) / 100.0f * 0.4f + 0.55f;
      const float span = std::max(1.0f - threshold, 0.05f);
      forEachRow(
          h, [&](std::size_t y) { glowSourceRow(lum + y * w, map + y * w, w, threshold, span); });
      if (!boxBlurPlane(map, map, width, height, glowRadius(s.glowStyle, s.glowSpread, s.scale)))
        return;
    }
    if (s.texture != 0) {
      smallPlane = plane(count);
      if (!smallPlane ||
          !guidedSmooth(lum, smallPlane->as<float>(), width, height, textureRadius(longer)))
        return;
    }
    if (s.clarity != 0 && !guidedSmooth(lum, lum, width, height, clarityRadius(longer)))
      return;
  }

  ApplySettings a{};
  a.width = width;
  a.height = height;
  if (smallPlane) {
    a.small = smallPlane->as<float>();
    a.texture = s.texture / 100 * (s.texture > 0 ? 0.6 : 0.5);
  }
  if (luminance && s.clarity != 0) {
    a.large = luminance->as<float>();
    a.clarity = s.clarity / 100 * (s.clarity > 0 ? 0.85 : 0.5);
  }
  a.dehaze = s.dehaze / 100;
  if (a.dehaze != 0) {
    a.air = airlight(pixels, width, height, bytesPerRow);
    if (a.dehaze < 0)
      a.hazeMix = 0.3 * std::pow(-a.dehaze, 1.3);
  }
  if (glowPlane) {
    a.glowMap = glowPlane->as<float>();
    a.glow = (s.glowStyle == 1 ? 1.4 : 1.0) * s.glow / 100;
    const double warmth = s.glowWarmth / 100;
    if (s.glowStyle == 2)
      a.glowWeight = {1, 0.35 - 0.3 * warmth, 0.2 - 0.2 * warmth};
    else
      a.glowWeight = {0.75 + 0.25 * warmth, 0.6 + 0.2 * warmth, 0.75 - 0.6 * warmth};
  }
  a.vignetteStyle = s.vignetteStyle;
  a.vignette = s.vignetteAmount / 100;
  a.roundness = 1 - std::min(s.vignetteRoundness + 100, 100.0) / 100;
  a.midpoint = (s.vignetteMidpoint + 5.9) / 100 * 0.85;
  a.feather = std::max(s.vignetteFeather / 100, 0.05);
  a.highlights = s.vignetteHighlights / 100;
  if (a.vignette < 0)
    a.darkening = std::pow(-a.vignette, 1.43);
  else if (a.vignette > 0)
    a.lightening = std::pow(a.vignette, 0.85);
  std::array<double, 256> decoded;
  for (int b = 0; b < 256; ++b)
    decoded[std::size_t(b)] = develop::srgbToLinear(develop::unpremultiplied(std::uint8_t(b), 255));
  a.decoded = decoded.data();
  forEachRow(h, [&](std::size_t y) { applyRow(pixels + y * bytesPerRow, y, a); });
}

} // namespace velmora
