/*
 * Evaluates, checks and stores the curves of a Curves adjustment. Reading JSON fills in the curves
 * without checking their count or points, so decoded settings need to pass isValid before they
 * reach evaluate, which indexes and divides on the strength of those rules.
 */
#include "model/adjustments/CurvesSettings.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;

double CurvesSettings::evaluate(const std::vector<Curve>& curves, std::size_t index, double x) {
  const Curve& p = curves[index];
  const std::size_t n = p.size();
  std::size_t i = 0;
  // Finds the segment holding x and stops at the last one, so i + 1 stays a valid index; with two
  // points the loop body never runs.
  while (i + 1 < n - 1 && p[i + 1].x <= x)
    ++i;
  const auto slope = [&](std::size_t k) { return (p[k + 1].y - p[k].y) / (p[k + 1].x - p[k].x); };
  // End points take the slope of their one segment. Inner points take the harmonic mean, which
  // leans to the flatter side and so prevents overshoot: for slopes 1 and 3 it is 2 / (1 + 1/3) =
  // 1.5, not 2. At a peak, a dip or beside a flat segment the tangent is 0, which also avoids
  // dividing by zero.
  const auto tangent = [&](std::size_t k) {
    if (k == 0)
      return slope(0);
    if (k == n - 1)
      return slope(n - 2);
    const double before = slope(k - 1), after = slope(k);
    if (before * after <= 0)
      return 0.0;
    return 2 / (1 / before + 1 / after);
  };
  const double h = p[i + 1].x - p[i].x;
  double t = (x - p[i].x) / h;
  // Written so that a NaN fails the test and becomes 0.
  t = t > 0 ? std::min(t, 1.0) : 0.0;
  const double t2 = t * t, t3 = t2 * t;
  const double y = (2 * t3 - 3 * t2 + 1) * p[i].y + (t3 - 2 * t2 + t) * h * tangent(i) +
                   (3 * t2 - 2 * t3) * p[i + 1].y + (t3 - t2) * h * tangent(i + 1);
  return y > 0 ? std::min(y, 255.0) : 0.0;
}

bool CurvesSettings::isValid() const {
  if (channels.size() != 4)
    return false;
  const auto inRange = [](double v) { return std::isfinite(v) && v >= 0 && v <= 255; };
  for (const Curve& curve : channels) {
    if (curve.size() < 2 || curve.size() > 32 || curve.front().x != 0 || curve.back().x != 255)
      return false;
    for (std::size_t i = 0; i < curve.size(); ++i) {
      if (!inRange(curve[i].x) || !inRange(curve[i].y))
        return false;
      // Equal x values would make `slope` in evaluate divide by zero.
      if (i > 0 && !(curve[i].x > curve[i - 1].x))
        return false;
    }
  }
  return true;
}

QJsonObject CurvesSettings::toJson() const {
  QJsonArray list;
  for (const Curve& curve : channels) {
    QJsonArray points;
    for (const CurvePoint& point : curve)
      points.append(QJsonObject{{u"x"_s, point.x}, {u"y"_s, point.y}});
    list.append(points);
  }
  return {{u"channel"_s, levelsChannelTitle(channel)}, {u"channels"_s, list}};
}

CurvesSettings CurvesSettings::fromJson(const QJsonObject& object) {
  CurvesSettings settings;
  const std::optional<LevelsChannel> channel =
      levelsChannelFromTitle(requireString(object, "channel"_L1));
  if (!channel)
    throw DecodingError("Curves channel is not one of its titles");
  settings.channel = *channel;
  const QJsonArray list = requireArray(object, "channels"_L1);
  // Default settings already hold four straight curves, which the decoded ones must replace rather
  // than follow.
  settings.channels.clear();
  for (const QJsonValue& value : list) {
    if (!value.isArray())
      throw DecodingError("a curve is not an array");
    const QJsonArray points = value.toArray();
    Curve curve;
    for (qsizetype i = 0; i < points.size(); ++i) {
      const QJsonObject point = objectElement(points, i, "channels"_L1);
      curve.push_back({requireDouble(point, "x"_L1), requireDouble(point, "y"_L1)});
    }
    settings.channels.push_back(std::move(curve));
  }
  return settings;
}

} // namespace velmora
