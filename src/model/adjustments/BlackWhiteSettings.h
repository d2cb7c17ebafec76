// BlackWhiteSettings: the parameters of the Black & White adjustment.
#pragma once

namespace velmora {

/// The percentage each colour contributes to grey, and an optional tint of
/// the grey. Equality is exact.
struct BlackWhiteSettings {
  double reds = 40;
  double yellows = 60;
  double greens = 40;
  double cyans = 60;
  double blues = 20;
  double magentas = 80;
  bool tint = false;
  double tintHue = 40;        // degrees
  double tintSaturation = 20; // percent

  friend bool operator==(const BlackWhiteSettings&, const BlackWhiteSettings&) = default;
};

} // namespace velmora
