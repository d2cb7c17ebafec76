// CameraRawSettings: the full parameter set of the Camera Raw filter, its
// groups, their sanitising and the neutral tests.
#pragma once

#include "model/adjustments/CurvesSettings.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velmora {

enum class CameraRawWhiteBalance { custom, automatic };
enum class CameraRawGlowStyle { diffusion, bloom, halation };
enum class CameraRawVignetteStyle { highlightPriority, colorPriority, paintOverlay };
enum class CameraRawUprightMode { off, guided };
enum class CameraRawProjection { perspective, rectilinear };
enum class CameraRawProcessVersion { version1, version2, version3, version4, version5, version6 };

/// Titles: "Custom", "Auto"; "Diffusion", "Bloom", "Halation"; "Highlight
/// Priority", "Color Priority", "Paint Overlay"; "Off", "Guided";
/// "Perspective", "Rectilinear"; "Version 1" … "Version 6".
QString title(CameraRawWhiteBalance value);
QString title(CameraRawGlowStyle value);
QString title(CameraRawVignetteStyle value);
QString title(CameraRawUprightMode value);
QString title(CameraRawProjection value);
QString title(CameraRawProcessVersion value);

/// The value whose title is exactly `text`, else none.
template <typename Enum> std::optional<Enum> cameraRawValueFromTitle(const QString& text);

/// The localized explanation the calibration section shows for a version.
QString explanation(CameraRawProcessVersion version);
/// The number handed to the calibration kernel: 1 … 6.
int processNumber(CameraRawProcessVersion version);

/// The tone curve: four parametric regions with their splits (percent of
/// the tone range) and four point curves on the unit square.
struct CameraRawCurveSettings {
  double shadows = 0;
  double darks = 0;
  double lights = 0;
  double highlights = 0;
  double shadowSplit = 25;
  double darkSplit = 50;
  double lightSplit = 75;
  Curve rgb{{0, 0}, {1, 1}};
  Curve red{{0, 0}, {1, 1}};
  Curve green{{0, 0}, {1, 1}};
  Curve blue{{0, 0}, {1, 1}};
  double refineSaturation = 0;

  CameraRawCurveSettings sanitized() const;
  /// A region, refineSaturation or a point curve other than (0, 0), (1, 1).
  bool isAdjusted() const;
  /// The splits are 25, 50, 75 and refineSaturation is 0: the regions are
  /// applied as colour-table stages.
  bool regionsAsStages() const;
  /// The region value tone `x` (0 … 1) falls in.
  double& parametricRegion(double x);
  /// A copy whose point on curve `channel` (0 rgb, 1 red, 2 green, 3 blue)
  /// nearest to `x` (the first on a tie) has y + delta, within 0 … 1.
  CameraRawCurveSettings nudgingPoint(int channel, double x, double delta) const;
  Curve& pointCurve(int channel);

  friend bool operator==(const CameraRawCurveSettings&, const CameraRawCurveSettings&) = default;
};

/// A point curve brought into shape: finite points sorted by x, starting at
/// x 0 and ending at x 1, interior points within 0.01 … 0.99 and more than
/// 0.01 apart, y within 0 … 1; fewer than two points give (0, 0), (1, 1).
Curve sanitizedCurvePoints(const Curve& points);

/// One point-colour adjustment of the colour mixer.
struct CameraRawPointColor {
  double hue = 0;
  double saturation = 0;
  double luminance = 0;
  double hueShift = 0;
  double saturationShift = 0;
  double luminanceShift = 0;
  double hueRange = 30;
  double saturationRange = 0.4;
  double luminanceRange = 0.4;
  bool visualize = false;

  CameraRawPointColor sanitized() const;
  /// The nine floats of the colour kernel: hue / 360, saturation,
  /// luminance, the shifts / 100, hueRange / 360 and the two ranges.
  std::array<float, 9> kernelValues() const;

  friend bool operator==(const CameraRawPointColor&, const CameraRawPointColor&) = default;
};

/// The colour mixer: eight bands (Reds, Oranges, Yellows, Greens, Aquas,
/// Blues, Purples, Magentas) of hue, saturation and luminance, and up to
/// eight point colours.
struct CameraRawMixerSettings {
  std::vector<double> hue = std::vector<double>(8, 0.0);
  std::vector<double> saturation = std::vector<double>(8, 0.0);
  std::vector<double> luminance = std::vector<double>(8, 0.0);
  std::vector<CameraRawPointColor> points;

  CameraRawMixerSettings sanitized() const;
  bool isAdjusted() const;

  friend bool operator==(const CameraRawMixerSettings&, const CameraRawMixerSettings&) = default;
};

struct CameraRawGradeWheel {
  double hue = 0;
  double saturation = 0;
  double luminance = 0;

  CameraRawGradeWheel sanitized() const;

  friend bool operator==(const CameraRawGradeWheel&, const CameraRawGradeWheel&) = default;
};

struct CameraRawGradingSettings {
  CameraRawGradeWheel shadows;
  CameraRawGradeWheel midtones;
  CameraRawGradeWheel highlights;
  CameraRawGradeWheel global;
  double blending = 50;
  double balance = 0;

  CameraRawGradingSettings sanitized() const;
  /// A wheel's saturation or luminance is not 0.
  bool isAdjusted() const;

  friend bool operator==(const CameraRawGradingSettings&,
                         const CameraRawGradingSettings&) = default;
};

struct CameraRawDetailSettings {
  double sharpenAmount = 0;
  double sharpenRadius = 10;
  double sharpenDetail = 25;
  double sharpenMasking = 0;
  double noiseLuminance = 0;
  double noiseLuminanceDetail = 50;
  double noiseLuminanceContrast = 0;
  double noiseColor = 0;
  double noiseColorDetail = 50;
  double noiseColorSmoothness = 50;

  CameraRawDetailSettings sanitized() const;

  friend bool operator==(const CameraRawDetailSettings&, const CameraRawDetailSettings&) = default;
};

struct CameraRawOpticsSettings {
  bool removeChromaticAberration = false;
  bool enableLensProfile = false;
  double profileDistortion = 100;
  double profileVignetting = 100;
  double distortion = 0;
  double purpleAmount = 0;
  double purpleHueLow = 270;
  double purpleHueHigh = 310;
  double greenAmount = 0;
  double greenHueLow = 60;
  double greenHueHigh = 120;
  double vignetteAmount = 0;
  double vignetteMidpoint = 50;

  /// Clamped, and each hue pair ordered low ≤ high.
  CameraRawOpticsSettings sanitized() const;

  friend bool operator==(const CameraRawOpticsSettings&, const CameraRawOpticsSettings&) = default;
};

/// A line drawn on the picture for guided upright, in unit coordinates of
/// the picture (origin top-left, y downwards).
struct CameraRawGeometryGuide {
  double startX = 0;
  double startY = 0;
  double endX = 0;
  double endY = 0;

  double length() const;
  QJsonObject toJson() const;
  /// Requires the four keys "startX", "startY", "endX", "endY" as numbers;
  /// throws DecodingError.
  static CameraRawGeometryGuide fromJson(const QJsonObject& object);

  friend bool operator==(const CameraRawGeometryGuide&, const CameraRawGeometryGuide&) = default;
};

struct CameraRawGeometrySettings {
  CameraRawUprightMode upright = CameraRawUprightMode::off;
  CameraRawProjection projection = CameraRawProjection::perspective;
  double vertical = 0;
  double horizontal = 0;
  double rotate = 0;
  double aspect = 0;
  double scale = 0;
  double offsetX = 0;
  double offsetY = 0;
  bool constrainCrop = false;
  std::vector<CameraRawGeometryGuide> guides;

  /// Clamped; guides not longer than 0.01 dropped.
  CameraRawGeometrySettings sanitized() const;
  /// Guided upright with a guide longer than 0.01, or a slider not 0.
  bool isAdjusted() const;

  friend bool operator==(const CameraRawGeometrySettings&,
                         const CameraRawGeometrySettings&) = default;
};

struct CameraRawCalibrationSettings {
  CameraRawProcessVersion process = CameraRawProcessVersion::version6;
  double shadowTint = 0;
  double redHue = 0;
  double redSaturation = 0;
  double greenHue = 0;
  double greenSaturation = 0;
  double blueHue = 0;
  double blueSaturation = 0;

  CameraRawCalibrationSettings sanitized() const;
  /// Any value is not 0.
  bool isAdjusted() const;

  friend bool operator==(const CameraRawCalibrationSettings&,
                         const CameraRawCalibrationSettings&) = default;
};

/// The ten groups of settings the develop panel shows as sections.
enum class CameraRawGroup {
  light,
  color,
  effects,
  curve,
  mixer,
  grading,
  detail,
  optics,
  geometry,
  calibration
};
inline constexpr int cameraRawGroupCount = 10;

/// "Light", "Color", "Effects", "Curve", "Color Mixer", "Color Grading",
/// "Detail", "Optics", "Geometry", "Calibration".
QString title(CameraRawGroup group);

/// The develop settings: a plain value with memberwise equality. Ranges,
/// fallbacks and defaults are those of `sanitized`.
struct CameraRawSettings {
  CameraRawWhiteBalance whiteBalance = CameraRawWhiteBalance::custom;
  double temperature = 0;
  double tint = 0;
  double exposure = 0;
  double contrast = 0;
  double highlights = 0;
  double shadows = 0;
  double whites = 0;
  double blacks = 0;
  double vibrance = 0;
  double saturation = 0;
  double texture = 0;
  double clarity = 0;
  double dehaze = 0;
  double glow = 0;
  CameraRawGlowStyle glowStyle = CameraRawGlowStyle::diffusion;
  double glowRange = 0;
  double glowSpread = 0;
  double glowWarmth = 0;
  double vignetteAmount = 0;
  CameraRawVignetteStyle vignetteStyle = CameraRawVignetteStyle::highlightPriority;
  double vignetteMidpoint = 50;
  double vignetteRoundness = 0;
  double vignetteFeather = 50;
  double vignetteHighlights = 0;
  double grainAmount = 0;
  double grainSize = 25;
  double grainRoughness = 50;
  CameraRawCurveSettings curve;
  CameraRawMixerSettings mixer;
  CameraRawGradingSettings grading;
  CameraRawDetailSettings detail;
  CameraRawOpticsSettings optics;
  CameraRawGeometrySettings geometry;
  CameraRawCalibrationSettings calibration;

  static CameraRawSettings defaults() { return {}; }

  /// Every number clamped into its range; a number that is not finite
  /// becomes the field's default (0 for a point colour's hue, saturation and
  /// luminance). Modes, styles and flags are kept.
  CameraRawSettings sanitized() const;
  /// Whether the settings change no pixel: every amount of every group is
  /// 0 and the curve, mixer, grading and geometry are not adjusted. Modes,
  /// styles, secondary sliders and the process version do not count.
  bool isIdentity() const;
  /// Overwrites the fields of `group` with those of `source`.
  void assignGroup(CameraRawGroup group, const CameraRawSettings& source);
  /// Sets the amounts of `group` to their neutral values, as a section
  /// switched out of the preview renders: as assignGroup of the defaults,
  /// except that Color keeps the white-balance mode and Effects keeps its
  /// styles and secondary sliders.
  void neutralizeGroup(CameraRawGroup group);

  friend bool operator==(const CameraRawSettings&, const CameraRawSettings&) = default;
};

} // namespace velmora
