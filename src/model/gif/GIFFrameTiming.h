// GIFFrameTiming: how long the frames of an animated layer last.
#pragma once

#include "model/gif/GIFTimelineFrame.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace velmora {

/// Stored and shown by the titles "Frame delay" and "Same for all".
enum class GIFDelayMode { perFrame, uniform };

QString gifDelayModeTitle(GIFDelayMode mode);
/// The mode whose title is exactly `title`, or nothing.
std::optional<GIFDelayMode> gifDelayModeFromTitle(const QString& title);

/// Delays lie in 0.02…655.35 seconds: 2 to 65535 hundredths, as a GIF stores them.
inline constexpr double gifMinimumDelay = 0.02;
inline constexpr double gifMaximumDelay = 655.35;
/// At most this many per-frame delay overrides.
inline constexpr std::size_t gifMaximumDelayOverrides = 4096;

struct GIFFrameTiming {
  GIFDelayMode mode = GIFDelayMode::perFrame;
  /// Seconds; the delay of every frame in uniform mode.
  double uniformDelay = 0.1;
  /// Per-frame overrides in seconds, keyed by frame index.
  std::map<int, double> frameDelays;

  friend bool operator==(const GIFFrameTiming&, const GIFFrameTiming&) = default;

  /// `uniformDelay` and every override finite and within the delay range, in
  /// either mode, and at most 4096 overrides.
  bool isValid() const;

  /// The uniform delay a new animation starts with: the duration most frames
  /// share (exact comparison); the mean of all durations when several share
  /// the highest count; 0.1 s without frames.
  static double defaultUniformDelay(const std::vector<GIFTimelineFrame>& frames);
};

} // namespace velmora
