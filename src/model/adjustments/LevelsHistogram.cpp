/*
 * Builds the zeroed histograms and finds the height to draw one at, limited so that a lone tall
 * bin does not flatten the rest.
 */
#include "model/adjustments/LevelsHistogram.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

bool counts(double bin) {
  return std::isfinite(bin) && bin > 0;
}

} // namespace

LevelsHistogram emptyLevelsHistogram() {
  return LevelsHistogram(4, std::vector<double>(levelsHistogramBins, 0.0));
}

double histogramDisplayCeiling(const std::vector<double>& bins) {
  double top = 0;
  for (const double bin : bins)
    if (counts(bin))
      top = std::max(top, bin);
  if (top <= 0)
    return 0;
  if (bins.size() < 3)
    return top;
  std::vector<double> inner;
  inner.reserve(bins.size() - 2);
  std::copy_if(bins.begin() + 1, bins.end() - 1, std::back_inserter(inner), counts);
  if (inner.empty())
    return top;
  std::sort(inner.begin(), inner.end());
  // The early return above keeps size() - 1 from wrapping. With 254 counted bins the index is 253
  // * 95 / 100 = 240.
  const double percentile = inner[(inner.size() - 1) * 95 / 100];
  return std::min(top, 4 * percentile);
}

} // namespace velmora
