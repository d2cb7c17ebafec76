// CloneSettings: the options of the clone stamp.
#pragma once

namespace velmora {

struct CloneSettings {
  /// The sample point follows the brush from stroke to stroke.
  bool aligned = true;
  bool sampleAllLayers = false;

  friend bool operator==(const CloneSettings&, const CloneSettings&) = default;
};

} // namespace velmora
