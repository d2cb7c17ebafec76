// FilterSettings: the parameters of every filter kind in one value.
#pragma once

#include "model/adjustments/BlackWhiteSettings.h"
#include "model/adjustments/ColorBalanceSettings.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/DitherSettings.h"
#include "model/adjustments/ExposureSettings.h"
#include "model/adjustments/FilterKind.h"
#include "model/adjustments/GradientMapSettings.h"
#include "model/adjustments/GrainSettings.h"
#include "model/adjustments/LensEffectSettings.h"
#include "model/adjustments/RimLightSettings.h"
#include "model/adjustments/ScanlinesSettings.h"
#include "model/adjustments/VolumetricLightSettings.h"
#include "model/cameraraw/CameraRawSettings.h"
#include "model/tools/PaletteColor.h"

#include <QPointF>

#include <optional>

namespace velmora {

/// The quality of background removal.
enum class BackgroundQuality { basic, advanced };

/// One value holds the parameters of all kinds together, whichever kind is
/// being edited; a default value is what a new session starts from.
/// Distances are in pixels of the full-resolution layer image, angles in
/// degrees, points in document coordinates. Equality is exact.
struct FilterSettings {
  double radius = 5;
  bool preserveTransparency = false;
  double angle = 0;
  double distance = 10;
  double progressiveFrom = 0;
  double progressiveTo = 20;
  std::optional<QPointF> progressiveStart;
  std::optional<QPointF> progressiveEnd;
  bool progressiveRadial = false;
  bool progressiveInverted = false;
  double amount = 10;
  bool gaussian = false;
  bool monochromatic = false;
  double vignetteAmount = 35;
  PaletteColor vignetteColor{0, 0, 0};
  double vignetteMidpoint = 50;
  double vignetteRoundness = 100;
  double vignetteFeather = 60;
  double vignetteHighlights = 25;
  double bloomAmount = 40;
  double bloomRadius = 24;
  double sharpenAmount = 100;
  double sharpenRadius = 1;
  double reduceNoiseLuminance = 50;
  double reduceNoiseDetail = 50;
  double reduceNoiseColor = 50;
  double tonalAmount = 50;
  double tonalRadius = 16;
  double tonalShadows = 40;
  double tonalMidtones = 60;
  double tonalHighlights = 30;
  double rgbSplitDistance = 10;
  double rgbSplitBlur = 0;
  double rgbSplitAngle = 0;
  bool rgbSplitRadial = false;
  std::optional<QPointF> rgbSplitCenter;
  double rgbSplitReach = 1000;
  double distortion = 0;
  LensEffectSettings lens;
  DitherSettings dither;
  ScanlinesSettings scanlines;
  RimLightSettings rimLight;
  VolumetricLightSettings volumetric;
  CurvesSettings curves;
  ExposureSettings exposure;
  GradientMapSettings gradientMap;
  GrainSettings grain;
  BlackWhiteSettings blackWhite;
  ColorBalanceSettings colorBalance;
  BackgroundQuality backgroundQuality = BackgroundQuality::basic;
  double refineEdges = 12;
  double matteContrast = 25;
  double shiftEdge = 0;
  CameraRawSettings cameraRaw;

  /// A copy with every number held to its range: a top-level number that
  /// is not finite (either infinity too) becomes its default, others are
  /// clamped (radius 0.1 … 250, angle ±90, distance 1 … 2000, the
  /// progressive radii 0 … 250, amount 0.1 … 400, the vignette's values
  /// 0 … 100 but roundness ±100, bloom amount 0 … 100 and radius 1 … 150,
  /// sharpen amount 0 … 300 and radius 0.1 … 20, the noise and tonal
  /// amounts 0 … 100, tonal radius 1 … 100, the three tones ±100, RGB split
  /// distance 0 … 200, blur 0 … 400, angle ±180, reach 1 … 100000,
  /// distortion ±100, refineEdges 0 … 40, matteContrast 0 … 100, shiftEdge
  /// ±10). Colours go to 0 … 1 per channel (not finite: 0); exposure, the
  /// lens group, dither, scanlines, rim light and volumetric light by their
  /// own clamps; grain amount and roughness 0 … 100
  /// and size 0.5 … 20, its seed kept. Flags, points, curves, black & white
  /// and colour balance are copied unchanged; the camera-raw settings by
  /// their own sanitising.
  FilterSettings sanitized() const;

  friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

/// How far, in pixels of the full-size layer, the output of `kind` reaches
/// beyond the layer's pixels: Gaussian blur radius × 3 + 2 (0 when it keeps
/// transparency), motion blur distance × 0.5 + 2, progressive blur the
/// larger radius × 3 + 2, bloom radius × 3 + 2, RGB split (distance + blur)
/// × (2 radial, else 1) + 2; 0 for every other kind. Read from `settings`
/// as given (sanitise first).
double filterMargin(FilterKind kind, const FilterSettings& settings);

} // namespace velmora
