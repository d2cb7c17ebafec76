// FilterLayerSettings: the stored settings of the filter-type adjustment layers (blurs, bloom, RGB
// split, vignette, tonal contrast, lens effects, sharpen, reduce noise).
#pragma once

#include "model/adjustments/LensEffectSettings.h"
#include "model/tools/PaletteColor.h"

#include <QJsonObject>
#include <QPointF>

#include <optional>

namespace velmora {

struct FilterSettings;

/// The vignette of a filter layer; FilterSettings' vignette fields.
struct VignetteLayerSettings {
  double amount = 35;
  PaletteColor color{0, 0, 0};
  double midpoint = 50;
  double roundness = 100;
  double feather = 60;
  double highlights = 25;

  friend bool operator==(const VignetteLayerSettings&, const VignetteLayerSettings&) = default;
};

/// The tonal contrast of a filter layer; FilterSettings' tonal fields.
struct TonalLayerSettings {
  double amount = 50;
  double radius = 16;
  double shadows = 40;
  double midtones = 60;
  double highlights = 30;

  friend bool operator==(const TonalLayerSettings&, const TonalLayerSettings&) = default;
};

/// The sharpening of a filter layer: sharpenAmount and sharpenRadius.
struct SharpenLayerSettings {
  double amount = 100;
  double radius = 1;

  friend bool operator==(const SharpenLayerSettings&, const SharpenLayerSettings&) = default;
};

/// The noise reduction of a filter layer: luminance strength, its detail,
/// and colour noise, each 0 … 100.
struct ReduceNoiseLayerSettings {
  double strength = 50;
  double details = 50;
  double color = 50;

  friend bool operator==(const ReduceNoiseLayerSettings&,
                         const ReduceNoiseLayerSettings&) = default;
};

/// Fourteen top-level values (points in document coordinates) and five
/// optional groups, each standing for the FilterSettings fields of the same
/// meaning. A default value holds the filter engine's defaults with no
/// points and no groups. Equality is exact, points included; an absent
/// point or group equals only an absent one.
struct FilterLayerSettings {
  double progressiveFrom = 0;
  double progressiveTo = 20;
  std::optional<QPointF> progressiveStart;
  std::optional<QPointF> progressiveEnd;
  bool progressiveRadial = false;
  bool progressiveInverted = false;
  double bloomAmount = 40;
  double bloomRadius = 24;
  double rgbSplitDistance = 10;
  double rgbSplitBlur = 0;
  double rgbSplitAngle = 0;
  bool rgbSplitRadial = false;
  std::optional<QPointF> rgbSplitCenter;
  double rgbSplitReach = 1000;

  std::optional<VignetteLayerSettings> vignette;
  std::optional<TonalLayerSettings> tonal;
  std::optional<LensEffectSettings> lens;
  std::optional<SharpenLayerSettings> sharpen;
  std::optional<ReduceNoiseLayerSettings> reduceNoise;

  /// Every present point finite, and every value within the range the
  /// filter engine's clamp holds it to (progressiveFrom and progressiveTo
  /// 0 … 250, bloomAmount 0 … 100, bloomRadius 1 … 150, rgbSplitDistance
  /// 0 … 200, rgbSplitBlur 0 … 400, rgbSplitAngle −180 … 180, rgbSplitReach
  /// 1 … 100000; the vignette's amount, midpoint, feather and highlights
  /// 0 … 100, roundness −100 … 100, colour 0 … 1; tonal amount 0 … 100,
  /// radius 1 … 100, the three tones −100 … 100; the lens group equal to its
  /// clamped form; sharpen amount 0 … 300, radius 0.1 … 20; the three noise
  /// values 0 … 100). NaN and infinities are never valid.
  bool isValid() const;

  /// The fourteen top-level values of `settings` once clamped to the ranges
  /// above (a value that is not finite becomes its default); no groups.
  static FilterLayerSettings fromFilterSettings(const FilterSettings& settings);
  /// `base` with the fourteen top-level values (the points' absence
  /// included) and every present group written over its fields; absent
  /// groups leave theirs as they were.
  FilterSettings applyTo(FilterSettings base) const;

  /// The stored form: keys named after the fields, points as [x, y], absent
  /// points and groups left out.
  QJsonObject toJson() const;
  /// Requires the eleven top-level numbers and flags and, for each group
  /// present, all its keys (the lens group reads as LensEffectSettings
  /// does); throws DecodingError otherwise. Unknown keys are ignored.
  static FilterLayerSettings fromJson(const QJsonObject& object);

  friend bool operator==(const FilterLayerSettings& a, const FilterLayerSettings& b);
};

} // namespace velmora
