// FilterSections: the parameter section the filter dialog lays out for each filter kind.
#pragma once

#include "model/adjustments/FilterKind.h"

#include <optional>

namespace velmora {

class FilterSheet;

/// Builds one kind's controls into the dialog's section column
/// (FilterSheet::sectionColumn), reading and writing through the dialog.
using FilterSectionBuilder = void (*)(FilterSheet& sheet);

/// The section of `kind`: the one place that maps a kind to its section.
/// Without an edit, and for kinds that have no section of their own, the
/// default section.
FilterSectionBuilder filterSectionBuilder(std::optional<FilterKind> kind);

/// Radius and "Preserve Transparency" (Gaussian Blur, and every kind
/// without a section of its own).
void buildDefaultSection(FilterSheet& sheet);
void buildReduceNoiseSection(FilterSheet& sheet);
void buildTonalContrastSection(FilterSheet& sheet);
void buildSharpenSection(FilterSheet& sheet);
void buildLensCorrectionSection(FilterSheet& sheet);
void buildBloomGlowSection(FilterSheet& sheet);
void buildColorBalanceSection(FilterSheet& sheet);
void buildGradientMapSection(FilterSheet& sheet);
void buildCurvesSection(FilterSheet& sheet);
void buildContentAwareFillSection(FilterSheet& sheet);
void buildMotionBlurSection(FilterSheet& sheet);
void buildProgressiveBlurSection(FilterSheet& sheet);
void buildAddNoiseSection(FilterSheet& sheet);
void buildVignetteSection(FilterSheet& sheet);
void buildRGBSplitSection(FilterSheet& sheet);
void buildRemoveBackgroundSection(FilterSheet& sheet);
void buildExposureSection(FilterSheet& sheet);
void buildGrainSection(FilterSheet& sheet);
void buildBlackWhiteSection(FilterSheet& sheet);
void buildLensEffectsSection(FilterSheet& sheet);
void buildDitherSection(FilterSheet& sheet);
void buildScanlinesSection(FilterSheet& sheet);
void buildVolumetricLightSection(FilterSheet& sheet);
void buildRimLightSection(FilterSheet& sheet);
/// The develop panel (CameraRawControls), filling the height the dialog offers.
void buildCameraRawSection(FilterSheet& sheet);

} // namespace velmora
