// Temperature and tint on the Planckian locus in CIE 1960 (u, v).
#include "io/raw/RawWhiteBalance.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double minimumTemperature = 1000;
constexpr double maximumTemperature = 15000;
constexpr double tintScale = 3000;

using UV = std::array<double, 2>;

/// Krystek (1985): the Planckian locus in (u, v), within 1,000 … 15,000 K.
UV locus(double t) {
  const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
                   (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
  const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
                   (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
  return {u, v};
}

/// Unit tangent of the locus at `t`, towards higher temperatures.
UV tangent(double t) {
  // Central difference: the step is 1 K up to 10,000 K and then grows with t, to 1.5 K at 15,000
  // K. Its size drops out when the difference is scaled to unit length.
  const double h = std::max(1.0, t * 1e-4);
  const UV a = locus(t - h), b = locus(t + h);
  const double du = b[0] - a[0], dv = b[1] - a[1];
  const double length = std::hypot(du, dv);
  return {du / length, dv / length};
}

/// Unit normal of the locus at `t`, pointing to higher v (towards green).
UV greenNormal(double t) {
  const UV d = tangent(t);
  // A quarter turn of the tangent; the flip below fixes the side, so positive tint means the same
  // direction at every temperature.
  UV n{-d[1], d[0]};
  if (n[1] < 0)
    n = {-n[0], -n[1]};
  return n;
}

double clampTemperature(double t) {
  // Positive infinity becomes the maximum; NaN fails the comparison and, like negative infinity,
  // becomes the minimum.
  if (!std::isfinite(t))
    return t > 0 ? maximumTemperature : minimumTemperature;
  return std::clamp(t, minimumTemperature, maximumTemperature);
}

std::array<double, 3> xyzOfUV(const UV& uv) {
  // Goes through CIE xy and scales to Y = 1. For (0.2, 0.3), d is 2, x and y are both 0.3, and the
  // result is (1, 1, 1.333).
  const double d = 2 * uv[0] - 8 * uv[1] + 4;
  const double x = 3 * uv[0] / d, y = 2 * uv[1] / d;
  return {x / y, 1.0, (1 - x - y) / y};
}

} // namespace

UV whiteBalanceUV(const WhiteBalance& balance) {
  const double t = clampTemperature(balance.temperature);
  const double tint = std::isfinite(balance.tint) ? balance.tint : 0;
  const UV base = locus(t), n = greenNormal(t);
  return {base[0] + n[0] * tint / tintScale, base[1] + n[1] * tint / tintScale};
}

std::optional<std::array<float, 4>> whiteBalanceMultipliers(const WhiteBalance& balance,
                                                            const CameraColorMatrix& matrix) {
  const auto xyz = xyzOfUV(whiteBalanceUV(balance));
  std::array<double, 4> response{};
  // Holds the row count within the four-entry arrays; with three colours the fourth multiplier
  // stays 0.
  const int colors = std::clamp(matrix.colors, 3, 4);
  for (int c = 0; c < colors; ++c) {
    for (int i = 0; i < 3; ++i)
      response[c] += matrix.xyzToCamera[c][i] * xyz[i];
    // Each response is a divisor below, so it must be finite and above 0.
    if (!std::isfinite(response[c]) || response[c] <= 0)
      return std::nullopt;
  }
  std::array<float, 4> multipliers{};
  for (int c = 0; c < colors; ++c)
    multipliers[c] = float(response[1] / response[c]);
  return multipliers;
}

std::optional<WhiteBalance> whiteBalanceForNeutral(const std::array<double, 3>& neutral,
                                                   const CameraColorMatrix& matrix) {
  Matrix3 m{}, inverse{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[r][c] = matrix.xyzToCamera[r][c];
  if (!invert3x3(m, inverse))
    return std::nullopt;
  std::array<double, 3> xyz{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      xyz[r] += inverse[r][c] * neutral[c];
  // The shared denominator of u and v. Scaling `neutral` cancels out, so only its ratios matter:
  // (1, 1, 1.333) gives 20, hence (0.2, 0.3).
  const double sum = xyz[0] + 15 * xyz[1] + 3 * xyz[2];
  if (!std::isfinite(sum) || sum <= 0 || xyz[1] <= 0)
    return std::nullopt;
  const UV uv{4 * xyz[0] / sum, 6 * xyz[1] / sum};

  // The nearest point of the locus is where the white's offset is
  // perpendicular to the tangent; that offset's sign changes along the locus.
  const auto along = [&](double t) {
    // Positive while the white lies towards higher temperatures than t, negative once t has passed
    // it.
    const UV p = locus(t), d = tangent(t);
    return (uv[0] - p[0]) * d[0] + (uv[1] - p[1]) * d[1];
  };
  // Bisects on the logarithm, so each halving splits a ratio of temperatures; 60 halvings shrink
  // the interval below double precision.
  double low = std::log(minimumTemperature), high = std::log(maximumTemperature);
  double t;
  // A white beyond either end of the range takes that end's temperature. Its offset along the
  // tangent is then lost, as tint measures just the part along the normal.
  if (along(std::exp(low)) <= 0) {
    t = minimumTemperature;
  } else if (along(std::exp(high)) >= 0) {
    t = maximumTemperature;
  } else {
    for (int i = 0; i < 60; ++i) {
      const double mid = (low + high) / 2;
      (along(std::exp(mid)) > 0 ? low : high) = mid;
    }
    t = std::exp((low + high) / 2);
  }
  const UV p = locus(t), n = greenNormal(t);
  const double tint = ((uv[0] - p[0]) * n[0] + (uv[1] - p[1]) * n[1]) * tintScale;
  return WhiteBalance{t, tint};
}

bool invert3x3(const Matrix3& m, Matrix3& inverse) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!std::isfinite(det) || std::abs(det) < 1e-12)
    return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Cyclic indices carry the cofactor's sign, and using c for rows and r for columns
      // transposes. For r = 0, c = 1 this gives m[2][1]·m[0][2] − m[2][2]·m[0][1]. `inverse` must
      // not be the same object as `m`, which is still being read.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  return true;
}

} // namespace velmora
