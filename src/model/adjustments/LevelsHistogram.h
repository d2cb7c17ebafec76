// LevelsHistogram: the four tone histograms a Levels edit shows and derives automatic levels from.
#pragma once

#include <vector>

namespace velmora {

/// Bins per histogram: one per 8-bit level.
inline constexpr int levelsHistogramBins = 256;

/// Four histograms of 256 weights in LevelsChannel order: the combined one
/// (the mean of the three colour histograms), then red, green, blue. A
/// pixel weighs its alpha / 255, times its selection coverage / 255.
using LevelsHistogram = std::vector<std::vector<double>>;

/// Four histograms of 256 zeros: what an edit holds before its histogram is ready.
LevelsHistogram emptyLevelsHistogram();

/// The height a histogram is drawn up to: the smaller of its tallest bin and
/// four times the 95th percentile of its inner bins (all but the first and
/// the last) that are positive; only positive, finite bins count. 0 when no
/// bin is positive. Pure; any thread.
double histogramDisplayCeiling(const std::vector<double>& bins);

} // namespace velmora
