/*
 * Chooses the function that builds the controls for a filter kind. Nothing is built here: the
 * dialog calls the returned function with itself as the argument, and does so again whenever the
 * section has to be laid out anew.
 */
#include "ui/panels/filter/FilterSections.h"

namespace velmora {

// Returns a builder for any input and never null, so the caller can call the result without a
// check.
FilterSectionBuilder filterSectionBuilder(std::optional<FilterKind> kind) {
  // The optional must be tested before the switch reads its value; reading an empty one is
  // undefined.
  if (!kind)
    return buildDefaultSection;
  switch (*kind) {
  case FilterKind::motionBlur:
    return buildMotionBlurSection;
  case FilterKind::progressiveBlur:
    return buildProgressiveBlurSection;
  case FilterKind::addNoise:
    return buildAddNoiseSection;
  case FilterKind::vignette:
    return buildVignetteSection;
  case FilterKind::rgbSplit:
    return buildRGBSplitSection;
  case FilterKind::removeBackground:
    return buildRemoveBackgroundSection;
  case FilterKind::exposure:
    return buildExposureSection;
  case FilterKind::grain:
    return buildGrainSection;
  case FilterKind::blackWhite:
    return buildBlackWhiteSection;
  case FilterKind::lensEffects:
    return buildLensEffectsSection;
  case FilterKind::dither:
    return buildDitherSection;
  case FilterKind::scanlines:
    return buildScanlinesSection;
  case FilterKind::rimLight:
    return buildRimLightSection;
  case FilterKind::volumetricLight:
    return buildVolumetricLightSection;
  case FilterKind::sharpen:
    return buildSharpenSection;
  case FilterKind::reduceNoise:
    return buildReduceNoiseSection;
  case FilterKind::bloomGlow:
    return buildBloomGlowSection;
  case FilterKind::tonalContrast:
    return buildTonalContrastSection;
  case FilterKind::lensCorrection:
    return buildLensCorrectionSection;
  case FilterKind::contentAwareFill:
    return buildContentAwareFillSection;
  case FilterKind::curves:
    return buildCurvesSection;
  case FilterKind::gradientMap:
    return buildGradientMapSection;
  case FilterKind::colorBalance:
    return buildColorBalanceSection;
  case FilterKind::cameraRaw:
    return buildCameraRawSection;
  // Because of this label the compiler does not report a kind that has no case. A new kind with
  // its own section needs a case above, or it gets the default controls.
  default:
    return buildDefaultSection;
  }
}

} // namespace velmora
