// PickerHSB: the colour the shared colour picker edits, as hue, saturation and brightness.
#pragma once

#include "model/tools/PaletteColor.h"

namespace velmora {

/// Hue in degrees, saturation and brightness (the largest channel) 0 … 1.
/// Conversions are pure arithmetic and allocate nothing.
struct PickerHSB {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;

  /// Updates this value in place from an RGB colour: brightness is always
  /// the largest channel; saturation keeps its value for black, and hue for
  /// every grey (so the picker keeps its hue through greys and black). A
  /// fresh value is `PickerHSB{}.fromRGB(…)`: a grey or black then has hue 0.
  /// Hue comes out in 0 ≤ hue < 360; with red and green both largest the
  /// red formula wins (yellow is 60).
  PickerHSB& fromRGB(double red, double green, double blue);
  PickerHSB& fromRGB(const PaletteColor& color) {
    return fromRGB(color.red, color.green, color.blue);
  }
  /// The same colour as red, green and blue: any finite hue is wrapped into
  /// 0 … 360 (−30 is 330, 720.5 is 0.5).
  PaletteColor rgb() const;

  friend bool operator==(const PickerHSB&, const PickerHSB&) = default;
};

} // namespace velmora
