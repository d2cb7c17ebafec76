// LayerAdjustment: the stored settings of an adjustment or filter layer.
#pragma once

#include "model/adjustments/AdjustmentKind.h"
#include "model/adjustments/BlackWhiteSettings.h"
#include "model/adjustments/ColorBalanceSettings.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/ExposureSettings.h"
#include "model/adjustments/FilterLayerSettings.h"
#include "model/adjustments/GradientMapSettings.h"
#include "model/adjustments/GrainSettings.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/adjustments/LevelsSettings.h"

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

  /// The per-range Hue/Saturation settings; absent in the older form.
  std::optional<HueSaturationSettings> hsvSettings;
  /// Levels and Curves; every new layer has both. Projects of earlier
  /// versions may lack them, which reads as the neutral settings.
  std::optional<LevelsSettings> levels;
  std::optional<CurvesSettings> curves;
  std::optional<FilterLayerSettings> filterLayerSettings;

  // The settings in force: the stored ones, or the values an absent field
  // stands for.
  ExposureSettings effectiveExposureSettings() const;
  GrainSettings effectiveGrainSettings() const;
  GradientMapSettings effectiveGradientMapSettings() const;
  BlackWhiteSettings effectiveBlackWhiteSettings() const;
  ColorBalanceSettings effectiveColorBalanceSettings() const;
  LevelsSettings effectiveLevels() const;
  CurvesSettings effectiveCurves() const;
  /// The stored filter-layer settings or the default ones.
  FilterLayerSettings defaultFilterLayerSettings() const;

  /// Every number finite and within its range, whatever the kind, absent
  /// fields judged by the values they stand for: hue within ±360,
  /// saturation and lightness within ±100; the effective Hue/Saturation
  /// settings valid; exactly four Levels ranges, each unchanged by
  /// LevelRange::clamped; valid curves; a present exposure within its ranges;
  /// the gradient map's colours within 0 … 1; grain amount 0 … 100, size
  /// 0.5 … 20, roughness 0 … 100; the black & white weights −200 … 300, tint
  /// hue 0 … 360 and saturation 0 … 100; the colour balance shifts ±100;
  /// present blurRadius 0.1 … 250, motionAngle ±90, motionDistance
  /// 1 … 2000, noiseAmount 0.1 … 400; valid filter-layer settings. What
  /// project files and the adjustment dialogs must hand over.
  bool isValid() const;

  friend bool operator==(const LayerAdjustment&, const LayerAdjustment&) = default;

  /// The stored form: keys named after the fields, the kind as its title,
  /// absent optionals left out, the settings groups as objects keyed by their
  /// field names.
  QJsonObject toJson() const;
  /// Requires "kind" (a title), "hue", "saturation", "lightness" and
  /// "colorize"; every settings group that is present must decode as its
  /// own type reads it. Throws DecodingError otherwise. Unknown keys are
  /// ignored; nothing absent is filled in.
  static LayerAdjustment fromJson(const QJsonObject& object);
};

} // namespace velmora
