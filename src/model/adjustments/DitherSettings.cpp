/*
 * Names and classifies the dither options and brings settings into their valid ranges. Each title
 * lookup compares against the text made by the matching title function, so a title is written in
 * one place and reading it back needs an exact match. `clamped` returns a corrected copy and
 * leaves the original unchanged.
 */
#include "model/adjustments/DitherSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Non-finite input takes the fallback, so infinity yields the default and not the nearest limit; a
// finite 200 within -90 … 90 gives 90.
double limited(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Clamping comes first; as the limits passed in are whole numbers, rounding cannot leave the
// range. Within 1 … 32, 2.5 gives 3 and 40 gives 32.
double roundedWithin(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::round(std::clamp(value, low, high)) : fallback;
}

PaletteColor clampedColor(PaletteColor c) {
  for (double* channel : {&c.red, &c.green, &c.blue})
    *channel = limited(*channel, 0, 1, 0);
  return c;
}

bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromTitle(const QString& text, const std::array<Enum, N>& all,
                              QString (*name)(Enum)) {
  for (Enum candidate : all)
    if (name(candidate) == text)
      return candidate;
  return std::nullopt;
}

} // namespace

// ditherStyleFromTitle searches this list, so a style left out of it could not be found by its
// title.
const std::array<DitherStyle, 10>& allDitherStyles() {
  static const std::array<DitherStyle, 10> styles{
      DitherStyle::atkinson, DitherStyle::floydSteinberg, DitherStyle::bayer2,
      DitherStyle::bayer4,   DitherStyle::bayer8,         DitherStyle::dots,
      DitherStyle::lines,    DitherStyle::diamonds,       DitherStyle::patterns,
      DitherStyle::ascii};
  return styles;
}

QString ditherStyleTitle(DitherStyle style) {
  switch (style) {
  case DitherStyle::atkinson:
    return QStringLiteral("Atkinson (Classic Mac)");
  case DitherStyle::floydSteinberg:
    // The en dash belongs to the title, so the same text with a plain hyphen is not recognised by
    // ditherStyleFromTitle.
    return QString::fromUtf8("Floyd\u2013Steinberg");
  case DitherStyle::bayer2:
    return QString::fromUtf8("Bayer 2 \u00d7 2");
  case DitherStyle::bayer4:
    return QString::fromUtf8("Bayer 4 \u00d7 4");
  case DitherStyle::bayer8:
    return QString::fromUtf8("Bayer 8 \u00d7 8");
  case DitherStyle::dots:
    return QStringLiteral("Halftone Dots");
  case DitherStyle::lines:
    return QStringLiteral("Halftone Lines");
  case DitherStyle::diamonds:
    return QStringLiteral("Halftone Diamonds");
  case DitherStyle::patterns:
    return QStringLiteral("Mac Patterns");
  case DitherStyle::ascii:
    return QStringLiteral("ASCII");
  }
  // Reached for a value outside the enumeration; without a default case, compilers can warn about
  // an enumerator that has no title.
  return {};
}

std::optional<DitherStyle> ditherStyleFromTitle(const QString& title) {
  return fromTitle(title, allDitherStyles(), ditherStyleTitle);
}

QString ditherColorsTitle(DitherColors colors) {
  switch (colors) {
  case DitherColors::blackWhite:
    return QStringLiteral("Black & White");
  case DitherColors::twoColors:
    return QStringLiteral("Two Colors");
  case DitherColors::original:
    return QStringLiteral("Original");
  }
  return {};
}

std::optional<DitherColors> ditherColorsFromTitle(const QString& title) {
  static const std::array<DitherColors, 3> all{DitherColors::blackWhite, DitherColors::twoColors,
                                               DitherColors::original};
  return fromTitle(title, all, ditherColorsTitle);
}

QString ditherPixelShapeTitle(DitherPixelShape shape) {
  return shape == DitherPixelShape::dot ? QStringLiteral("Dot") : QStringLiteral("Square");
}

std::optional<DitherPixelShape> ditherPixelShapeFromTitle(const QString& title) {
  static const std::array<DitherPixelShape, 2> all{DitherPixelShape::square, DitherPixelShape::dot};
  return fromTitle(title, all, ditherPixelShapeTitle);
}

bool diffusesError(DitherStyle style) {
  return style == DitherStyle::atkinson || style == DitherStyle::floydSteinberg;
}

bool usesTones(DitherStyle style) {
  return diffusesError(style) || style == DitherStyle::bayer2 || style == DitherStyle::bayer4 ||
         style == DitherStyle::bayer8;
}

// No halftone style uses tones, and patterns and ascii belong to neither set.
bool isHalftone(DitherStyle style) {
  return style == DitherStyle::dots || style == DitherStyle::lines ||
         style == DitherStyle::diamonds;
}

QString DitherSettings::defaultCharacters() {
  return QStringLiteral(" .:-=+*#%@");
}

DitherSettings DitherSettings::clamped() const {
  // Supplies the fallbacks, which `limited` and `roundedWithin` return as they are, so the
  // defaults must themselves lie within the ranges below.
  const DitherSettings d;
  DitherSettings s = *this;
  s.pixelSize = roundedWithin(pixelSize, 1, 32, d.pixelSize);
  s.cellSize = roundedWithin(cellSize, 4, 64, d.cellSize);
  s.textSize = roundedWithin(textSize, 6, 64, d.textSize);
  s.angle = limited(angle, -90, 90, d.angle);
  s.levels = roundedWithin(levels, 2, 8, d.levels);
  s.diffusion = limited(diffusion, 0, 100, d.diffusion);
  s.density = limited(density, -100, 100, d.density);
  s.contrast = limited(contrast, -100, 100, d.contrast);
  s.dark = clampedColor(dark);
  s.light = clampedColor(light);
  // Characters are counted as code points, so a pair of surrogates stays whole.
  QString kept;
  int count = 0;
  for (char32_t c : characters.toUcs4()) {
    if (isLineBreak(c))
      continue;
    // Tested after line breaks are skipped, so they do not use up the limit: "a", a break and "b"
    // count as two characters. Text made of breaks alone ends up empty.
    if (count == maximumCharacters)
      break;
    kept.append(QString::fromUcs4(&c, 1));
    ++count;
  }
  s.characters = kept;
  return s;
}

} // namespace velmora
