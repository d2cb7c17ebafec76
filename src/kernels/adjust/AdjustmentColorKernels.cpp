/*
 * Recolours premultiplied 8-bit pixels in place. Each kernel follows the same path: skip fully
 * transparent pixels, divide the colour by alpha, compute a new straight colour, then multiply by
 * the unchanged alpha and round. The gradient map does this in integers, the other two in
 * single-precision floats through the shared helpers. Pixels do not depend on one another, so rows
 * may run in any order.
 */
#include "kernels/adjust/AdjustmentColorKernels.h"

#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// c × 255 / A of a premultiplied byte, at most 255, over 255: the straight
/// colour in 0 … 1, single precision.
inline float straightUnit(std::uint8_t byte, float alpha) {
  // Alpha must be above 0, which the callers ensure by skipping transparent pixels. Byte 100 at
  // alpha 200 gives 127.5 / 255 = 0.5; the cap covers bytes larger than their alpha.
  return std::min(float(byte) * 255.0f / alpha, 255.0f) / 255.0f;
}

/// round(c × A), halves away from zero, within 0 … A; NaN stores 0.
inline std::uint8_t premultipliedByte(float c, float alpha) {
  const float scaled = c * alpha;
  if (!(scaled > 0))
    return 0;
  // The cap at alpha keeps the stored colour validly premultiplied.
  return std::uint8_t(std::min(std::floor(scaled + 0.5f), alpha));
}

inline float clampUnit(float v) {
  // NaN fails the comparison and becomes 0.
  return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

void applyGradientMap(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                      const std::uint8_t* table) {
  assertRowBytes(bytesPerRow, width, 4);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      const unsigned a = p[3];
      if (a == 0)
        continue;
      unsigned c[3] = {p[0], p[1], p[2]};
      // Opaque pixels are already straight. Otherwise adding half of alpha rounds to nearest: 100
      // at alpha 200 gives (25500 + 100) / 200 = 128.
      if (a != 255)
        for (unsigned& v : c)
          v = std::min((v * 255u + a / 2u) / a, 255u);
      // The weights total 10000, so white gives 2555000 / 10000 = 255 and the index never leaves
      // the 256 entries.
      const unsigned index = (2126u * c[0] + 7152u * c[1] + 722u * c[2] + 5000u) / 10000u;
      for (int k = 0; k < 3; ++k)
        p[k] = std::uint8_t((unsigned(table[3 * index + unsigned(k)]) * a + 127u) / 255u);
    }
  });
}

void applyBlackWhite(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                     const float weights[6], bool tint, double tintHue, double tintSaturation) {
  assertRowBytes(bytesPerRow, width, 4);
  const float reds = weights[0], yellows = weights[1], greens = weights[2], cyans = weights[3],
              blues = weights[4], magentas = weights[5];
  const bool tinted = tint && tintSaturation > 0;
  // Hue becomes a position on six 60-degree sectors; 360 wraps to 0.
  const float hue = float(std::fmod(tintHue, 360.0) / 60.0);
  const float saturation = float(tintSaturation);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      if (p[3] == 0)
        continue;
      const float alpha = float(p[3]);
      const float r = straightUnit(p[0], alpha);
      const float g = straightUnit(p[1], alpha);
      const float b = straightUnit(p[2], alpha);
      float high, mid, low, primary, secondary;
      // The largest channel picks the primary weight and the middle one the secondary between
      // them. Ties are harmless: when two channels share the maximum, `high - mid` is 0 and the
      // primary weight drops out, and when the lower two are equal the secondary does.
      if (r >= g && r >= b) {
        high = r;
        mid = std::max(g, b);
        low = std::min(g, b);
        primary = reds;
        secondary = g >= b ? yellows : magentas;
      } else if (g >= b) {
        high = g;
        mid = std::max(r, b);
        low = std::min(r, b);
        primary = greens;
        secondary = r >= b ? yellows : cyans;
      } else {
        high = b;
        mid = std::max(r, g);
        low = std::min(r, g);
        primary = blues;
        secondary = r <= g ? cyans : magentas;
      }
      // For r, g, b = 0.8, 0.5, 0.2 with reds 0.4 and yellows 0.6, this is 0.2 + 0.3 × 0.6 + 0.3 ×
      // 0.4 = 0.5. A neutral pixel has no spread, so no weight changes it.
      const float grey = clampUnit(low + (mid - low) * secondary + (high - mid) * primary);
      float out[3] = {grey, grey, grey};
      if (tinted) {
        // Converts hue, saturation and lightness to RGB with the grey as lightness, so black and
        // white get no chroma and stay untinted. Grey 0.5, saturation 0.5 and hue 30° give chroma
        // 0.5, second 0.25 and base 0.25, hence 0.75, 0.5, 0.25.
        const float chroma = saturation * (1.0f - std::fabs(2.0f * grey - 1.0f));
        const float second = chroma * (1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f));
        const float base = grey - chroma / 2.0f;
        float rgb[3];
        if (hue >= 0 && hue < 1) {
          rgb[0] = chroma, rgb[1] = second, rgb[2] = 0;
        } else if (hue >= 1 && hue < 2) {
          rgb[0] = second, rgb[1] = chroma, rgb[2] = 0;
        } else if (hue >= 2 && hue < 3) {
          rgb[0] = 0, rgb[1] = chroma, rgb[2] = second;
        } else if (hue >= 3 && hue < 4) {
          rgb[0] = 0, rgb[1] = second, rgb[2] = chroma;
        } else if (hue >= 4 && hue < 5) {
          rgb[0] = second, rgb[1] = 0, rgb[2] = chroma;
        } else {
          rgb[0] = chroma, rgb[1] = 0, rgb[2] = second;
        }
        for (int k = 0; k < 3; ++k)
          out[k] = clampUnit(base + rgb[k]);
      }
      for (int k = 0; k < 3; ++k)
        p[k] = premultipliedByte(out[k], alpha);
    }
  });
}

void applyColorBalance(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                       const float shadows[3], const float midtones[3], const float highlights[3],
                       bool preserveLuminosity) {
  assertRowBytes(bytesPerRow, width, 4);
  const float s[3] = {shadows[0], shadows[1], shadows[2]};
  const float m[3] = {midtones[0], midtones[1], midtones[2]};
  const float h[3] = {highlights[0], highlights[1], highlights[2]};
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      if (p[3] == 0)
        continue;
      const float alpha = float(p[3]);
      const float in[3] = {straightUnit(p[0], alpha), straightUnit(p[1], alpha),
                           straightUnit(p[2], alpha)};
      float out[3];
      for (int k = 0; k < 3; ++k) {
        const float d = in[k];
        // `f` and `e` are 0 at tones 0.333 and 0.667, the middles of two ramps 0.25 wide. Shadows
        // fade out from 0.208 to 0.458 and highlights fade in from 0.542 to 0.792, with midtones
        // filling the space between. At 0.333, shadows and midtones both weigh 0.35 and highlights
        // 0.
        const float e = (d + 0.333f - 1.0f) * 4.0f;
        const float f = (d - 0.333f) * 4.0f;
        const float ws = std::clamp(0.5f - f, 0.0f, 1.0f) * 0.7f;
        const float wm = std::clamp(f + 0.5f, 0.0f, 1.0f) * std::clamp(0.5f - e, 0.0f, 1.0f) * 0.7f;
        const float wh = std::clamp(e + 0.5f, 0.0f, 1.0f) * 0.7f;
        out[k] = clampUnit(d + s[k] * ws + m[k] * wm + h[k] * wh);
      }
      if (preserveLuminosity) {
        const float shifted = 0.299f * out[0] + 0.587f * out[1] + 0.114f * out[2];
        // A nearly black result is left as it is, since dividing by its luma would blow up the
        // ratio.
        if (shifted > 0.0001f) {
          const float ratio = (0.299f * in[0] + 0.587f * in[1] + 0.114f * in[2]) / shifted;
          for (float& c : out)
            c = clampUnit(c * ratio);
        }
      }
      for (int k = 0; k < 3; ++k)
        p[k] = premultipliedByte(out[k], alpha);
    }
  });
}

} // namespace velmora
