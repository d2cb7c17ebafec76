// LayerAdjustment: the stored settings of an adjustment or filter layer.
#pragma once

#include "model/adjustments/AdjustmentKind.h"
#include "model/adjustments/BlackWhiteSettings.h"
#include "model/adjustments/ColorBalanceSettings.h"
#include "model/adjustments/ExposureSettings.h"
#include "model/adjustments/GradientMapSettings.h"
#include "model/adjustments/GrainSettings.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace velmora {

/// The kind of an adjustment layer and one field per setting of every kind.
/// Only the fields of `kind` matter for rendering; the others travel along
/// unchanged so that switching kinds back and forth loses nothing. An absent
/// optional stands for that setting's default.
///
/// Equality compares the kind and every setting exactly, absent differing
/// from present; the history and the renderers' caches rely on it.
struct LayerAdjustment {
  AdjustmentKind kind = AdjustmentKind::hsv;

  // The single-range Hue/Saturation form.
  double hue = 0; // degrees
  double saturation = 0;
  double lightness = 0;
  bool colorize = false;

  std::optional<ExposureSettings> exposureSettings;
  std::optional<GradientMapSettings> gradientMapSettings;
  std::optional<GrainSettings> grainSettings;
  std::optional<BlackWhiteSettings> blackWhiteSettings;
  std::optional<ColorBalanceSettings> colorBalanceSettings;

  std::optional<double> blurRadius;     // Gaussian blur, pixels; default 10
  std::optional<double> motionAngle;    // degrees; default 0
  std::optional<double> motionDistance; // pixels; default 10
  std::optional<double> noiseAmount;    // default 10
  std::optional<bool> noiseGaussian;
  std::optional<bool> noiseMonochromatic;
  std::optional<std::uint32_t> noiseSeed;

  // Settings whose own types are still to come (the per-range Hue/Saturation
  // settings, Levels, Curves and the filter-layer settings), kept as their
  // stored JSON objects so that opening and saving a project keeps them.
  std::optional<QJsonObject> hsvSettings;
  std::optional<QJsonObject> levels;
  std::optional<QJsonObject> curves;
  std::optional<QJsonObject> filterLayerSettings;

  /// The exposure settings in force: the stored ones or the defaults.
  ExposureSettings effectiveExposureSettings() const;
  /// The grain settings in force: the stored ones or the defaults.
  GrainSettings effectiveGrainSettings() const;

  friend bool operator==(const LayerAdjustment&, const LayerAdjustment&) = default;

  /// The stored form: keys named after the fields, the kind as its title,
  /// absent optionals left out, the settings groups as objects keyed by their
  /// field names.
  QJsonObject toJson() const;
  /// Requires "kind" (a title), "hue", "saturation", "lightness" and
  /// "colorize"; every settings group that is present must hold all its keys.
  /// Throws DecodingError otherwise. Unknown keys are ignored; nothing absent
  /// is filled in.
  static LayerAdjustment fromJson(const QJsonObject& object);
};

} // namespace velmora
