#include "kernels/develop/CameraRawEffects.h"

#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopScratch.h"
#include "kernels/develop/DevelopSeries.h"
#include "kernels/develop/PlaneSmoothing.h"
#include "kernels/rows/RawRows.h"

#include <array>
#include <bit>
#include <optional>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

using develop::clamp01;

std::unique_ptr<ScratchBuffer> plane(std::size_t floats) {
  return develop::tryScratch(floats * sizeof(float));
}

/// The luma of the straight colour of `count` pixels, 0 where alpha is 0.
VELMORA_KERNEL_ROW void lumaRow(const std::uint8_t* row, float* out, std::size_t count,
                                const double* straight) {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t word = loadPixelWord(row + 4 * x);
    const int alpha = int(word >> 24) << 8;
    const double luma = develop::luma709(straight[alpha + int(word & 0xffu)],
                                         straight[alpha + int(word >> 8 & 0xffu)],
                                         straight[alpha + int(word >> 16 & 0xffu)]);
    out[x] = alpha == 0 ? 0.0f : float(luma);
  }
}

/// The luma of the straight colour of `count` pixels as doubles (pixels of
/// alpha 0 read as black).
VELMORA_KERNEL_ROW void lumaOfRow(const std::uint8_t* __restrict row, std::size_t count,
                                  const double* __restrict straight, double* __restrict luma) {
  for (std::size_t x = 0; x < count; ++x) {
    const auto word = std::int32_t(loadPixelWord(row + 4 * x));
    const std::int32_t alpha = word >> 16 & 0xff00;
    luma[x] =
        develop::luma709(straight[alpha + (word & 0xff)], straight[alpha + (word >> 8 & 0xff)],
                         straight[alpha + (word >> 16 & 0xff)]);
  }
}

VELMORA_KERNEL_ROW void lumaFloats(const std::uint8_t* __restrict row, std::size_t count,
                                   const double* __restrict luma, float* __restrict out) {
  for (std::size_t x = 0; x < count; ++x)
    out[x] = row[4 * x + 3] == 0 ? 0.0f : float(luma[x]);
}

/// The straight colour of a pixel with alpha above 0, from the table, and
/// its luma: the same values as `straight`.
inline double straightOf(const std::uint8_t* p, const double* straight, double* c) {
  const std::size_t alpha = std::size_t(p[3]) << 8;
  for (int k = 0; k < 3; ++k)
    c[k] = straight[alpha | p[k]];
  return develop::luma709(c[0], c[1], c[2]);
}

VELMORA_KERNEL_ROW void glowSourceRow(const float* lum, float* out, std::size_t w, float threshold,
                                      float span) {
  for (std::size_t x = 0; x < w; ++x) {
    const float v = (lum[x] - threshold) / span;
    out[x] = v > 0 ? std::min(v, 1.0f) : 0.0f;
  }
}

/// The airlight colour: the alpha-weighted mean colour of the pixels at or
/// above the luma bin where the brightest 1 % of the weight starts. When
/// `lum` is given, the luma plane is written in the same pass.
std::array<double, 3> airlight(const std::uint8_t* pixels, int width, int height,
                               std::size_t bytesPerRow, const double* straight, float* lum) {
  constexpr int bands = 32;
  const std::size_t w = std::size_t(width);
  std::vector<std::array<double, 256>> histograms(bands);
  const double* fraction = develop::fractionOfByte();
  std::vector<double> lumaRows(bands * w);
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    std::array<double, 256>& bins = histograms[std::size_t(band)];
    bins.fill(0);
    double* luma = lumaRows.data() + std::size_t(band) * w;
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* row = pixels + y * bytesPerRow;
      lumaOfRow(row, w, straight, luma);
      if (lum)
        lumaFloats(row, w, luma, lum + y * w);
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t alpha = row[4 * x + 3];
        if (alpha == 0)
          continue;
        const int bin = int(std::round(luma[x] * 255));
        bins[std::size_t(std::clamp(bin, 0, 255))] += fraction[alpha];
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
    double* luma = lumaRows.data() + std::size_t(band) * w;
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* row = pixels + y * bytesPerRow;
      lumaOfRow(row, w, straight, luma);
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = row + 4 * x;
        if (p[3] == 0 || int(std::round(luma[x] * 255)) < threshold)
          continue;
        double c[3];
        straightOf(p, straight, c);
        const double weight = fraction[p[3]];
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

/// The vignette's strength e at (x, y) (−1 … 1 across the picture).
inline double vignetteFalloff(double x, double y, const ApplySettings& s) {
  const double round = std::hypot(x, y) / std::sqrt(2.0);
  const double dist = round + (std::max(std::fabs(x), std::fabs(y)) - round) * s.roundness * 0.5;
  const double t = std::clamp((dist - s.midpoint) / s.feather, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

/// `untouched`: the colour is still byte / 255 of an opaque pixel `p`, so
/// its decode can be read from the table.
inline void vignettePixel(double* c, double x, double y, const ApplySettings& s,
                          const std::uint8_t* untouched) {
  const double e = vignetteFalloff(x, y, s);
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

/// The per-call values of the local-contrast, haze and glow steps. A step
/// that does not run has weight 0 (and reads a plane of zeros), which leaves
/// every colour as it was.
struct PieceSettings {
  double texture, clarity;
  double hazeKeep, hazeMix;   // 1 − mix and mix, when adding haze
  double dehazeSlope;         // 0.7 × dehaze / 100
  double air[3], airFloor[3]; // the airlight and max(air, 0.001)
  double glow, glowWeight[3];
};

/// clamp01 written with one comparison a side, which GCC vectorises.
inline double unitClamp(double v) {
  return v > 0 ? (v < 1 ? v : 1.0) : 0.0;
}

/// The straight colours of `count` pixels (red, green and blue rows
/// `prefetchPiece` apart, from the table) and the planes' values as doubles
/// (three rows likewise; a plane that is absent reads zeros).
VELMORA_WIDE_KERNEL_ROW void loadPiece(const std::uint8_t* __restrict pixels, std::size_t count,
                                       const double* __restrict straight,
                                       const float* __restrict small, const float* __restrict large,
                                       const float* __restrict glowMap, double* __restrict colours,
                                       double* __restrict planes) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto word = std::int32_t(loadPixelWord(pixels + 4 * i));
    const std::int32_t alpha = word >> 16 & 0xff00;
    for (std::int32_t k = 0; k < 3; ++k)
      colours[std::size_t(k) * prefetchPiece + i] = straight[alpha + (word >> (8 * k) & 0xff)];
  }
  for (std::size_t i = 0; i < count; ++i) {
    planes[i] = double(small[i]);
    planes[prefetchPiece + i] = double(large[i]);
    planes[2 * prefetchPiece + i] = double(glowMap[i]);
  }
}

/// The colours of a loaded piece after local contrast, haze (`Haze` the
/// sign of the dehaze setting) and glow, written branch-free so the loop
/// vectorises: red, green, blue and the local-contrast move e, each
/// `prefetchPiece` apart in `out`. Pixels of alpha 0 get values that are not
/// used.
template <int Haze>
VELMORA_WIDE_KERNEL_ROW void effectsPiece(const double* __restrict in,
                                          const double* __restrict planes, std::size_t count,
                                          const PieceSettings& settings, double* __restrict out) {
  const PieceSettings s = settings;
  for (std::size_t i = 0; i < count; ++i) {
    double c[3] = {in[i], in[prefetchPiece + i], in[2 * prefetchPiece + i]};
    const double luma = develop::luma709(c[0], c[1], c[2]);
    double e = 0;
    e += s.texture * (luma - planes[i]);
    e += s.clarity * (luma - planes[prefetchPiece + i]);
    // recolourToLuma(c, luma, unitClamp(luma + e)) when e is not 0.
    const double target = unitClamp(luma + e);
    const double ratio = target / luma;
    for (int k = 0; k < 3; ++k) {
      const double scaled = unitClamp(c[k] * ratio);
      const double grey = target > luma ? target : c[k];
      const double moved = luma < 1e-8 ? grey : scaled;
      const double step = std::fabs(target - luma) < 1e-8 ? c[k] : moved;
      c[k] = e != 0 ? step : c[k];
    }
    if constexpr (Haze < 0) {
      for (int k = 0; k < 3; ++k)
        c[k] = unitClamp(c[k] * s.hazeKeep + s.hazeMix * s.air[k]);
    } else if constexpr (Haze > 0) {
      const double dark = std::min(std::min(c[0] / s.airFloor[0], c[1] / s.airFloor[1]),
                                   std::min(c[2] / s.airFloor[2], 1.0));
      const double t = std::max(1 - s.dehazeSlope * dark, 0.5);
      for (int k = 0; k < 3; ++k)
        c[k] = unitClamp(s.air[k] + (c[k] - s.air[k]) / t);
    }
    const double g = s.glow * planes[2 * prefetchPiece + i];
    for (int k = 0; k < 3; ++k)
      out[std::size_t(k) * prefetchPiece + i] = unitClamp(c[k] + g * s.glowWeight[k]);
    out[3 * prefetchPiece + i] = e;
  }
}

// ---- The highlight-priority vignette, vectorised ----

// The rule takes its powers and exponentials from the C library. The piece
// below computes them with its own series instead (DevelopSeries.h: relative
// error below 1e-11 a power), and marks every pixel whose
// stored byte could then differ: its value × alpha + ½ within 1e-4 of an
// integer, a linear value within 1e-9 of the encoding's threshold (where the
// two branches of the curve part by 3e-8), or a power of a value too small
// for the series. Marked pixels are redone by the rule itself, so the bytes
// are the rule's.
/// The vignette's values for the piece, per call.
struct VignetteSettings {
  double highlights, darkening, lightening, amount;
};

/// Highlight-priority vignette (style 0) of a piece: `in` holds the
/// colours (three rows `prefetchPiece` apart), `decoded` the decode of
/// untouched pixels' bytes (three rows), `untouched` 1 for those, and
/// `falloff` each pixel's e as the rule finds it; writes
/// the colours to `out` and to `redo` a margin that is not above 0 for
/// pixels the rule must redo.
template <bool Darken, bool Touched>
VELMORA_WIDE_KERNEL_ROW void
vignettePiece(const double* __restrict in, const double* __restrict decoded,
              const double* __restrict untouched, const double* __restrict alpha,
              const double* __restrict falloff, std::size_t count, const VignetteSettings& settings,
              double* __restrict out, double* __restrict redo) {
  const VignetteSettings s = settings;
  for (std::size_t i = 0; i < count; ++i) {
    const double e = falloff[i];
    const double c0 = in[i], c1 = in[prefetchPiece + i], c2 = in[2 * prefetchPiece + i];
    double risky = 1;
    double scale = 1, lift = 0;
    if constexpr (Darken) {
      const double level = (develop::luma709(c0, c1, c2) - 0.45) / 0.55;
      const double above = level > 0 ? level : 0.0;
      const double h = above < 1 ? above : 1.0;
      const double exponent = (1 - 0.3 * h) * (1 - s.highlights * h) * (-5.8 * s.darkening * e);
      scale = develop::fastExp2(exponent * 1.4426950408889634);
    } else {
      const double safe = e > 1e-100 ? e : 1.0;
      risky = e > 0 ? e - 1e-100 : risky;
      lift = s.lightening * develop::fastExp2((1 + 1.5 * (1 - s.amount)) * develop::fastLog2(safe));
    }
    // One channel: its vignetted value, and whether the rule must redo
    // the pixel (1) or not (the flag passed in).
    const auto channel = [&](double v, double decodedValue, double& result, double flag) {
      const double base = (v + 0.055) / 1.055;
      const double curve =
          Touched ? develop::fastExp2(2.4 * develop::fastLog2(base > 1e-280 ? base : 1.0)) : 0.0;
      const double fresh = v <= 0.04045 ? v / 12.92 : curve;
      const double start = untouched[i] != 0 ? decodedValue : fresh;
      const double linear = Darken ? start * scale : start + (1 - start) * lift;
      const double encoded =
          1.055 * develop::fastExp2(develop::fastLog2(linear > 1e-280 ? linear : 1.0) / 2.4) -
          0.055;
      const double low = linear <= 0.0031308 ? 12.92 * linear : encoded;
      const double srgb = linear <= 0 ? 0.0 : (linear >= 1 ? 1.0 : low);
      result = e > 0 ? srgb : v;
      // How far this channel is from needing the rule (below 0: it does).
      const double stored = result * alpha[i] + 0.5;
      const double rounding = std::fabs(stored - std::nearbyint(stored)) - 1e-4;
      const double threshold = std::fabs(linear - 0.0031308) - 1e-9;
      const double normal = linear > 0 ? linear - 1e-280 : 1.0;
      const double least = rounding < threshold ? rounding : threshold;
      const double margin = least < normal ? least : normal;
      return margin < flag ? margin : flag;
    };
    double r, g, b;
    risky = channel(c0, decoded[i], r, risky);
    risky = channel(c1, decoded[prefetchPiece + i], g, risky);
    risky = channel(c2, decoded[2 * prefetchPiece + i], b, risky);
    out[i] = r;
    out[prefetchPiece + i] = g;
    out[2 * prefetchPiece + i] = b;
    redo[i] = e > 0 ? risky : 1.0;
  }
}

/// The highlight-priority vignette of a piece of colours (rows as
/// effectsPiece's, e in the fourth), through vignettePiece, the rule
/// redoing the pixels it marks.
void vignetteFast(const std::uint8_t* pixels, std::size_t first, std::size_t count, double vy,
                  const ApplySettings& a, double* colours) {
  alignas(64) double decoded[3 * prefetchPiece];
  alignas(64) double untouched[prefetchPiece];
  alignas(64) double alpha[prefetchPiece];
  alignas(64) double out[3 * prefetchPiece];
  alignas(64) double redo[prefetchPiece];
  const bool plain = a.dehaze == 0 && !a.glowMap;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 4 * i;
    alpha[i] = p[3];
    // No earlier step ran on this pixel: its colour is still byte / 255.
    untouched[i] = plain && p[3] == 255 && colours[3 * prefetchPiece + i] == 0 ? 1.0 : 0.0;
    for (std::size_t k = 0; k < 3; ++k)
      decoded[k * prefetchPiece + i] = a.decoded[p[k]];
  }
  alignas(64) double falloff[prefetchPiece];
  bool reached = false, touched = false;
  for (std::size_t i = 0; i < count; ++i) {
    falloff[i] = vignetteFalloff(2 * (double(first + i) + 0.5) / a.width - 1, vy, a);
    reached = reached || falloff[i] > 0;
    touched = touched || untouched[i] == 0;
  }
  // Inside the midpoint nothing changes.
  if (!reached)
    return;
  const VignetteSettings s{a.highlights, a.darkening, a.lightening, a.vignette};
  const auto run = [&](auto darken, auto fresh) {
    vignettePiece<decltype(darken)::value, decltype(fresh)::value>(
        colours, decoded, untouched, alpha, falloff, count, s, out, redo);
  };
  using yes = std::true_type;
  using no = std::false_type;
  if (a.vignette < 0)
    touched ? run(yes{}, yes{}) : run(yes{}, no{});
  else
    touched ? run(no{}, yes{}) : run(no{}, no{});
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 4 * i;
    if (p[3] == 0)
      continue;
    if (!(redo[i] > 0)) {
      double c[3] = {colours[i], colours[prefetchPiece + i], colours[2 * prefetchPiece + i]};
      vignettePixel(c, 2 * (double(first + i) + 0.5) / a.width - 1, vy, a,
                    untouched[i] != 0 ? p : nullptr);
      for (std::size_t k = 0; k < 3; ++k)
        colours[k * prefetchPiece + i] = c[k];
      continue;
    }
    for (std::size_t k = 0; k < 3; ++k)
      colours[k * prefetchPiece + i] = out[k * prefetchPiece + i];
  }
}

void applyRow(std::uint8_t* row, std::size_t y, const ApplySettings& a, const PieceSettings& piece,
              int haze, const double* straight) {
  const std::size_t w = std::size_t(a.width);
  const std::size_t at = y * w;
  const double vy = 2 * (double(y) + 0.5) / a.height - 1;
  static const std::array<float, prefetchPiece> zeros{};
  alignas(64) double loaded[3 * prefetchPiece];
  alignas(64) double planes[3 * prefetchPiece];
  alignas(64) double colours[4 * prefetchPiece];
  forEachRowPiece(w, [&](std::size_t first, std::size_t count) {
    std::uint8_t* pixels = row + 4 * first;
    const float* small = a.small ? a.small + at + first : zeros.data();
    const float* large = a.large ? a.large + at + first : zeros.data();
    const float* glow = a.glowMap ? a.glowMap + at + first : zeros.data();
    loadPiece(pixels, count, straight, small, large, glow, loaded, planes);
    if (haze < 0)
      effectsPiece<-1>(loaded, planes, count, piece, colours);
    else if (haze > 0)
      effectsPiece<1>(loaded, planes, count, piece, colours);
    else
      effectsPiece<0>(loaded, planes, count, piece, colours);
    // The vectorised vignette's series hold for the panels' ranges; other
    // amounts go through the rule.
    const bool fastVignette = a.vignetteStyle == 0 && a.vignette >= -1 && a.vignette <= 1 &&
                              a.highlights >= -1 && a.highlights <= 1;
    if (a.vignette != 0 && fastVignette) {
      vignetteFast(pixels, first, count, vy, a, colours);
    } else if (a.vignette != 0)
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels + 4 * i;
        if (p[3] == 0)
          continue;
        double c[3] = {colours[i], colours[prefetchPiece + i], colours[2 * prefetchPiece + i]};
        // No earlier step ran on this pixel: its colour is still byte / 255.
        const bool untouched =
            p[3] == 255 && colours[3 * prefetchPiece + i] == 0 && a.dehaze == 0 && !a.glowMap;
        vignettePixel(c, 2 * (double(first + i) + 0.5) / a.width - 1, vy, a,
                      untouched ? p : nullptr);
        for (std::size_t k = 0; k < 3; ++k)
          colours[k * prefetchPiece + i] = c[k];
      }
    develop::storeStraightPiece(pixels, count, colours);
  });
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

  const double* straight = develop::unpremultipliedTable();
  std::optional<std::array<double, 3>> air;
  // The clarity smoothing is made last, in the luminance plane itself.
  std::unique_ptr<ScratchBuffer> luminance, smallPlane, glowPlane;
  if (s.texture != 0 || s.clarity != 0 || s.glow > 0) {
    luminance = plane(count);
    if (!luminance)
      return;
    float* lum = luminance->as<float>();
    // With dehaze the airlight's first pass makes the luma plane too.
    if (s.dehaze != 0)
      air = airlight(pixels, width, height, bytesPerRow, straight, lum);
    else
      forEachRow(
          h, [&](std::size_t y) { lumaRow(pixels + y * bytesPerRow, lum + y * w, w, straight); });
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
    a.air = air ? *air : airlight(pixels, width, height, bytesPerRow, straight, nullptr);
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
  PieceSettings piece{};
  piece.texture = a.texture;
  piece.clarity = a.clarity;
  piece.hazeKeep = 1 - a.hazeMix;
  piece.hazeMix = a.hazeMix;
  piece.dehazeSlope = 0.7 * a.dehaze;
  for (std::size_t k = 0; k < 3; ++k) {
    piece.air[k] = a.air[k];
    piece.airFloor[k] = std::max(a.air[k], 0.001);
    piece.glowWeight[k] = a.glowWeight[k];
  }
  piece.glow = a.glow;
  const int haze = a.dehaze < 0 ? -1 : (a.dehaze > 0 ? 1 : 0);
  forEachRow(
      h, [&](std::size_t y) { applyRow(pixels + y * bytesPerRow, y, a, piece, haze, straight); });
}

} // namespace velmora
