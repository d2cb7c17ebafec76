/*
 * Derives Levels settings from the colour histograms. For each colour channel, clipPair walks in
 * from both ends to find a black and a white level. autoLevels then writes them into that
 * channel's range, with a gamma from neutralGamma for the neutral method, or merges them into one
 * pair for the master range. A channel without a usable pair is passed over and its range stays at
 * the default.
 */
#include "model/adjustments/LevelsAuto.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora {

namespace {

struct ClipPair {
  int black = 0;
  int white = 255;
};

/// The levels at which 0.1 % of the channel's weight lies below and above.
std::optional<ClipPair> clipPair(const std::vector<double>& bins) {
  if (bins.size() < 256)
    return std::nullopt;
  double sum = 0;
  for (int level = 0; level < 256; ++level)
    sum += bins[std::size_t(level)];
  // Written as a negation so that a NaN sum is rejected as well.
  if (!(sum > 0))
    return std::nullopt;
  const double threshold = sum * 0.001;
  ClipPair pair;
  double running = 0;
  std::optional<int> black;
  for (int level = 0; level < 256 && !black; ++level) {
    running += bins[std::size_t(level)];
    // With a total weight of 10000 the threshold is 10, and the first level whose running total
    // exceeds 10 is taken.
    if (running > threshold)
      black = level;
  }
  pair.black = black.value_or(0);
  running = 0;
  std::optional<int> white;
  for (int level = 255; level >= 0 && !white; --level) {
    running += bins[std::size_t(level)];
    if (running > threshold)
      white = level;
  }
  if (!white && pair.black >= 255)
    return std::nullopt;
  pair.white = white.value_or(255);
  // Weight gathered in a single level, say 128, gives 128 from both ends and so no pair.
  if (pair.black >= pair.white)
    return std::nullopt;
  return pair;
}

/// The gamma that brings the channel's mean, stretched over the pair, to 0.5.
double neutralGamma(const std::vector<double>& bins, ClipPair pair) {
  // Holding `from` to 254 keeps the span at 1 or more for the division below.
  const double from = std::min(pair.black, 254);
  const double span = std::min(std::max(double(pair.white), from + 1), 255.0) - from;
  double sum = 0;
  double weighted = 0;
  for (int level = 0; level < 256; ++level) {
    const double bin = bins[std::size_t(level)];
    sum += bin;
    weighted += std::clamp((level - from) / span, 0.0, 1.0) * bin;
  }
  const double mean = sum > 0 ? weighted / sum : 0;
  if (!(mean > 0 && mean < 1))
    return 1;
  // Solves mean^(1 / gamma) = 0.5: a mean of 0.25 gives gamma 2, as the square root of 0.25 is
  // 0.5.
  return std::clamp(std::log(mean) / -std::log(2.0), 0.1, 9.99);
}

} // namespace

const char* levelsAutoTitle(LevelsAuto method) {
  switch (method) {
  case LevelsAuto::contrast:
    return "Contrast";
  case LevelsAuto::color:
    return "Color";
  case LevelsAuto::neutral:
    return "Color + neutral midtones";
  }
  return "";
}

LevelsSettings autoLevels(const LevelsHistogram& histograms, LevelsAuto method) {
  LevelsSettings settings;
  std::optional<int> lowest;
  std::optional<int> highest;
  for (std::size_t channel = 1; channel <= 3 && channel < histograms.size(); ++channel) {
    const std::vector<double>& bins = histograms[channel];
    const std::optional<ClipPair> pair = clipPair(bins);
    if (!pair)
      continue;
    // Channels clipped at 10 … 200 and 20 … 240 merge to 10 … 240.
    lowest = std::min(lowest.value_or(pair->black), pair->black);
    highest = std::max(highest.value_or(pair->white), pair->white);
    if (method == LevelsAuto::contrast)
      continue;
    const double gamma = method == LevelsAuto::neutral ? neutralGamma(bins, *pair) : 1;
    settings.ranges[channel] = LevelRange{double(pair->black), gamma, double(pair->white), 0, 255};
  }
  if (method == LevelsAuto::contrast && lowest && *lowest < *highest)
    settings.ranges[0] = LevelRange{double(*lowest), 1, double(*highest), 0, 255};
  return settings;
}

} // namespace velmora
