// GIFLayerTimelineState: which frame of an animated layer the session shows.
#pragma once

#include "model/gif/GIFFrameGeometry.h"
#include "model/gif/GIFSource.h"
#include "model/pixels/ImportedImage.h"

#include <memory>
#include <optional>

namespace velmora {

/// The timeline state of one animated layer. The source is held weakly: the
/// state does not keep a GIF alive once no layer of the document or of the
/// undo history uses it. No equality.
struct GIFLayerTimelineState {
  std::weak_ptr<const GIFSource> source;
  /// Frame size and placement, fixed when the state is made.
  std::optional<GIFFrameGeometry> geometry;
  /// The frame selected in the layer's timeline.
  int selectedFrameIndex = 0;
  /// The file frame of that frame.
  int sourceFrameIndex = 0;
  /// Pixels of the frame shown.
  std::optional<ImportedImage> displayedAsset;
  bool isPlaying = false;
};

} // namespace velmora
