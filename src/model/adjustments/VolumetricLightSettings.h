// VolumetricLightSettings: the settings of the Volumetric Light filter.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QPointF>

#include <optional>

namespace velmora {

/// Where the light stands (document pixels; none: found in the picture),
/// its colour, and percentages 0 … 100 for the rest. Equality compares every
/// field.
struct VolumetricLightSettings {
  std::optional<QPointF> center;
  PaletteColor color{1.0, 0.86, 0.68};
  double intensity = 30;
  double length = 0;
  double haze = 60;
  double size = 20;
  double shafts = 0;
  double distance = 30;
  double depthContrast = 0;
  bool keepsSubjectClear = true;

  /// A copy in range: a centre with a coordinate that is not finite becomes
  /// none; colour channels 0 … 1 (not finite: 0); every percentage 0 … 100,
  /// one that is not finite its default.
  VolumetricLightSettings sanitized() const;
  /// Intensity and haze both 0: the filter leaves the picture as it is.
  bool isNeutral() const { return intensity == 0 && haze == 0; }

  friend bool operator==(const VolumetricLightSettings&, const VolumetricLightSettings&) = default;
};

} // namespace velmora
