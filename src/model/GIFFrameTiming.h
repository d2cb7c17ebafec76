// GIFFrameTiming: how long the frames of an animated layer last.
#pragma once

#include <map>

namespace velmora {

/// Stored by the titles "Frame delay" and "Same for all".
enum class GIFDelayMode { perFrame, uniform };

struct GIFFrameTiming {
  GIFDelayMode mode = GIFDelayMode::perFrame;
  /// Seconds; the delay of every frame in uniform mode.
  double uniformDelay = 0.1;
  /// Per-frame overrides in seconds, keyed by frame index.
  std::map<int, double> frameDelays;

  friend bool operator==(const GIFFrameTiming&, const GIFFrameTiming&) = default;
};

} // namespace velmora
