// CurvesSettings: the master curve and one curve per colour channel of a Curves adjustment.
#pragma once

#include "model/adjustments/LevelsSettings.h"

#include <QJsonObject>

#include <vector>

namespace velmora {

/// One point of a curve: input and output level, 0 … 255.
struct CurvePoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

using Curve = std::vector<CurvePoint>;

/// Four curves in LevelsChannel order (master, red, green, blue); `channel`
/// is the one an editor shows and does not change the result.
struct CurvesSettings {
  LevelsChannel channel = LevelsChannel::rgb;
  std::vector<Curve> channels = std::vector<Curve>(4, Curve{{0, 0}, {255, 255}});

  /// Curve `index` of `curves` at input level `x`: monotone cubic Hermite
  /// through its points, flat beyond them, limited to 0 … 255 (NaN: 0). The
  /// curve must hold two points or more with x strictly increasing.
  static double evaluate(const std::vector<Curve>& curves, std::size_t index, double x);
  /// Four curves, each of 2 to 32 points from x = 0 to x = 255, x strictly
  /// increasing, every number finite and within 0 … 255.
  bool isValid() const;

  QJsonObject toJson() const;
  /// Requires "channel" (a title) and "channels" (arrays of points with "x"
  /// and "y"); validity is not checked. Throws DecodingError.
  static CurvesSettings fromJson(const QJsonObject& object);

  friend bool operator==(const CurvesSettings&, const CurvesSettings&) = default;
};

} // namespace velmora
