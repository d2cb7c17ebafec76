/*
 * Names the delay modes, checks timing values and picks the starting uniform delay. The titles
 * double as the stored form, so changing one makes data saved with the old title unreadable as a
 * mode. Validation and the default are independent: defaultUniformDelay works on raw durations and
 * does not apply the delay range.
 */
#include "model/gif/GIFFrameTiming.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

QString gifDelayModeTitle(GIFDelayMode mode) {
  switch (mode) {
  case GIFDelayMode::perFrame:
    return QStringLiteral("Frame delay");
  case GIFDelayMode::uniform:
    return QStringLiteral("Same for all");
  }
  return {};
}

// Compares against gifDelayModeTitle itself, so the two directions cannot drift apart; a new mode
// must be added to this list.
std::optional<GIFDelayMode> gifDelayModeFromTitle(const QString& title) {
  for (GIFDelayMode mode : {GIFDelayMode::perFrame, GIFDelayMode::uniform})
    if (gifDelayModeTitle(mode) == title)
      return mode;
  return std::nullopt;
}

static bool isValidDelay(double seconds) {
  return std::isfinite(seconds) && seconds >= gifMinimumDelay && seconds <= gifMaximumDelay;
}

bool GIFFrameTiming::isValid() const {
  if (!isValidDelay(uniformDelay) || frameDelays.size() > gifMaximumDelayOverrides)
    return false;
  for (const auto& [index, seconds] : frameDelays)
    if (!isValidDelay(seconds))
      return false;
  return true;
}

double GIFFrameTiming::defaultUniformDelay(const std::vector<GIFTimelineFrame>& frames) {
  if (frames.empty())
    return 0.1;
  // (duration, count) in order of first appearance; a file has at most 4096
  // frames, and a linear search stays correct for durations that are NaN.
  std::vector<std::pair<double, int>> counts;
  double sum = 0;
  for (const GIFTimelineFrame& frame : frames) {
    sum += frame.duration;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& entry) { return entry.first == frame.duration; });
    if (it == counts.end())
      counts.emplace_back(frame.duration, 1);
    else
      ++it->second;
  }
  // Durations 0.1, 0.1 and 0.2 leave one holder with count 2, giving 0.1. Durations 0.1 and 0.2
  // tie at count 1, so the mean of 0.15 is returned.
  int highest = 0;
  int holders = 0;
  double result = 0;
  for (const auto& [duration, count] : counts) {
    if (count > highest) {
      highest = count;
      holders = 1;
      result = duration;
    } else if (count == highest) {
      ++holders;
    }
  }
  if (holders == 1)
    return result;
  return sum / static_cast<double>(frames.size());
}

} // namespace velmora
