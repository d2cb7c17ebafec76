// ColorBalanceSettings: the parameters of the Color Balance adjustment.
#pragma once

namespace velmora {

/// Nine shifts in percent, three per tonal range; a positive shift moves
/// toward red, green or blue, a negative one toward cyan, magenta or yellow.
struct ColorBalanceSettings {
  double shadowCyanRed = 0;
  double shadowMagentaGreen = 0;
  double shadowYellowBlue = 0;
  double midCyanRed = 0;
  double midMagentaGreen = 0;
  double midYellowBlue = 0;
  double highlightCyanRed = 0;
  double highlightMagentaGreen = 0;
  double highlightYellowBlue = 0;
  bool preserveLuminosity = true;

  friend bool operator==(const ColorBalanceSettings&, const ColorBalanceSettings&) = default;
};

} // namespace velmora
