/*
 * Applies colour-only adjustments to 8-bit premultiplied pixels in place. applyColorAdjustment
 * picks a routine by kind; each routine with settings checks them before it touches a pixel, then
 * hands a small table or scaled parameters to a pixel kernel. Levels, curves and exposure all end
 * in the same three-channel table kernel, while gradient map, black & white, colour balance and
 * invert have kernels of their own. acceptsColorAdjustment answers from the same checks without
 * any pixels, so a changed range must hold in both places.
 */
#include "render/adjustments/ColorAdjustments.h"

#include "kernels/adjust/AdjustmentColorKernels.h"
#include "kernels/adjust/LookupTableKernels.h"
#include "kernels/planes/PixelRegions.h"
#include "kernels/rows/RawRows.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/adjustments/LevelsSettings.h"
#include "platform/JsonCoding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

using Tables = std::array<float, 768>;

// Both ends count as inside; NaN and infinities are refused.
bool withinRange(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

bool isValidColor(const PaletteColor& c) {
  return withinRange(c.red, 0, 1) && withinRange(c.green, 0, 1) && withinRange(c.blue, 0, 1);
}

/// Runs the channel-curves kernel over every row, rows in parallel bands.
void applyTables(const Tables& tables, std::uint8_t* pixels, std::size_t rowBytes, int width,
                 int height) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    applyChannelCurves(pixels + y * rowBytes, w, tables.data());
  });
}

// Used with linearToSRGBValue so that exposure works in linear light; the two must stay inverses,
// or neutral settings would shift colours.
double srgbToLinearValue(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSRGBValue(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Declared early because applyExposure needs it here, while the definition stands with the other
// range checks that acceptsColorAdjustment shares.
bool exposureSettingsInRange(const ExposureSettings& s);

bool applyExposure(const ExposureSettings& s, std::uint8_t* pixels, std::size_t rowBytes, int width,
                   int height) {
  // This must come before the table is built: it keeps gamma at 0.01 or more, so 1 / gamma below
  // never divides by zero.
  if (!exposureSettingsInRange(s))
    return false;
  // Exposure counts in stops, so +1 doubles the light and −1 halves it.
  const double gain = std::exp2(s.exposure);
  Tables tables;
  for (int i = 0; i < 256; ++i) {
    // The floor at 0 keeps a negative offset from passing a negative base to pow, which would give
    // NaN.
    const double v = std::max(s.offset + gain * srgbToLinearValue(i / 255.0), 0.0);
    // With exposure 1, offset 0 and gamma 1, level 128 is 0.216 in linear light, doubles to 0.432
    // and is stored as about 0.688. Extreme settings can overflow pow to infinity, which the clamp
    // turns into 1.
    const float entry = float(std::clamp(linearToSRGBValue(std::pow(v, 1 / s.gamma)), 0.0, 1.0));
    tables[std::size_t(i)] = tables[std::size_t(256 + i)] = tables[std::size_t(512 + i)] = entry;
  }
  applyTables(tables, pixels, rowBytes, width, height);
  return true;
}

bool applyLevels(const LayerAdjustment& adjustment, std::uint8_t* pixels, std::size_t rowBytes,
                 int width, int height) {
  // effectiveLevels returns the settings themselves, so this optional is always filled and can be
  // read without a test.
  const std::optional<LevelsSettings> levels = adjustment.effectiveLevels();
  // One master range and three channel ranges are needed; the count is tested before output looks
  // any of them up.
  if (levels->ranges.size() != 4)
    return false;
  // Reports success with the pixels as they are, since false would tell the caller that the
  // settings were refused.
  if (levels->isIdentity())
    return true;
  Tables tables;
  // The channel number is k + 1 for red, green and blue. The result of output is stored as it
  // comes, without the division by 255 that curve values need.
  for (int k = 0; k < 3; ++k)
    for (int level = 0; level < 256; ++level)
      tables[std::size_t(256 * k + level)] =
          float(levels->output(LevelsChannel(k + 1), double(level)));
  applyTables(tables, pixels, rowBytes, width, height);
  return true;
}

bool applyCurves(const LayerAdjustment& adjustment, std::uint8_t* pixels, std::size_t rowBytes,
                 int width, int height) {
  const std::optional<Tables> tables = curvesChannelTables(adjustment.effectiveCurves());
  if (!tables)
    return false;
  applyTables(*tables, pixels, rowBytes, width, height);
  return true;
}

bool applyGradient(const GradientMapSettings& s, std::uint8_t* pixels, std::size_t rowBytes,
                   int width, int height) {
  if (!isValidColor(s.shadows) || !isValidColor(s.highlights))
    return false;
  // Reversing swaps the end colours before the table is built, so the kernel needs no notion of
  // it.
  const PaletteColor start = s.reversed ? s.highlights : s.shadows;
  const PaletteColor end = s.reversed ? s.shadows : s.highlights;
  std::array<std::uint8_t, 768> table;
  const double from[3] = {start.red, start.green, start.blue};
  const double to[3] = {end.red, end.green, end.blue};
  // Each entry is one colour of three bytes. With a component going from 0.2 to 0.8, entry 128 is
  // 0.2 + 0.6 × 128 / 255 = 0.501, times 255 is 127.8, stored as 128.
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      table[std::size_t(3 * i + k)] = std::uint8_t(
          std::clamp(std::round((from[k] + (to[k] - from[k]) * (i / 255.0)) * 255), 0.0, 255.0));
  applyGradientMap(pixels, width, height, rowBytes, table.data());
  return true;
}

bool blackWhiteSettingsInRange(const BlackWhiteSettings& s);
bool colorBalanceSettingsInRange(const ColorBalanceSettings& s);

bool applyMix(const BlackWhiteSettings& s, std::uint8_t* pixels, std::size_t rowBytes, int width,
              int height) {
  if (!blackWhiteSettingsInRange(s))
    return false;
  // The order of the six weights is what the kernel receives, so it must not change on this side
  // alone.
  const double weights[6] = {s.reds, s.yellows, s.greens, s.cyans, s.blues, s.magentas};
  float fractions[6];
  // Percentages become factors: 40 turns into 0.4, and the allowed −200 to 300 into −2 to 3.
  for (int k = 0; k < 6; ++k)
    fractions[k] = float(weights[k] / 100);
  // The hue goes over unscaled, in its 0 to 360 range, while saturation is brought from 0–100 down
  // to 0–1.
  applyBlackWhite(pixels, width, height, rowBytes, fractions, s.tint, s.tintHue,
                  s.tintSaturation / 100);
  return true;
}

bool applyBalance(const ColorBalanceSettings& s, std::uint8_t* pixels, std::size_t rowBytes,
                  int width, int height) {
  if (!colorBalanceSettingsInRange(s))
    return false;
  // Three rows of three: shadows, midtones, highlights, each in red, green, blue order. The loop
  // below relies on this, so index 5 (r = 1, k = 2) is the midtone yellow-blue shift.
  const double shifts[9] = {s.shadowCyanRed,    s.shadowMagentaGreen,    s.shadowYellowBlue,
                            s.midCyanRed,       s.midMagentaGreen,       s.midYellowBlue,
                            s.highlightCyanRed, s.highlightMagentaGreen, s.highlightYellowBlue};
  // Checked after the ranges, so that settings without any shift count as applied and the kernel
  // is not run.
  if (std::all_of(std::begin(shifts), std::end(shifts), [](double v) { return v == 0; }))
    return true;
  float ranges[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      ranges[r][k] = float(shifts[3 * r + k] / 100);
  applyColorBalance(pixels, width, height, rowBytes, ranges[0], ranges[1], ranges[2],
                    s.preserveLuminosity);
  return true;
}

// The tint's hue and saturation are checked even when the tint is off, so bad values there refuse
// the whole adjustment.
bool blackWhiteSettingsInRange(const BlackWhiteSettings& s) {
  const double weights[6] = {s.reds, s.yellows, s.greens, s.cyans, s.blues, s.magentas};
  return std::all_of(std::begin(weights), std::end(weights),
                     [](double w) { return withinRange(w, -200, 300); }) &&
         withinRange(s.tintHue, 0, 360) && withinRange(s.tintSaturation, 0, 100);
}

bool colorBalanceSettingsInRange(const ColorBalanceSettings& s) {
  const double shifts[9] = {s.shadowCyanRed,    s.shadowMagentaGreen,    s.shadowYellowBlue,
                            s.midCyanRed,       s.midMagentaGreen,       s.midYellowBlue,
                            s.highlightCyanRed, s.highlightMagentaGreen, s.highlightYellowBlue};
  return std::all_of(std::begin(shifts), std::end(shifts),
                     [](double v) { return withinRange(v, -100, 100); });
}

bool exposureSettingsInRange(const ExposureSettings& s) {
  return withinRange(s.exposure, -20, 20) && withinRange(s.offset, -0.5, 0.5) &&
         withinRange(s.gamma, 0.01, 9.99);
}

} // namespace

std::optional<std::array<float, 768>> curvesChannelTables(const CurvesSettings& curves) {
  if (!curves.isValid())
    return std::nullopt;
  Tables tables;
  for (std::size_t k = 0; k < 3; ++k)
    for (int level = 0; level < 256; ++level) {
      // Curve 0 is the master and 1 to 3 are red, green and blue. The channel's result goes into
      // the master unrounded: if red sends 64 to 80 and the master sends 80 to 102, red entry 64
      // is 102 / 255 = 0.4.
      const double own = CurvesSettings::evaluate(curves.channels, k + 1, double(level));
      tables[256 * k + std::size_t(level)] =
          float(CurvesSettings::evaluate(curves.channels, 0, own) / 255);
    }
  return tables;
}

// Exposure, black & white and colour balance share their range checks with the routines that apply
// them; the levels and gradient tests are written out again here and must be kept in step by hand.
bool acceptsColorAdjustment(const LayerAdjustment& adjustment) {
  switch (adjustment.kind) {
  case AdjustmentKind::levels:
    return adjustment.effectiveLevels().ranges.size() == 4;
  case AdjustmentKind::curves:
    return adjustment.effectiveCurves().isValid();
  case AdjustmentKind::exposure:
    return exposureSettingsInRange(adjustment.effectiveExposureSettings());
  case AdjustmentKind::gradientMap: {
    // Missing settings are replaced by defaults exactly as in applyColorAdjustment, so both judge
    // the same values.
    const GradientMapSettings s = adjustment.gradientMapSettings.value_or(GradientMapSettings{});
    return isValidColor(s.shadows) && isValidColor(s.highlights);
  }
  case AdjustmentKind::invert:
    return true;
  case AdjustmentKind::blackWhite:
    return blackWhiteSettingsInRange(adjustment.blackWhiteSettings.value_or(BlackWhiteSettings{}));
  case AdjustmentKind::colorBalance:
    return colorBalanceSettingsInRange(
        adjustment.colorBalanceSettings.value_or(ColorBalanceSettings{}));
  default:
    return false;
  }
}

bool applyColorAdjustment(const LayerAdjustment& adjustment, std::uint8_t* pixels,
                          std::size_t rowBytes, int width, int height) {
  // The result says whether the settings were taken, not whether a pixel changed; renderLattice
  // gives no cube when it is false.
  switch (adjustment.kind) {
  case AdjustmentKind::levels:
    return applyLevels(adjustment, pixels, rowBytes, width, height);
  case AdjustmentKind::curves:
    return applyCurves(adjustment, pixels, rowBytes, width, height);
  case AdjustmentKind::exposure:
    return applyExposure(adjustment.effectiveExposureSettings(), pixels, rowBytes, width, height);
  case AdjustmentKind::gradientMap:
    return applyGradient(adjustment.gradientMapSettings.value_or(GradientMapSettings{}), pixels,
                         rowBytes, width, height);
  case AdjustmentKind::invert:
    // Invert has no settings to refuse, so it always succeeds.
    invertPixelRegion(ResampleLayout::rgba8, pixels, rowBytes, width, height);
    return true;
  case AdjustmentKind::blackWhite:
    return applyMix(adjustment.blackWhiteSettings.value_or(BlackWhiteSettings{}), pixels, rowBytes,
                    width, height);
  case AdjustmentKind::colorBalance:
    return applyBalance(adjustment.colorBalanceSettings.value_or(ColorBalanceSettings{}), pixels,
                        rowBytes, width, height);
  default:
    return false;
  }
}

} // namespace velmora
