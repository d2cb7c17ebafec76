// LensEffectSettings: the settings of the lens-effect filter (flare, starburst, mist, prism,
// bokeh).
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora {

/// The optical effect the lens-effect filter draws, in the pickers' order.
enum class LensEffect { anamorphicFlare, starburst, mist, prism, bokeh };

/// The aperture shape of bokeh discs; the case index is the bokeh kernel's
/// shape code.
enum class BokehShape { round, hexagon, oval, catsEye };

/// The display title ("Anamorphic Flare", "Starburst", "Mist", "Prism",
/// "Bokeh"), also the stored form.
QString lensEffectTitle(LensEffect effect);
std::optional<LensEffect> lensEffectFromTitle(const QString& title);
/// "Round", "Hexagon", "Oval", "Cat's Eye".
QString bokehShapeTitle(BokehShape shape);
std::optional<BokehShape> bokehShapeFromTitle(const QString& title);

/// The 22 settings of the lens-effect filter; percentages on a 0 … 100
/// scale, angles in degrees, lengths in percent of the reference side.
/// Equality compares every field numerically (a NaN equals nothing).
struct LensEffectSettings {
  LensEffect effect = LensEffect::anamorphicFlare;
  double threshold = 90;
  double flareAmount = 50;
  double flareLength = 60;
  double flareBlue = 80;
  double starAmount = 50;
  double starLength = 12;
  int starPoints = 6;
  double starAngle = 15;
  double mistStrength = 50;
  double mistSize = 30;
  double prismAmount = 80;
  double prismCopies = 5;
  double prismOffset = 6;
  double prismAngle = 180;
  bool prismBothWays = false;
  double prismBlur = 0;
  double prismFringe = 30;
  double bokehRadius = 2;
  double bokehBrightness = 50;
  double bokehRing = 100;
  BokehShape bokehShape = BokehShape::round;

  /// Every field forced into its range: a number that is not finite becomes
  /// its default, others are limited to the range (threshold 50 … 100,
  /// flareLength 1 … 100, starLength 2 … 40, starAngle and prismAngle
  /// −180 … 180, prismOffset 0 … 50, bokehRadius 0.5 … 6, the other
  /// percentages 0 … 100); starPoints other than 4, 6, 8, 12 and 14 becomes
  /// 6; prismCopies is limited to 1 … 8 and rounded, halves away from zero.
  LensEffectSettings clamped() const;

  friend bool operator==(const LensEffectSettings&, const LensEffectSettings&) = default;

  /// All 22 keys, named after the fields; the effect and shape as titles.
  QJsonObject toJson() const;
  /// Reads each key that is present, the default for a missing one; throws
  /// DecodingError for a key of the wrong type or an unknown title. Does
  /// not clamp.
  static LensEffectSettings fromJson(const QJsonObject& object);
};

} // namespace velmora
