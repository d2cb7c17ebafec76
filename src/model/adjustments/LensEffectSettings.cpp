/*
 * Turns the lens-effect settings into JSON and back, and forces them into range. One table of key,
 * member and range drives the plain numeric fields in saving, loading and clamping, so a row added
 * there takes part in all three. The remaining fields are handled one by one, with the two enums
 * stored as titles looked up by enum value. Loading keeps numbers as they were stored, so they are
 * sure to be in range only after clamped() has run.
 */
#include "model/adjustments/LensEffectSettings.h"

#include "platform/JsonCoding.h"
#include "platform/Localization.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

// The stored titles, which are also the titles the interface shows.
constexpr std::array effectTitles{VELMORA_TR_NOOP("Anamorphic Flare"), VELMORA_TR_NOOP("Starburst"),
                                  VELMORA_TR_NOOP("Mist"), VELMORA_TR_NOOP("Prism"),
                                  VELMORA_TR_NOOP("Bokeh")};
// Indexed by the BokehShape value, so the order must follow the enum's cases. A changed word also
// makes bokehShapeFromTitle reject settings stored under the old one.
constexpr std::array shapeTitles{VELMORA_TR_NOOP("Round"), VELMORA_TR_NOOP("Hexagon"),
                                 VELMORA_TR_NOOP("Oval"), VELMORA_TR_NOOP("Cat's Eye")};

double limitedLensValue(double value, double low, double high, double fallback) {
  // Tested before clamping because std::clamp hands NaN back unchanged. An infinity takes the
  // fallback too, not the nearer bound.
  if (!std::isfinite(value))
    return fallback;
  return std::clamp(value, low, high);
}

/// The numeric fields: key, member, range.
struct NumberField {
  const char* key;
  // A pointer to member lets one loop read or write the field on whichever instance it is applied
  // to.
  double LensEffectSettings::*member;
  double low, high;
};

// starPoints is absent because it is an int limited to a few values, prismCopies because clamping
// it also rounds it.
constexpr std::array numberFields{
    NumberField{"threshold", &LensEffectSettings::threshold, 50, 100},
    NumberField{"flareAmount", &LensEffectSettings::flareAmount, 0, 100},
    NumberField{"flareLength", &LensEffectSettings::flareLength, 1, 100},
    NumberField{"flareBlue", &LensEffectSettings::flareBlue, 0, 100},
    NumberField{"starAmount", &LensEffectSettings::starAmount, 0, 100},
    NumberField{"starLength", &LensEffectSettings::starLength, 2, 40},
    NumberField{"starAngle", &LensEffectSettings::starAngle, -180, 180},
    NumberField{"mistStrength", &LensEffectSettings::mistStrength, 0, 100},
    NumberField{"mistSize", &LensEffectSettings::mistSize, 0, 100},
    NumberField{"prismAmount", &LensEffectSettings::prismAmount, 0, 100},
    NumberField{"prismOffset", &LensEffectSettings::prismOffset, 0, 50},
    NumberField{"prismAngle", &LensEffectSettings::prismAngle, -180, 180},
    NumberField{"prismBlur", &LensEffectSettings::prismBlur, 0, 100},
    NumberField{"prismFringe", &LensEffectSettings::prismFringe, 0, 100},
    NumberField{"bokehRadius", &LensEffectSettings::bokehRadius, 0.5, 6},
    NumberField{"bokehBrightness", &LensEffectSettings::bokehBrightness, 0, 100},
    NumberField{"bokehRing", &LensEffectSettings::bokehRing, 0, 100},
};

} // namespace

// The enum value is the index, so `effect` must be one of the declared cases.
QString lensEffectTitle(LensEffect effect) {
  return QString::fromUtf8(effectTitles[std::size_t(effect)]);
}

// The match is exact, case included: "Mist" gives index 2 and so LensEffect::mist, while "mist"
// gives nullopt, which fromJson turns into a DecodingError.
std::optional<LensEffect> lensEffectFromTitle(const QString& title) {
  for (std::size_t i = 0; i < effectTitles.size(); ++i)
    if (title == QString::fromUtf8(effectTitles[i]))
      return LensEffect(i);
  return std::nullopt;
}

QString bokehShapeTitle(BokehShape shape) {
  return QString::fromUtf8(shapeTitles[std::size_t(shape)]);
}

std::optional<BokehShape> bokehShapeFromTitle(const QString& title) {
  for (std::size_t i = 0; i < shapeTitles.size(); ++i)
    if (title == QString::fromUtf8(shapeTitles[i]))
      return BokehShape(i);
  return std::nullopt;
}

LensEffectSettings LensEffectSettings::clamped() const {
  // Supplies the fallbacks, so a NaN threshold becomes 90 and the member initialisers stay the
  // only place for these defaults.
  const LensEffectSettings defaults;
  // Starting from a copy carries the effect, the shape and prismBothWays over untouched.
  LensEffectSettings c = *this;
  for (const NumberField& field : numberFields)
    c.*field.member =
        limitedLensValue(this->*field.member, field.low, field.high, defaults.*field.member);
  // An unlisted count does not go to its nearest neighbour: 13 becomes 6, not 12 or 14.
  switch (starPoints) {
  case 4:
  case 6:
  case 8:
  case 12:
  case 14:
    break;
  default:
    c.starPoints = 6;
    break;
  }
  // The bounds are whole numbers, so rounding after the clamp cannot leave them: 2.5 gives 3, 0.2
  // gives 1 and 9.7 gives 8.
  c.prismCopies = std::isfinite(prismCopies) ? std::round(std::clamp(prismCopies, 1.0, 8.0)) : 5;
  return c;
}

QJsonObject LensEffectSettings::toJson() const {
  QJsonObject object;
  object.insert(QStringLiteral("effect"), lensEffectTitle(effect));
  for (const NumberField& field : numberFields)
    object.insert(QLatin1StringView(field.key), this->*field.member);
  object.insert(QStringLiteral("starPoints"), starPoints);
  object.insert(QStringLiteral("prismCopies"), prismCopies);
  object.insert(QStringLiteral("prismBothWays"), prismBothWays);
  object.insert(QStringLiteral("bokehShape"), bokehShapeTitle(bokehShape));
  return object;
}

LensEffectSettings LensEffectSettings::fromJson(const QJsonObject& object) {
  LensEffectSettings s;
  // `s` starts with the defaults, so a skipped assignment here or below leaves the default in
  // place.
  if (const auto title = optionalString(object, QLatin1StringView("effect"))) {
    const auto effect = lensEffectFromTitle(*title);
    if (!effect)
      throw DecodingError("unknown lens effect");
    s.effect = *effect;
  }
  for (const NumberField& field : numberFields)
    if (const auto value = optionalDouble(object, QLatin1StringView(field.key)))
      s.*field.member = *value;
  // A null counts as missing here, so requireInt is reached only when there is a value to read.
  if (object.contains(QLatin1StringView("starPoints")) &&
      !object.value(QLatin1StringView("starPoints")).isNull())
    s.starPoints = requireInt(object, QLatin1StringView("starPoints"));
  if (const auto value = optionalDouble(object, QLatin1StringView("prismCopies")))
    s.prismCopies = *value;
  if (const auto value = optionalBool(object, QLatin1StringView("prismBothWays")))
    s.prismBothWays = *value;
  if (const auto title = optionalString(object, QLatin1StringView("bokehShape"))) {
    const auto shape = bokehShapeFromTitle(*title);
    if (!shape)
      throw DecodingError("unknown bokeh shape");
    s.bokehShape = *shape;
  }
  return s;
}

} // namespace velmora
