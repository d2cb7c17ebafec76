// DevelopChannels: the channel arithmetic the develop stages share on 8-bit
// premultiplied sRGB pixels (unpremultiplying, the sRGB curves, the store).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace velmora {

/// Static helpers only; every member is inline.
struct DevelopChannels {

  /// The straight value of a premultiplied channel: min(byte / alpha, 1), for
  /// alpha above 0.
  static double unpremultiplied(std::uint8_t byte, std::uint8_t alpha) {
    const double c = double(byte) / double(alpha);
    return c < 1.0 ? c : 1.0;
  }

  /// The sRGB decode of x in 0 … 1.
  static double decodeSRGB(double x) {
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  }

  /// The sRGB encode of linear x, 0 at or below 0 and 1 at or above 1.
  static double encodeSRGB(double x) {
    if (x <= 0)
      return 0;
    if (x >= 1)
      return 1;
    if (x <= 0.0031308)
      return 12.92 * x;
    return 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
  }

  /// decodeSRGB(byte / 255) for every byte: the linear values of opaque pixels.
  static const std::array<double, 256>& linearOfByte() {
    static const std::array<double, 256> table = [] {
      std::array<double, 256> t{};
      for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = decodeSRGB(double(i) / 255.0);
      return t;
    }();
    return table;
  }

  /// The linear value of a premultiplied channel (alpha above 0).
  static double linearChannel(std::uint8_t byte, std::uint8_t alpha) {
    if (alpha == 255)
      return linearOfByte()[byte];
    return decodeSRGB(unpremultiplied(byte, alpha));
  }

  /// round(c × alpha), halves away from zero, clamped to 0 … alpha.
  static std::uint8_t storedChannel(double c, std::uint8_t alpha) {
    const double v = std::round(c * double(alpha));
    if (!(v > 0))
      return 0;
    return v < double(alpha) ? std::uint8_t(v) : alpha;
  }
};

} // namespace velmora
