#include "model/adjustments/LayerAdjustment.h"

#include "platform/JsonCoding.h"

namespace velmora {

ExposureSettings LayerAdjustment::effectiveExposureSettings() const {
  return exposureSettings.value_or(ExposureSettings{});
}

GrainSettings LayerAdjustment::effectiveGrainSettings() const {
  return grainSettings.value_or(GrainSettings{});
}

using namespace Qt::StringLiterals;

static constexpr std::array<const char*, 20> kindTitles{
    "Hue/Saturation", "Levels",        "Curves",           "Exposure",     "Gradient Map",
    "Grain",          "Add Noise",     "Gaussian Blur",    "Motion Blur",  "Invert",
    "Black & White",  "Color Balance", "Progressive Blur", "Bloom / Glow", "RGB Split",
    "Vignette",       "Lens Effects",  "Tonal Contrast",   "Sharpen",      "Reduce Noise"};

QString adjustmentKindTitle(AdjustmentKind kind) {
  return QString::fromUtf8(kindTitles[static_cast<std::size_t>(kind)]);
}

std::optional<AdjustmentKind> adjustmentKindFromTitle(const QString& title) {
  for (AdjustmentKind kind : allAdjustmentKinds) {
    if (adjustmentKindTitle(kind) == title)
      return kind;
  }
  return std::nullopt;
}

static QJsonObject colorJson(const PaletteColor& c) {
  return {{u"red"_s, c.red}, {u"green"_s, c.green}, {u"blue"_s, c.blue}};
}

static PaletteColor colorFromJson(const QJsonObject& o) {
  return {requireDouble(o, "red"_L1), requireDouble(o, "green"_L1), requireDouble(o, "blue"_L1)};
}

static QJsonObject toJson(const ExposureSettings& s) {
  return {{u"exposure"_s, s.exposure}, {u"offset"_s, s.offset}, {u"gamma"_s, s.gamma}};
}

static QJsonObject toJson(const GradientMapSettings& s) {
  return {{u"shadows"_s, colorJson(s.shadows)},
          {u"highlights"_s, colorJson(s.highlights)},
          {u"reversed"_s, s.reversed}};
}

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

QJsonObject LayerAdjustment::toJson() const {
  QJsonObject o{{u"kind"_s, adjustmentKindTitle(kind)},
                {u"hue"_s, hue},
                {u"saturation"_s, saturation},
                {u"lightness"_s, lightness},
                {u"colorize"_s, colorize}};
  const auto put = [&o](const char16_t* key, const auto& value) {
    if (value)
      o.insert(QString::fromUtf16(key), velmora::toJson(*value));
  };
  put(u"exposureSettings", exposureSettings);
  put(u"gradientMapSettings", gradientMapSettings);
  put(u"grainSettings", grainSettings);
  put(u"blackWhiteSettings", blackWhiteSettings);
  put(u"colorBalanceSettings", colorBalanceSettings);
  const auto putNumber = [&o](const char16_t* key, const auto& value) {
    if (value)
      o.insert(QString::fromUtf16(key), static_cast<double>(*value));
  };
  putNumber(u"blurRadius", blurRadius);
  putNumber(u"motionAngle", motionAngle);
  putNumber(u"motionDistance", motionDistance);
  putNumber(u"noiseAmount", noiseAmount);
  putNumber(u"noiseSeed", noiseSeed);
  if (noiseGaussian)
    o.insert(u"noiseGaussian"_s, *noiseGaussian);
  if (noiseMonochromatic)
    o.insert(u"noiseMonochromatic"_s, *noiseMonochromatic);
  const auto putObject = [&o](const char16_t* key, const std::optional<QJsonObject>& value) {
    if (value)
      o.insert(QString::fromUtf16(key), *value);
  };
  putObject(u"hsvSettings", hsvSettings);
  putObject(u"levels", levels);
  putObject(u"curves", curves);
  putObject(u"filterLayerSettings", filterLayerSettings);
  return o;
}

LayerAdjustment LayerAdjustment::fromJson(const QJsonObject& o) {
  LayerAdjustment a;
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
    a.gradientMapSettings = GradientMapSettings{colorFromJson(requireObject(*s, "shadows"_L1)),
                                                colorFromJson(requireObject(*s, "highlights"_L1)),
                                                requireBool(*s, "reversed"_L1)};
  if (const auto s = optionalObject(o, "grainSettings"_L1))
    a.grainSettings =
        GrainSettings{requireDouble(*s, "amount"_L1), requireDouble(*s, "size"_L1),
                      requireDouble(*s, "roughness"_L1), requireUInt32(*s, "seed"_L1)};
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
  if (const auto s = optionalObject(o, "colorBalanceSettings"_L1))
    a.colorBalanceSettings = ColorBalanceSettings{
        requireDouble(*s, "shadowCyanRed"_L1),       requireDouble(*s, "shadowMagentaGreen"_L1),
        requireDouble(*s, "shadowYellowBlue"_L1),    requireDouble(*s, "midCyanRed"_L1),
        requireDouble(*s, "midMagentaGreen"_L1),     requireDouble(*s, "midYellowBlue"_L1),
        requireDouble(*s, "highlightCyanRed"_L1),    requireDouble(*s, "highlightMagentaGreen"_L1),
        requireDouble(*s, "highlightYellowBlue"_L1), requireBool(*s, "preserveLuminosity"_L1)};
  a.blurRadius = optionalDouble(o, "blurRadius"_L1);
  a.motionAngle = optionalDouble(o, "motionAngle"_L1);
  a.motionDistance = optionalDouble(o, "motionDistance"_L1);
  a.noiseAmount = optionalDouble(o, "noiseAmount"_L1);
  a.noiseGaussian = optionalBool(o, "noiseGaussian"_L1);
  a.noiseMonochromatic = optionalBool(o, "noiseMonochromatic"_L1);
  a.noiseSeed = optionalUInt32(o, "noiseSeed"_L1);
  a.hsvSettings = optionalObject(o, "hsvSettings"_L1);
  a.levels = optionalObject(o, "levels"_L1);
  a.curves = optionalObject(o, "curves"_L1);
  a.filterLayerSettings = optionalObject(o, "filterLayerSettings"_L1);
  return a;
}

} // namespace velmora
