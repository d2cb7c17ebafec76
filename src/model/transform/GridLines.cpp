/*
 * Computes grid line positions along one side by multiplying an unrounded step by each index and
 * rounding only the product, so rounding errors do not add up. Both functions use the same step
 * and last index; the second walks only the indexes around the requested range and filters them by
 * rounded position.
 */
#include "model/transform/GridLines.h"

#include <algorithm>
#include <cmath>

namespace velmora {

QList<double> gridLines(int spacing, int subdivisions, double length) {
  // The negated comparison also refuses NaN; infinity passes it and needs the second test.
  if (!(length >= 0) || !std::isfinite(length) || spacing < 1 || subdivisions < 1)
    return {};
  const double step = double(spacing) / double(subdivisions);
  const double n = std::floor(length / step + 0.001);
  if (!(n >= 0) || n >= double(maximumGridLineCount))
    return {};
  const auto count = static_cast<qsizetype>(n);
  QList<double> lines;
  lines.reserve(count + 1);
  for (qsizetype i = 0; i <= count; ++i)
    lines.append(std::round(step * double(i)));
  return lines;
}

QList<double> gridLinesBetween(int spacing, int subdivisions, double length, double from,
                               double to) {
  if (!(length >= 0) || !std::isfinite(length) || spacing < 1 || subdivisions < 1 || !(from <= to))
    return {};
  const double step = double(spacing) / double(subdivisions);
  const double last = std::floor(length / step + 0.001);
  // One index to spare on each side: a rounded line may fall just inside.
  const double first = std::max(0.0, std::floor(from / step) - 1);
  const double end = std::min(last, std::ceil(to / step) + 1);
  if (!(end - first < double(maximumGridLineCount)))
    return {};
  QList<double> lines;
  for (double i = first; i <= end; ++i) {
    const double line = std::round(step * i);
    if (line >= from && line <= to)
      lines.append(line);
  }
  return lines;
}

} // namespace velmora
