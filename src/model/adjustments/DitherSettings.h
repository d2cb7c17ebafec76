// DitherSettings: the settings of the Dither filter (styles, colours, chunky pixels, character
// art).
#pragma once

#include "kernels/retouch/DitherFilter.h"
#include "model/tools/PaletteColor.h"

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// How the dithered picture is coloured.
enum class DitherColors { blackWhite, twoColors, original };
/// How one enlarged dithered pixel is drawn.
enum class DitherPixelShape { square, dot };

/// Every style in picker order (also the dither kernel's style number).
const std::array<DitherStyle, 10>& allDitherStyles();
/// The display title ("Atkinson (Classic Mac)", "Floyd–Steinberg", "Bayer 2 × 2", …, "ASCII").
QString ditherStyleTitle(DitherStyle style);
std::optional<DitherStyle> ditherStyleFromTitle(const QString& title);
/// "Black & White", "Two Colors", "Original".
QString ditherColorsTitle(DitherColors colors);
std::optional<DitherColors> ditherColorsFromTitle(const QString& title);
/// "Square", "Dot".
QString ditherPixelShapeTitle(DitherPixelShape shape);
std::optional<DitherPixelShape> ditherPixelShapeFromTitle(const QString& title);

/// Error diffusion applies (Atkinson, Floyd–Steinberg).
bool diffusesError(DitherStyle style);
/// The tone count applies (the diffusion and Bayer styles).
bool usesTones(DitherStyle style);
/// Cell size and angle apply (the three halftone screens).
bool isHalftone(DitherStyle style);

/// The Dither filter's settings; sizes in image pixels, percentages on their
/// own scales. Equality compares every field.
struct DitherSettings {
  DitherStyle style = DitherStyle::atkinson;
  double pixelSize = 2;
  DitherPixelShape pixelShape = DitherPixelShape::square;
  double cellSize = 8;
  double textSize = 14;
  double angle = 45;
  double levels = 2;
  double diffusion = 100;
  double density = 0;
  double contrast = 0;
  DitherColors colors = DitherColors::blackWhite;
  PaletteColor dark{0, 0, 0};
  PaletteColor light{1, 1, 1};
  bool lightOnDark = true;
  /// The glyphs of character art, lightest ink first; empty uses the default.
  QString characters = defaultCharacters();

  /// " .:-=+*#%@".
  static QString defaultCharacters();
  /// The longest `characters` kept.
  static constexpr int maximumCharacters = 64;

  /// A copy in range: pixelSize 1 … 32, cellSize 4 … 64, textSize 6 … 64
  /// and levels 2 … 8, each rounded; angle ±90, diffusion 0 … 100, density
  /// and contrast ±100; a number that is not finite becomes its default;
  /// colour channels 0 … 1 (not finite: 0); line breaks dropped from
  /// `characters`, then its first 64 characters kept.
  DitherSettings clamped() const;

  friend bool operator==(const DitherSettings&, const DitherSettings&) = default;
};

} // namespace velmora
