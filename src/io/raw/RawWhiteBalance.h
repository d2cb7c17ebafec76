// RawWhiteBalance: converting a white-balance temperature and tint to a camera's channel
// multipliers and back.
#pragma once

#include <array>
#include <optional>

namespace velmora {

/// A camera's colour response: rows of the matrix that takes CIE XYZ to the
/// camera's channels (the DNG ColorMatrix, or the decoder's table for other
/// cameras), one row per colour channel; `colors` is 3 or 4.
struct CameraColorMatrix {
  std::array<std::array<double, 3>, 4> xyzToCamera{};
  int colors = 3;
};

/// A white balance: colour temperature in kelvin and tint.
struct WhiteBalance {
  double temperature = 5000;
  double tint = 0;
};

/// A 3 × 3 matrix, rows first.
using Matrix3 = std::array<std::array<double, 3>, 3>;

/// The inverse of `m` into `inverse`; false (and `inverse` untouched) when the
/// determinant is not finite or too near 0.
bool invert3x3(const Matrix3& m, Matrix3& inverse);

/// The white point of a white balance in CIE 1960 (u, v): the point of the
/// Planckian locus at the temperature (Krystek's approximation; the
/// temperature is held within 1,000 … 15,000 K, where it holds), moved along
/// the locus normal by tint ÷ 3,000 towards green for a positive tint — so an
/// illuminant assumed greener is balanced by taking green away, and the
/// picture turns magenta. A tint of ±150 moves the white by 0.05.
std::array<double, 2> whiteBalanceUV(const WhiteBalance& balance);

/// The white-balance multipliers of the camera's channels that make a white
/// lit by `balance` neutral: 1 ÷ the camera's response to that white, scaled
/// so the first green channel is 1. None when the matrix gives the white a
/// response of 0 or below in some channel, or a value is not finite.
std::optional<std::array<float, 4>> whiteBalanceMultipliers(const WhiteBalance& balance,
                                                            const CameraColorMatrix& matrix);

/// The inverse of `whiteBalanceMultipliers` for the first three channels:
/// the temperature and tint whose white the camera records as `neutral` (its
/// response to the scene's white, e.g. 1 ÷ the as-shot multipliers). The
/// temperature is the point of the locus (1,000 … 15,000 K) nearest the
/// white; the tint is the white's signed distance from it along the normal ×
/// 3,000. None when the matrix cannot be inverted or the white has no
/// chromaticity.
std::optional<WhiteBalance> whiteBalanceForNeutral(const std::array<double, 3>& neutral,
                                                   const CameraColorMatrix& matrix);

} // namespace velmora
