// ObjectSelectionSettings: the options of the object selection.
#pragma once

namespace velmora {

struct ObjectSelectionSettings {
  bool sampleAllLayers = true;
  /// Pixels the found outline is grown (positive) or shrunk by.
  int edgeOffset = 0;

  friend bool operator==(const ObjectSelectionSettings&, const ObjectSelectionSettings&) = default;
};

} // namespace velmora
