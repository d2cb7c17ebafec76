// GIFAnimation: the frames, order, edits and timing of an animated layer.
#pragma once

#include "model/GIFFrameGeometry.h"
#include "model/GIFFrameTiming.h"
#include "model/GIFSource.h"
#include "model/ImportedImage.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

/// One entry of an explicit play order: the frame index it names and the file
/// frame whose pixels and duration it shows.
struct GIFFrameReference {
  int index = 0;
  int sourceIndex = 0;

  friend bool operator==(const GIFFrameReference&, const GIFFrameReference&) = default;
};

/// Frames are named by frame indices that stay with a frame when frames are
/// reordered. The source is shared and compared by identity; everything else
/// is a plain value.
struct GIFAnimation {
  std::shared_ptr<const GIFSource> source;
  int selectedFrameIndex = 0;
  std::optional<GIFFrameGeometry> geometry;
  /// Edited frames, keyed by frame index; compared by image identity.
  std::map<int, ImportedImage> framePixels;
  std::set<int> deletedFrameIndices;
  std::optional<std::vector<GIFFrameReference>> frameOrder;
  GIFFrameTiming timing;

  friend bool operator==(const GIFAnimation& a, const GIFAnimation& b);
};

} // namespace velmora
