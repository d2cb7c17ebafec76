// WandSettings: the options of the magic wand.
#pragma once

namespace velmora {

struct WandSettings {
  /// The area sampled for the seed colour.
  enum class SampleSize { point, threeByThree, fiveByFive };

  int tolerance = 32;
  SampleSize sampleSize = SampleSize::point;
  bool contiguous = true;
  bool sampleAllLayers = false;

  friend bool operator==(const WandSettings&, const WandSettings&) = default;
};

} // namespace velmora
