// AdjustmentEditors: the editors that reopen adjustment layers, one per family of kinds.
#pragma once

#include "model/adjustments/FilterKind.h"

#include <functional>
#include <memory>

namespace velmora {

struct FilterEdit;
struct FilterSettings;
struct HueSaturationSettings;
struct ImageLayer;
struct LevelsSettings;
class HueSaturationEdit;
class LevelsEdit;

/// How a session opens the edit that a re-edited adjustment layer's settings
/// are changed in: the filter edit (every kind that renders through a
/// FilterKind), the Levels edit and the Hue/Saturation edit. Each is given
/// the stand-alone input layer (what lies beneath the adjustment layer,
/// rendered at canvas size) and the layer's settings, and answers the edit
/// the session installs; it throws UserError when the edit cannot be made.
/// An empty entry means its kinds are not offered for re-editing. The Levels,
/// Hue/Saturation and filter features install their own when they take
/// over their edits; until then the session's defaults make the plain edit
/// values, whose dialogs show their panels' placeholders.
struct AdjustmentEditors {
  std::function<std::shared_ptr<FilterEdit>(FilterKind, const ImageLayer& input,
                                            const FilterSettings& settings)>
      filter;
  std::function<std::shared_ptr<LevelsEdit>(const ImageLayer& input,
                                            const LevelsSettings& settings)>
      levels;
  std::function<std::shared_ptr<HueSaturationEdit>(const ImageLayer& input,
                                                   const HueSaturationSettings& settings)>
      hueSaturation;

  /// The plain edits: the input layer's id, the settings, preview on.
  static AdjustmentEditors plain();
};

} // namespace velmora
