// HueSaturationSettings: the hue, saturation and lightness shifts of a Hue/Saturation adjustment,
// for the whole image and for six hue ranges, and the colour cube that applies them.
#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct LayerAdjustment;

/// The whole image (`master`) or one of six hue ranges. Stored as its title
/// ("Master", "Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas").
enum class ColorRange { master, reds, yellows, greens, cyans, blues, magentas };

inline constexpr int colorRangeCount = 7;

QString colorRangeTitle(ColorRange range);
/// The range whose title is exactly `title`, or nothing.
std::optional<ColorRange> colorRangeFromTitle(const QString& title);

/// The shift of one range: degrees of hue, percent of saturation and of
/// lightness (−100 black … +100 white).
struct RangeAdjustment {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;

  bool isZero() const { return hue == 0 && saturation == 0 && lightness == 0; }
  friend bool operator==(const RangeAdjustment&, const RangeAdjustment&) = default;
};

/// The four angles of a band, in their order along the hue circle.
enum class HueBandEdge { falloffStart, rangeStart, rangeEnd, falloffEnd };

/// The hues of a range, read in the direction of increasing hue and wrapping
/// at 360: the weight rises from 0 at `falloffStart` to 1 at `rangeStart`,
/// stays 1 up to `rangeEnd` and falls to 0 at `falloffEnd`. Angles may lie
/// outside 0 … 360; differences are taken modulo 360.
struct HueBand {
  double falloffStart = 0;
  double rangeStart = 0;
  double rangeEnd = 360;
  double falloffEnd = 360;

  /// The band's built-in hues for `range`.
  static HueBand builtIn(ColorRange range);
  /// The weight 0 … 1 of hue `hue` (degrees); 1 for every hue when the band
  /// spans no width modulo 360 (the master band).
  double weight(double hue) const;

  /// The band with its three widths kept, moved so that its core is centred
  /// on `hue`.
  HueBand centered(double hue) const;
  /// Widens the band so that `hue` gets full weight: the nearer side of the
  /// core moves to it, keeping its falloff width; then normalize. Nothing
  /// changes when `hue` already weighs 1.
  void include(double hue);
  /// Narrows the band so that `hue` falls outside it: the side whose falloff
  /// edge is nearer (the start side on a tie) moves one degree past it,
  /// keeping its falloff width; then normalize. Nothing changes when `hue`
  /// already weighs 0.
  void exclude(double hue);
  /// Every angle into 0 ≤ a < 360, and the band at most 350 degrees wide.
  void normalize();
  /// Moves `edge` to `angle` (brought into 0 ≤ a < 360) when the band stays
  /// valid: measured from falloffStart, more than 1 and at most 350 degrees
  /// wide with rangeStart ≤ rangeEnd ≤ falloffEnd. Answers whether it moved.
  bool setEdge(HueBandEdge edge, double angle);
  /// The angle of `edge`.
  double edge(HueBandEdge edge) const;

  friend bool operator==(const HueBand&, const HueBand&) = default;
};

/// One Hue/Saturation adjustment. `range` is the range being edited: colorize
/// and invertRange refer to it. A range without an entry in `adjustments`
/// shifts nothing; one without an entry in `bands` uses its built-in band.
/// Equality compares every field exactly: an entry of (0, 0, 0) differs from
/// no entry.
struct HueSaturationSettings {
  ColorRange range = ColorRange::master;
  bool colorize = false;
  bool invertRange = false;
  std::map<ColorRange, RangeAdjustment> adjustments;
  std::map<ColorRange, HueBand> bands;

  /// Master, no colorize, one master entry of (0, 0, 0), every built-in band.
  static HueSaturationSettings neutral();
  /// Master, colorize on, one master entry of (hue 0, saturation 25,
  /// lightness 0), every built-in band.
  static HueSaturationSettings colorizeDefault();

  /// The shifts of the edited `range`: 0 while it has no entry; setting one
  /// first gives it an entry of (0, 0, 0).
  double hue() const { return rangeAdjustment().hue; }
  double saturation() const { return rangeAdjustment().saturation; }
  double lightness() const { return rangeAdjustment().lightness; }
  void setHue(double value) { adjustments[range].hue = value; }
  void setSaturation(double value) { adjustments[range].saturation = value; }
  void setLightness(double value) { adjustments[range].lightness = value; }
  /// The entry of the edited `range`, (0, 0, 0) without one.
  RangeAdjustment rangeAdjustment() const;

  /// The band of `which`: its entry, else the built-in one.
  HueBand band(ColorRange which) const;
  /// Colorize off and every entry (0, 0, 0).
  bool isIdentity() const;
  /// Every shift finite, hue within ±360, saturation and lightness within
  /// ±100, and every band angle finite.
  bool isValid() const;
  /// The blended shift of all ranges at hue `hue`: each non-zero entry
  /// weighted by its band (1 for master; one minus the weight for the edited
  /// range when invertRange is on).
  RangeAdjustment adjustment(double hue) const;
  /// Where `hue` ends up after the blended hue shifts, weighed at exactly
  /// `hue`: in 0 ≤ h < 360.
  double mappedHue(double hue) const;

  /// The colour cube: 33³ entries of red, green, blue and alpha (1) floats,
  /// red index fastest, then green, then blue; entry (r, g, b) holds the
  /// colour (r, g, b) / 32 through the adjustment.
  std::vector<float> makeColorCube() const;
  /// The cube from a process-wide cache of the 8 most recently built ones
  /// (newest first, a hit is not moved), keyed by equality; the cube is
  /// built outside the lock. Any thread.
  std::shared_ptr<const std::vector<float>> colorCube() const;

  /// The stored form: "range" (a title), "colorize", "invertRange", and
  /// "adjustments" and "bands" as arrays alternating a range title and its
  /// object.
  QJsonObject toJson() const;
  /// Requires all five keys and every key of each shift and band; throws
  /// DecodingError otherwise (an unknown title, a wrong type, an array of odd
  /// length). A later pair of the same range replaces an earlier one.
  static HueSaturationSettings fromJson(const QJsonObject& object);

  friend bool operator==(const HueSaturationSettings&, const HueSaturationSettings&) = default;
};

/// The straight colour (each 0 … 1) `rgb` through the settings' shifts, as
/// the cube holds it at lattice points; `table` is `adjustment` at each whole
/// hue 0 … 360.
std::array<double, 3> adjustHueSaturation(const HueSaturationSettings& settings,
                                          const std::vector<RangeAdjustment>& table,
                                          std::array<double, 3> rgb);
/// Hue (degrees), saturation and lightness (0 … 1) as red, green and blue, each 0 … 1.
std::array<double, 3> hslToRGB(double hue, double saturation, double lightness);
/// `adjustment` at each whole hue 0 … 360.
std::vector<RangeAdjustment> hueSaturationTable(const HueSaturationSettings& settings);

/// The Hue/Saturation settings an hsv adjustment layer applies: its stored
/// per-range settings, else master shifted by its hue, saturation and
/// lightness with its colorize and every built-in band.
HueSaturationSettings effectiveHueSaturationSettings(const LayerAdjustment& adjustment);

/// Tests only: the cubes the cache holds, and emptying it.
int hueSaturationCubeCacheCount();
void clearHueSaturationCubeCache();

} // namespace velmora
