// FrameDisplay: which frame an animated layer shows, as the pixel features of a session read it.
#pragma once

#include "model/pixels/ImportedImage.h"
#include "session/gif/GIFLayerTimelineState.h"

#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;

/// The frame timelines of a session's animated layers.
class FrameDisplay {
public:
  /// The layer's timeline state; none for a layer without animation.
  virtual std::optional<GIFLayerTimelineState> gifTimeline(const ImageLayer& layer) const = 0;
  /// The pixels to draw or export for the layer now.
  virtual std::optional<ImportedImage> displayedImage(const ImageLayer& layer) const = 0;
  /// The frame selected in the timeline of the document's layer `layerID`.
  virtual std::optional<int> selectedFrameIndex(const QUuid& layerID) const = 0;

protected:
  ~FrameDisplay() = default;
};

} // namespace velmora
