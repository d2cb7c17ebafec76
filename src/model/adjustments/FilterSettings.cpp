/*
 * Brings a complete set of filter settings into range and computes the margin a filter kind needs.
 * sanitized() repairs a copy, clamping simple fields itself and leaving several nested settings to
 * their own clamping functions. filterMargin does no checking of its own, so it should be given
 * sanitised settings; otherwise a NaN radius would carry into its result.
 */
#include "model/adjustments/FilterSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// `value` held to low … high; `fallback` when it is not finite.
void limit(double& value, double low, double high, double fallback) {
  // std::clamp returns NaN unchanged, hence the test for finiteness before it.
  value = std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Changes the channels in place through pointers. A channel that is not finite becomes 0, whatever
// the colour's default is.
void limitColor(PaletteColor& color) {
  for (double* channel : {&color.red, &color.green, &color.blue})
    limit(*channel, 0, 1, 0);
}

} // namespace

FilterSettings FilterSettings::sanitized() const {
  // Supplies the fallbacks, so they follow the defaults declared in the struct.
  const FilterSettings d;
  FilterSettings s = *this;
  // A radius of 0 becomes 0.1, 300 becomes 250, and NaN becomes the default radius.
  limit(s.radius, 0.1, 250, d.radius);
  limit(s.angle, -90, 90, d.angle);
  limit(s.distance, 1, 2000, d.distance);
  limit(s.progressiveFrom, 0, 250, d.progressiveFrom);
  limit(s.progressiveTo, 0, 250, d.progressiveTo);
  limit(s.amount, 0.1, 400, d.amount);
  limit(s.vignetteAmount, 0, 100, d.vignetteAmount);
  limitColor(s.vignetteColor);
  limit(s.vignetteMidpoint, 0, 100, d.vignetteMidpoint);
  limit(s.vignetteRoundness, -100, 100, d.vignetteRoundness);
  limit(s.vignetteFeather, 0, 100, d.vignetteFeather);
  limit(s.vignetteHighlights, 0, 100, d.vignetteHighlights);
  limit(s.bloomAmount, 0, 100, d.bloomAmount);
  limit(s.bloomRadius, 1, 150, d.bloomRadius);
  limit(s.sharpenAmount, 0, 300, d.sharpenAmount);
  limit(s.sharpenRadius, 0.1, 20, d.sharpenRadius);
  limit(s.reduceNoiseLuminance, 0, 100, d.reduceNoiseLuminance);
  limit(s.reduceNoiseDetail, 0, 100, d.reduceNoiseDetail);
  limit(s.reduceNoiseColor, 0, 100, d.reduceNoiseColor);
  limit(s.tonalAmount, 0, 100, d.tonalAmount);
  limit(s.tonalRadius, 1, 100, d.tonalRadius);
  limit(s.tonalShadows, -100, 100, d.tonalShadows);
  limit(s.tonalMidtones, -100, 100, d.tonalMidtones);
  limit(s.tonalHighlights, -100, 100, d.tonalHighlights);
  limit(s.rgbSplitDistance, 0, 200, d.rgbSplitDistance);
  limit(s.rgbSplitBlur, 0, 400, d.rgbSplitBlur);
  limit(s.rgbSplitAngle, -180, 180, d.rgbSplitAngle);
  limit(s.rgbSplitReach, 1, 100000, d.rgbSplitReach);
  limit(s.distortion, -100, 100, d.distortion);
  // Each of these types knows its own ranges and returns a corrected copy, which has to be
  // assigned back to take effect.
  s.lens = s.lens.clamped();
  s.dither = s.dither.clamped();
  s.scanlines = s.scanlines.clamped();
  s.rimLight = s.rimLight.clamped();
  s.volumetric = s.volumetric.sanitized();
  s.exposure =
      ExposureSettings::sanitized(s.exposure.exposure, s.exposure.offset, s.exposure.gamma);
  limitColor(s.gradientMap.shadows);
  limitColor(s.gradientMap.highlights);
  limit(s.grain.amount, 0, 100, d.grain.amount);
  limit(s.grain.size, 0.5, 20, d.grain.size);
  limit(s.grain.roughness, 0, 100, d.grain.roughness);
  limit(s.refineEdges, 0, 40, d.refineEdges);
  limit(s.matteContrast, 0, 100, d.matteContrast);
  limit(s.shiftEdge, -10, 10, d.shiftEdge);
  // Reads the member of the original object, which `s` still matches here because nothing above
  // touches cameraRaw.
  s.cameraRaw = cameraRaw.sanitized();
  return s;
}

double filterMargin(FilterKind kind, const FilterSettings& s) {
  switch (kind) {
  case FilterKind::gaussianBlur:
    // A radius of 10 gives 32, but no margin is needed when transparency is preserved.
    return s.preserveTransparency ? 0 : s.radius * 3 + 2;
  case FilterKind::motionBlur:
    // Only half the distance counts: 100 gives 52.
    return s.distance * 0.5 + 2;
  case FilterKind::progressiveBlur:
    // The larger end decides, since either may be the stronger one: 0 and 20 give 62.
    return std::max(s.progressiveFrom, s.progressiveTo) * 3 + 2;
  case FilterKind::bloomGlow:
    return s.bloomRadius * 3 + 2;
  case FilterKind::rgbSplit:
    // A distance of 10 without blur gives 12, or 22 when the split is radial.
    return (s.rgbSplitRadial ? 2 : 1) * (s.rgbSplitDistance + s.rgbSplitBlur) + 2;
  // The remaining kinds get no margin; a new kind that spreads pixels needs its own case above.
  default:
    return 0;
  }
}

} // namespace velmora
