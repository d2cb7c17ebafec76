/*
 * Turns a filter kind and its settings into the equivalent adjustment-layer value. The kind is
 * first matched to its adjustment kind, and a kind without one yields nothing. The settings then
 * go two ways: some into fields of the LayerAdjustment itself, others into its
 * FilterLayerSettings, which starts from the clamped top-level values and gains at most one group.
 */
#include "model/adjustments/FilterAdjustment.h"

namespace velmora {

// Inverts filterKindOf by trying each adjustment kind in turn, so there is no second table to keep
// in step with it.
std::optional<AdjustmentKind> adjustmentKindOf(FilterKind kind) {
  for (AdjustmentKind candidate : allAdjustmentKinds)
    if (filterKindOf(candidate) == kind)
      return candidate;
  return std::nullopt;
}

std::optional<LayerAdjustment>
filterLayerAdjustment(FilterKind kind, const FilterSettings& settings, std::uint32_t seed) {
  const std::optional<AdjustmentKind> adjustmentKind = adjustmentKindOf(kind);
  if (!adjustmentKind)
    return std::nullopt;
  LayerAdjustment a;
  a.kind = *adjustmentKind;
  // Built for every kind, so progressive blur, bloom and RGB split, whose values it already
  // carries, need no case in the switch.
  FilterLayerSettings layer = FilterLayerSettings::fromFilterSettings(settings);
  switch (kind) {
  case FilterKind::curves:
    a.curves = settings.curves;
    break;
  case FilterKind::exposure:
    a.exposureSettings = settings.exposure;
    break;
  case FilterKind::gradientMap:
    a.gradientMapSettings = settings.gradientMap;
    break;
  case FilterKind::grain:
    a.grainSettings = settings.grain;
    // Set after the copy, which would otherwise overwrite the seed passed in.
    a.grainSettings->seed = seed;
    break;
  case FilterKind::blackWhite:
    a.blackWhiteSettings = settings.blackWhite;
    break;
  case FilterKind::colorBalance:
    a.colorBalanceSettings = settings.colorBalance;
    break;
  case FilterKind::addNoise:
    a.noiseAmount = settings.amount;
    a.noiseGaussian = settings.gaussian;
    a.noiseMonochromatic = settings.monochromatic;
    a.noiseSeed = seed;
    break;
  case FilterKind::gaussianBlur:
    a.blurRadius = settings.radius;
    break;
  case FilterKind::motionBlur:
    a.motionAngle = settings.angle;
    a.motionDistance = settings.distance;
    break;
  case FilterKind::vignette:
    // The values are matched to VignetteLayerSettings by position, so their order must follow its
    // field declarations.
    layer.vignette = VignetteLayerSettings{settings.vignetteAmount,   settings.vignetteColor,
                                           settings.vignetteMidpoint, settings.vignetteRoundness,
                                           settings.vignetteFeather,  settings.vignetteHighlights};
    break;
  case FilterKind::lensEffects:
    layer.lens = settings.lens;
    break;
  case FilterKind::tonalContrast:
    layer.tonal =
        TonalLayerSettings{settings.tonalAmount, settings.tonalRadius, settings.tonalShadows,
                           settings.tonalMidtones, settings.tonalHighlights};
    break;
  case FilterKind::sharpen:
    layer.sharpen = SharpenLayerSettings{settings.sharpenAmount, settings.sharpenRadius};
    break;
  case FilterKind::reduceNoise:
    layer.reduceNoise = ReduceNoiseLayerSettings{
        settings.reduceNoiseLuminance, settings.reduceNoiseDetail, settings.reduceNoiseColor};
    break;
  default:
    break;
  }
  // Stored after the switch, because the cases above add their group to the local `layer`.
  a.filterLayerSettings = layer;
  return a;
}

} // namespace velmora
