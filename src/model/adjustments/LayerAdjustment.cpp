/*
 * Validates an adjustment layer's parameters, supplies defaults for unset groups, and converts the
 * layer to and from JSON. Parameter groups are optionals: the effective getters fill in defaults
 * for reading, while toJson writes just the groups that are set, so an unset group stays unset
 * through a save and load. fromJson checks structure and types but not ranges, so a caller that
 * needs usable numbers must call isValid afterwards. The title table serves both directions of the
 * kind's stored form, and filterKindOf links a kind to the filter of the same name.
 */
#include "model/adjustments/LayerAdjustment.h"

#include "platform/JsonCoding.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// Returns a value and leaves the optional alone, so reading the defaults does not make toJson
// start writing the group. The getters below work the same way.
ExposureSettings LayerAdjustment::effectiveExposureSettings() const {
  return exposureSettings.value_or(ExposureSettings{});
}

GrainSettings LayerAdjustment::effectiveGrainSettings() const {
  return grainSettings.value_or(GrainSettings{});
}

GradientMapSettings LayerAdjustment::effectiveGradientMapSettings() const {
  return gradientMapSettings.value_or(GradientMapSettings{});
}

BlackWhiteSettings LayerAdjustment::effectiveBlackWhiteSettings() const {
  return blackWhiteSettings.value_or(BlackWhiteSettings{});
}

ColorBalanceSettings LayerAdjustment::effectiveColorBalanceSettings() const {
  return colorBalanceSettings.value_or(ColorBalanceSettings{});
}

LevelsSettings LayerAdjustment::effectiveLevels() const {
  return levels.value_or(LevelsSettings{});
}

CurvesSettings LayerAdjustment::effectiveCurves() const {
  return curves.value_or(CurvesSettings{});
}

FilterLayerSettings LayerAdjustment::defaultFilterLayerSettings() const {
  return filterLayerSettings.value_or(FilterLayerSettings{});
}

// Both bounds are allowed. NaN and the infinities fail, so a caller needs no separate test for
// them.
static bool withinBounds(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// An unset value passes: absence is a legal state here, not an error.
static bool optionalWithin(const std::optional<double>& value, double low, double high) {
  return !value || withinBounds(*value, low, high);
}

static bool isValidColor(const PaletteColor& c) {
  return withinBounds(c.red, 0, 1) && withinBounds(c.green, 0, 1) && withinBounds(c.blue, 0, 1);
}

// Checks the count first, then asks each range whether clamping would change it; a range that
// clamping leaves alone is within its limits.
static bool isValidLevels(const LevelsSettings& levels) {
  if (levels.ranges.size() != 4)
    return false;
  return std::all_of(levels.ranges.begin(), levels.ranges.end(), [](const LevelRange& range) {
    // Exact comparison: a NaN never equals its clamped stand-in.
    return range.clamped() == range;
  });
}

static bool isValidExposure(const ExposureSettings& e) {
  return withinBounds(e.exposure, -20, 20) && withinBounds(e.offset, -0.5, 0.5) &&
         withinBounds(e.gamma, 0.01, 9.99);
}

// The seed is left out because each 32-bit value is acceptable as a seed.
static bool isValidGrain(const GrainSettings& g) {
  return withinBounds(g.amount, 0, 100) && withinBounds(g.size, 0.5, 20) &&
         withinBounds(g.roughness, 0, 100);
}

// The tint's hue and saturation are checked even while tint is off, so switching it on later
// cannot bring in a bad number. Hue 360 is accepted as well as 0.
static bool isValidBlackWhite(const BlackWhiteSettings& b) {
  for (double weight : {b.reds, b.yellows, b.greens, b.cyans, b.blues, b.magentas})
    if (!withinBounds(weight, -200, 300))
      return false;
  return withinBounds(b.tintHue, 0, 360) && withinBounds(b.tintSaturation, 0, 100);
}

static bool isValidColorBalance(const ColorBalanceSettings& c) {
  for (double shift :
       {c.shadowCyanRed, c.shadowMagentaGreen, c.shadowYellowBlue, c.midCyanRed, c.midMagentaGreen,
        c.midYellowBlue, c.highlightCyanRed, c.highlightMagentaGreen, c.highlightYellowBlue})
    if (!withinBounds(shift, -100, 100))
      return false;
  return true;
}

// Checks each group whatever the layer's kind: a grain layer with broken levels is invalid too.
// Unset groups are mostly checked through their defaults, so a new default must lie within the
// limits used here.
bool LayerAdjustment::isValid() const {
  if (!withinBounds(hue, -360, 360) || !withinBounds(saturation, -100, 100) ||
      !withinBounds(lightness, -100, 100))
    return false;
  // The three flat shifts were checked above even if per-range settings are stored; this call then
  // checks the settings that really apply, including their band angles.
  if (!effectiveHueSaturationSettings(*this).isValid())
    return false;
  if (!isValidLevels(effectiveLevels()) || !effectiveCurves().isValid())
    return false;
  if (exposureSettings && !isValidExposure(*exposureSettings))
    return false;
  const GradientMapSettings gradientMap = effectiveGradientMapSettings();
  if (!isValidColor(gradientMap.shadows) || !isValidColor(gradientMap.highlights))
    return false;
  if (!isValidGrain(effectiveGrainSettings()) ||
      !isValidBlackWhite(effectiveBlackWhiteSettings()) ||
      !isValidColorBalance(effectiveColorBalanceSettings()))
    return false;
  // Each limit includes its ends, so a blur radius of exactly 0.1 or 250 passes, while a stored 0
  // fails. Leaving the radius unset is the way to have no value.
  if (!optionalWithin(blurRadius, 0.1, 250) || !optionalWithin(motionAngle, -90, 90) ||
      !optionalWithin(motionDistance, 1, 2000) || !optionalWithin(noiseAmount, 0.1, 400))
    return false;
  return defaultFilterLayerSettings().isValid();
}

using namespace Qt::StringLiterals;

// adjustmentKindTitle indexes this by enum value, so the order must match AdjustmentKind. The
// titles are also the stored "kind" values: altering one makes layers saved under the old text
// fail to load.
static constexpr std::array<const char*, 20> kindTitles{
    "Hue/Saturation", "Levels",        "Curves",           "Exposure",     "Gradient Map",
    "Grain",          "Add Noise",     "Gaussian Blur",    "Motion Blur",  "Invert",
    "Black & White",  "Color Balance", "Progressive Blur", "Bloom / Glow", "RGB Split",
    "Vignette",       "Lens Effects",  "Tonal Contrast",   "Sharpen",      "Reduce Noise"};

QString adjustmentKindTitle(AdjustmentKind kind) {
  return QString::fromUtf8(kindTitles[static_cast<std::size_t>(kind)]);
}

// Compares against adjustmentKindTitle, so both directions share one table. The match is exact,
// including case and spaces, so "levels" finds nothing while "Levels" does.
std::optional<AdjustmentKind> adjustmentKindFromTitle(const QString& title) {
  for (AdjustmentKind kind : allAdjustmentKinds) {
    if (adjustmentKindTitle(kind) == title)
      return kind;
  }
  return std::nullopt;
}

// Hue/Saturation, Levels and Invert have no filter counterpart here and yield nothing. With no
// default label, a compiler can warn when an added kind is missing from the switch; the return
// after it serves values outside the enumerators.
std::optional<FilterKind> filterKindOf(AdjustmentKind kind) {
  switch (kind) {
  case AdjustmentKind::hsv:
  case AdjustmentKind::levels:
  case AdjustmentKind::invert:
    return std::nullopt;
  case AdjustmentKind::curves:
    return FilterKind::curves;
  case AdjustmentKind::exposure:
    return FilterKind::exposure;
  case AdjustmentKind::gradientMap:
    return FilterKind::gradientMap;
  case AdjustmentKind::grain:
    return FilterKind::grain;
  case AdjustmentKind::addNoise:
    return FilterKind::addNoise;
  case AdjustmentKind::gaussianBlur:
    return FilterKind::gaussianBlur;
  case AdjustmentKind::motionBlur:
    return FilterKind::motionBlur;
  case AdjustmentKind::blackWhite:
    return FilterKind::blackWhite;
  case AdjustmentKind::colorBalance:
    return FilterKind::colorBalance;
  case AdjustmentKind::progressiveBlur:
    return FilterKind::progressiveBlur;
  case AdjustmentKind::bloomGlow:
    return FilterKind::bloomGlow;
  case AdjustmentKind::rgbSplit:
    return FilterKind::rgbSplit;
  case AdjustmentKind::vignette:
    return FilterKind::vignette;
  case AdjustmentKind::lensEffects:
    return FilterKind::lensEffects;
  case AdjustmentKind::tonalContrast:
    return FilterKind::tonalContrast;
  case AdjustmentKind::sharpen:
    return FilterKind::sharpen;
  case AdjustmentKind::reduceNoise:
    return FilterKind::reduceNoise;
  }
  return std::nullopt;
}

static QJsonObject paletteColorJson(const PaletteColor& c) {
  return {{u"red"_s, c.red}, {u"green"_s, c.green}, {u"blue"_s, c.blue}};
}

// The components are passed by position, red first. Their range is not checked here; isValid does
// that for the gradient map's two colours.
static PaletteColor paletteColorFromJson(const QJsonObject& o) {
  return {requireDouble(o, "red"_L1), requireDouble(o, "green"_L1), requireDouble(o, "blue"_L1)};
}

// This overload and the four below are called through the put lambda in LayerAdjustment::toJson.
// They must stay declared before it, since a qualified name in a generic lambda is looked up where
// the lambda is written.
static QJsonObject toJson(const ExposureSettings& s) {
  return {{u"exposure"_s, s.exposure}, {u"offset"_s, s.offset}, {u"gamma"_s, s.gamma}};
}

static QJsonObject toJson(const GradientMapSettings& s) {
  return {{u"shadows"_s, paletteColorJson(s.shadows)},
          {u"highlights"_s, paletteColorJson(s.highlights)},
          {u"reversed"_s, s.reversed}};
}

// A double holds each 32-bit integer exactly, so the largest seed, 4294967295, is stored without
// loss and can be read back as an integer.
static QJsonObject toJson(const GrainSettings& s) {
  return {{u"amount"_s, s.amount},
          {u"size"_s, s.size},
          {u"roughness"_s, s.roughness},
          {u"seed"_s, static_cast<double>(s.seed)}};
}

static QJsonObject toJson(const BlackWhiteSettings& s) {
  return {
      {u"reds"_s, s.reds},   {u"yellows"_s, s.yellows}, {u"greens"_s, s.greens},
      {u"cyans"_s, s.cyans}, {u"blues"_s, s.blues},     {u"magentas"_s, s.magentas},
      {u"tint"_s, s.tint},   {u"tintHue"_s, s.tintHue}, {u"tintSaturation"_s, s.tintSaturation}};
}

static QJsonObject toJson(const ColorBalanceSettings& s) {
  return {{u"shadowCyanRed"_s, s.shadowCyanRed},
          {u"shadowMagentaGreen"_s, s.shadowMagentaGreen},
          {u"shadowYellowBlue"_s, s.shadowYellowBlue},
          {u"midCyanRed"_s, s.midCyanRed},
          {u"midMagentaGreen"_s, s.midMagentaGreen},
          {u"midYellowBlue"_s, s.midYellowBlue},
          {u"highlightCyanRed"_s, s.highlightCyanRed},
          {u"highlightMagentaGreen"_s, s.highlightMagentaGreen},
          {u"highlightYellowBlue"_s, s.highlightYellowBlue},
          {u"preserveLuminosity"_s, s.preserveLuminosity}};
}

// The kind, the three shifts and colorize are written for each layer, whatever its kind, because
// fromJson requires them. The remaining keys appear just when their optional is set.
QJsonObject LayerAdjustment::toJson() const {
  QJsonObject o{{u"kind"_s, adjustmentKindTitle(kind)},
                {u"hue"_s, hue},
                {u"saturation"_s, saturation},
                {u"lightness"_s, lightness},
                {u"colorize"_s, colorize}};
  // The namespace qualifier is needed: inside this member function a plain toJson would find the
  // member, which takes no argument, and hide the overloads above.
  const auto put = [&o](const char16_t* key, const auto& value) {
    if (value)
      o.insert(QString::fromUtf16(key), velmora::toJson(*value));
  };
  put(u"exposureSettings", exposureSettings);
  put(u"gradientMapSettings", gradientMapSettings);
  put(u"grainSettings", grainSettings);
  put(u"blackWhiteSettings", blackWhiteSettings);
  put(u"colorBalanceSettings", colorBalanceSettings);
  // The cast lets one lambda serve the fractional values and the integer noise seed.
  const auto putNumber = [&o](const char16_t* key, const auto& value) {
    if (value)
      o.insert(QString::fromUtf16(key), static_cast<double>(*value));
  };
  putNumber(u"blurRadius", blurRadius);
  putNumber(u"motionAngle", motionAngle);
  putNumber(u"motionDistance", motionDistance);
  putNumber(u"noiseAmount", noiseAmount);
  putNumber(u"noiseSeed", noiseSeed);
  // Tests whether the flag is set, not whether it is true: a stored false is written as false and
  // stays distinct from an unset flag.
  if (noiseGaussian)
    o.insert(u"noiseGaussian"_s, *noiseGaussian);
  if (noiseMonochromatic)
    o.insert(u"noiseMonochromatic"_s, *noiseMonochromatic);
  // For the groups whose types bring their own toJson member, unlike those passed to put.
  const auto putObject = [&o](const char16_t* key, const auto& value) {
    if (value)
      o.insert(QString::fromUtf16(key), value->toJson());
  };
  putObject(u"hsvSettings", hsvSettings);
  putObject(u"levels", levels);
  putObject(u"curves", curves);
  putObject(u"filterLayerSettings", filterLayerSettings);
  return o;
}

// The five basic keys are required, while groups and single values may be missing. A group that is
// present must be complete, because its fields are read with the require functions; a partial
// group is not filled up with defaults.
LayerAdjustment LayerAdjustment::fromJson(const QJsonObject& o) {
  LayerAdjustment a;
  // An unknown title is an error rather than a fallback to some default kind, so a layer cannot
  // silently turn into another adjustment.
  const auto kindValue = adjustmentKindFromTitle(requireString(o, "kind"_L1));
  if (!kindValue)
    throw DecodingError("key \"kind\": unknown adjustment kind");
  a.kind = *kindValue;
  a.hue = requireDouble(o, "hue"_L1);
  a.saturation = requireDouble(o, "saturation"_L1);
  a.lightness = requireDouble(o, "lightness"_L1);
  a.colorize = requireBool(o, "colorize"_L1);
  if (const auto s = optionalObject(o, "exposureSettings"_L1))
    a.exposureSettings =
        ExposureSettings{requireDouble(*s, "exposure"_L1), requireDouble(*s, "offset"_L1),
                         requireDouble(*s, "gamma"_L1)};
  if (const auto s = optionalObject(o, "gradientMapSettings"_L1))
    a.gradientMapSettings = GradientMapSettings{
        paletteColorFromJson(requireObject(*s, "shadows"_L1)),
        paletteColorFromJson(requireObject(*s, "highlights"_L1)), requireBool(*s, "reversed"_L1)};
  // The seed is read as an unsigned 32-bit integer, unlike the three doubles before it, to match
  // the field's type in GrainSettings.
  if (const auto s = optionalObject(o, "grainSettings"_L1))
    a.grainSettings =
        GrainSettings{requireDouble(*s, "amount"_L1), requireDouble(*s, "size"_L1),
                      requireDouble(*s, "roughness"_L1), requireUInt32(*s, "seed"_L1)};
  // The fields are filled by position. Most are doubles, so swapping two lines would still compile
  // and would silently exchange, say, reds and yellows.
  if (const auto s = optionalObject(o, "blackWhiteSettings"_L1))
    a.blackWhiteSettings = BlackWhiteSettings{requireDouble(*s, "reds"_L1),
                                              requireDouble(*s, "yellows"_L1),
                                              requireDouble(*s, "greens"_L1),
                                              requireDouble(*s, "cyans"_L1),
                                              requireDouble(*s, "blues"_L1),
                                              requireDouble(*s, "magentas"_L1),
                                              requireBool(*s, "tint"_L1),
                                              requireDouble(*s, "tintHue"_L1),
                                              requireDouble(*s, "tintSaturation"_L1)};
  // The same positional rule applies: three shadow shifts, three midtone, three highlight, then
  // the flag.
  if (const auto s = optionalObject(o, "colorBalanceSettings"_L1))
    a.colorBalanceSettings = ColorBalanceSettings{
        requireDouble(*s, "shadowCyanRed"_L1),       requireDouble(*s, "shadowMagentaGreen"_L1),
        requireDouble(*s, "shadowYellowBlue"_L1),    requireDouble(*s, "midCyanRed"_L1),
        requireDouble(*s, "midMagentaGreen"_L1),     requireDouble(*s, "midYellowBlue"_L1),
        requireDouble(*s, "highlightCyanRed"_L1),    requireDouble(*s, "highlightMagentaGreen"_L1),
        requireDouble(*s, "highlightYellowBlue"_L1), requireBool(*s, "preserveLuminosity"_L1)};
  // Missing keys leave these optionals unset instead of giving them a number, so saving the layer
  // again does not add the keys.
  a.blurRadius = optionalDouble(o, "blurRadius"_L1);
  a.motionAngle = optionalDouble(o, "motionAngle"_L1);
  a.motionDistance = optionalDouble(o, "motionDistance"_L1);
  a.noiseAmount = optionalDouble(o, "noiseAmount"_L1);
  a.noiseGaussian = optionalBool(o, "noiseGaussian"_L1);
  a.noiseMonochromatic = optionalBool(o, "noiseMonochromatic"_L1);
  a.noiseSeed = optionalUInt32(o, "noiseSeed"_L1);
  // These four types parse themselves, so their own rules on required keys apply; an error thrown
  // in one of them leaves this function too, and no half-read layer is returned.
  if (const auto s = optionalObject(o, "hsvSettings"_L1))
    a.hsvSettings = HueSaturationSettings::fromJson(*s);
  if (const auto s = optionalObject(o, "levels"_L1))
    a.levels = LevelsSettings::fromJson(*s);
  if (const auto s = optionalObject(o, "curves"_L1))
    a.curves = CurvesSettings::fromJson(*s);
  if (const auto s = optionalObject(o, "filterLayerSettings"_L1))
    a.filterLayerSettings = FilterLayerSettings::fromJson(*s);
  return a;
}

} // namespace velmora
