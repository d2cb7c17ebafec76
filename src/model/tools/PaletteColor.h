// PaletteColor: an RGB colour of palettes, tools, layer effects and adjustments.
#pragma once

#include <QString>

#include <optional>

namespace velmora {

/// Components 0 … 1, sRGB, opaque.
struct PaletteColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  /// `channel` on the 8-bit grid: round(channel × 255) / 255, halves away
  /// from zero. Every colour that leaves the colour picker, every eyedropper
  /// sample and the hex text are rounded by this one rule.
  static double eightBitLevel(double channel);
  /// The colour with each channel on the 8-bit grid.
  PaletteColor roundedToEightBits() const;

  /// Six upper-case hexadecimal digits without "#", from each channel
  /// rounded as eightBitLevel rounds it: pure red is "FF0000", (0.5, 0.5,
  /// 0.5) is "808080". A channel outside 0 … 1 is held in range.
  QString hexString() const;
  /// The colour of hex text, or none: spaces and tabs around it are ignored
  /// (line breaks are not), one leading "#" is dropped, three digits stand
  /// for six (F0A is FF00AA), and six must read as one unsigned hexadecimal
  /// number, upper or lower case; a leading "+" is taken (five digits then
  /// follow), a leading "-" only before digits that are all zero (black).
  static std::optional<PaletteColor> fromHex(const QString& text);

  friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

} // namespace velmora
