// Which frame of each animated layer the session shows.
#include "session/EditorSession.h"

namespace velmora {

// Gives the active layer's id only if it is animated and its file has at least one frame.
std::optional<QUuid> EditorSession::activeAnimatedLayerID() const {
  const ImageLayer* layer = activeLayer();
  if (!layer || !layer->gifAnimation || layer->gifAnimation->fileFrameCount() < 1)
    return std::nullopt;
  return layer->id;
}

std::vector<GIFTimelineFrame> EditorSession::activeGIFFrames() const {
  const ImageLayer* layer = activeLayer();
  if (!layer || !layer->gifAnimation)
    return {};
  const GIFAnimation& animation = *layer->gifAnimation;
  std::vector<GIFTimelineFrame> frames = animation.effectiveDelays();
  // Frames with edited pixels show the thumbnail of the edit instead of the one from the file.
  for (GIFTimelineFrame& frame : frames)
    if (const auto edited = animation.framePixels.find(frame.index);
        edited != animation.framePixels.end())
      frame.thumbnail = edited->second.thumbnail;
  return frames;
}

const ImageLayer* EditorSession::activeAnimatedLayerWithID(const QUuid& layerID) const {
  const ImageLayer* layer = activeLayer();
  if (!layer || layer->id != layerID || !layer->gifAnimation)
    return nullptr;
  return layer;
}

// Stricter than loadGIFFrame(), which may also start while another frame is loading.
bool EditorSession::canEditGIFFrames() const {
  return !transformEdit_ && canBeginEdit() && !isLoadingGIFFrame_;
}

/// Whether a stored state still describes the layer's animation.
static bool matches(const GIFLayerTimelineState& state, const GIFAnimation& animation) {
  // The state holds its source weakly, so a source that has been freed counts as no match.
  const std::shared_ptr<const GIFSource> source = state.source.lock();
  if (!source || source != animation.source || state.geometry != animation.geometry)
    return false;
  // Suppose frame 3 was stored as source frame 5. If an edit makes index 3 lead to source frame 6,
  // the stored state no longer fits and is passed over.
  const std::optional<int> shown = animation.sourceFrameIndex(state.selectedFrameIndex);
  return shown && *shown == state.sourceFrameIndex;
}

// Returns the stored state while it still matches the animation; otherwise derives one from the
// layer itself. The derived state is not stored, so an outdated entry is ignored rather than
// repaired here.
std::optional<GIFLayerTimelineState> EditorSession::gifTimeline(const ImageLayer& layer) const {
  if (!layer.gifAnimation)
    return std::nullopt;
  const GIFAnimation& animation = *layer.gifAnimation;
  if (const auto stored = gifTimelinesByLayerID_.constFind(layer.id);
      stored != gifTimelinesByLayerID_.constEnd() && matches(*stored, animation))
    return *stored;
  GIFLayerTimelineState derived;
  derived.source = animation.source;
  derived.geometry = animation.geometry;
  derived.selectedFrameIndex = animation.selectedFrameIndex;
  // If the selected index has no source frame, the index itself stands in.
  derived.sourceFrameIndex = animation.sourceFrameIndex(animation.selectedFrameIndex)
                                 .value_or(animation.selectedFrameIndex);
  derived.displayedAsset = layer.asset;
  return derived;
}

// Edited pixels of the selected frame win over the decoded image, and the layer's own asset is the
// last resort. Layers without an animation go straight to their asset.
std::optional<ImportedImage> EditorSession::displayedImage(const ImageLayer& layer) const {
  const std::optional<GIFLayerTimelineState> state = gifTimeline(layer);
  if (!state)
    return layer.asset;
  const auto& edited = layer.gifAnimation->framePixels;
  if (const auto frame = edited.find(state->selectedFrameIndex); frame != edited.end())
    return frame->second;
  return state->displayedAsset ? state->displayedAsset : layer.asset;
}

std::optional<int> EditorSession::selectedFrameIndex(const QUuid& layerID) const {
  const ImageLayer* layer = document_ ? document_->layer(layerID) : nullptr;
  if (!layer)
    return std::nullopt;
  if (const std::optional<GIFLayerTimelineState> state = gifTimeline(*layer))
    return state->selectedFrameIndex;
  return std::nullopt;
}

// Changes only the two indices and keeps the displayed asset, which displayedImage() uses only
// when the frame has no edited pixels. An index without a source frame is ignored.
void EditorSession::selectTimelineFrame(int frameIndex, const ImageLayer& layer) {
  std::optional<GIFLayerTimelineState> state = gifTimeline(layer);
  if (!state)
    return;
  const std::optional<int> sourceFrame = layer.gifAnimation->sourceFrameIndex(frameIndex);
  if (!sourceFrame)
    return;
  state->selectedFrameIndex = frameIndex;
  state->sourceFrameIndex = *sourceFrame;
  storeGIFTimeline(layer.id, std::move(*state));
}

// Changes a copy and hands the whole map to the setter, so each store passes through
// setGifTimelinesByLayerID() and leaves the other layers' states as they were.
void EditorSession::storeGIFTimeline(const QUuid& layerID, GIFLayerTimelineState state) {
  QHash<QUuid, GIFLayerTimelineState> timelines = gifTimelinesByLayerID_;
  timelines.insert(layerID, std::move(state));
  setGifTimelinesByLayerID(std::move(timelines));
}

} // namespace velmora
