// Which frame of each animated layer the session shows.
#include "session/gif/GIFTimelineController.h"

#include "model/document/CanvasDocument.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

namespace velmora {

// Decides which frame of an animated layer the session shows and supplies the strip's thumbnails.
// Timeline states live in one hash keyed by layer ID; setGifTimelinesByLayerID replaces it and
// emits a signal that the constructor ties to updatePlayback, so storing a state also re-evaluates
// playback. Reads go through gifTimeline, which returns a stored state only while it matches the
// layer's animation and otherwise derives one from the layer. An edit or undo step therefore needs
// no cleanup of the hash: an outdated entry is ignored when read.
GIFTimelineController::GIFTimelineController(SessionCore& core, LayerChoice& layers,
                                             OpenEdits& opens, CanvasFeedback& feedback,
                                             ProjectBusy& busy, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback),
      busy_(busy) {
  connect(this, &GIFTimelineController::gifTimelinesByLayerIDChanged, this,
          &GIFTimelineController::updatePlayback);
}

GIFTimelineController::~GIFTimelineController() = default;

void GIFTimelineController::setGifTimelinesByLayerID(
    QHash<QUuid, GIFLayerTimelineState> timelines) {
  // The table is assigned before the signal goes out, because updatePlayback runs inside the emit
  // and must see the new states. The states have no equality, so an unchanged table is not
  // detected and notifies too.
  gifTimelinesByLayerID_ = std::move(timelines);
  emit gifTimelinesByLayerIDChanged();
}

void GIFTimelineController::editGroupClosed() {
  QHash<QUuid, GIFLayerTimelineState> timelines = gifTimelinesByLayerID_;
  // A source expires once the last shared_ptr to it is gone. A state stored for an animation
  // without a source counts as expired too; gifTimeline would not have matched it either.
  timelines.removeIf([](const auto& entry) { return entry.value().source.expired(); });
  setGifTimelinesByLayerID(std::move(timelines));
}

std::optional<QUuid> GIFTimelineController::activeAnimatedLayerID() const {
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || !layer->gifAnimation || layer->gifAnimation->fileFrameCount() < 1)
    return std::nullopt;
  return layer->id;
}

std::vector<GIFTimelineFrame> GIFTimelineController::activeGIFFrames() const {
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || !layer->gifAnimation)
    return {};
  const GIFAnimation& animation = *layer->gifAnimation;
  std::vector<GIFTimelineFrame> frames = animation.effectiveDelays();
  // Edits are keyed by frame index, not by position in play order, so the lookup uses frame.index.
  for (GIFTimelineFrame& frame : frames)
    if (const auto edited = animation.framePixels.find(frame.index);
        edited != animation.framePixels.end())
      frame.thumbnail = edited->second.thumbnail;
  return frames;
}

std::vector<GIFTimelineFrame> GIFTimelineController::activeGIFStripFrames() const {
  std::vector<GIFTimelineFrame> frames = activeGIFFrames();
  const ImageLayer* layer = layers_.activeLayer();
  const std::optional<CanvasDocument>& document = core_.document();
  if (frames.empty() || !layer || !layer->gifAnimation || !document) {
    // Clearing the cache releases the thumbnails once the strip has nothing to show.
    stripThumbnails_ = {};
    return frames;
  }
  const GIFAnimation& animation = *layer->gifAnimation;
  GIFFrameShowing showing;
  if (animation.geometry)
    showing.framePixels = QSize(animation.geometry->width, animation.geometry->height);
  else if (animation.source)
    showing.framePixels = QSize(animation.source->width(), animation.source->height());
  showing.geometry = animation.geometry;
  showing.placement = layer->transform;
  showing.canvas = QSize(document->width, document->height);
  // Only the thumbnails shown now are kept.
  StripThumbnails made{showing, {}};
  // Thumbnails made earlier fit only the same frame size, geometry, placement and canvas, so
  // moving the layer makes the whole cache unusable.
  const bool sameShowing = stripThumbnails_.showing == showing;
  for (GIFTimelineFrame& frame : frames) {
    const bool fileFrame = !animation.framePixels.contains(frame.index);
    // fileFrame is an input of shownGIFThumbnail, so it belongs in the key beside the serial. With
    // unedited frames of serials 7, 7 and 9, the second takes the first one's result from `made`,
    // and only 7 and 9 are looked up or made.
    const std::pair<std::uint64_t, bool> key{frame.thumbnail.serial(), fileFrame};
    const auto kept = made.shown.find(key);
    if (kept != made.shown.end()) {
      frame.thumbnail = kept->second;
      continue;
    }
    const auto before =
        sameShowing ? stripThumbnails_.shown.find(key) : stripThumbnails_.shown.end();
    PixelImage shown = before != stripThumbnails_.shown.end()
                           ? before->second
                           : shownGIFThumbnail(frame.thumbnail, fileFrame, showing);
    // A null result falls back to the unshaped thumbnail. The fallback is cached as well, so the
    // next call with the same showing does not try again.
    if (!shown)
      shown = frame.thumbnail;
    made.shown.emplace(key, shown);
    frame.thumbnail = std::move(shown);
  }
  stripThumbnails_ = std::move(made);
  return frames;
}

const ImageLayer* GIFTimelineController::activeAnimatedLayerWithID(const QUuid& layerID) const {
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || layer->id != layerID || !layer->gifAnimation)
    return nullptr;
  return layer;
}

bool GIFTimelineController::canEditGIFFrames() const {
  return core_.canEditDocument() && !busy_.isLoadingGIFFrame();
}

/// Whether a stored state still describes the layer's animation.
static bool matches(const GIFLayerTimelineState& state, const GIFAnimation& animation) {
  // Two missing sources do not match: an animation without a source gets a derived state instead.
  const std::shared_ptr<const GIFSource> source = state.source.lock();
  if (!source || source != animation.source || state.geometry != animation.geometry)
    return false;
  // After an edit the selected index may map to another file frame or to none; either way the
  // state is outdated.
  const std::optional<int> shown = animation.sourceFrameIndex(state.selectedFrameIndex);
  return shown && *shown == state.sourceFrameIndex;
}

std::optional<GIFLayerTimelineState>
GIFTimelineController::gifTimeline(const ImageLayer& layer) const {
  if (!layer.gifAnimation)
    return std::nullopt;
  const GIFAnimation& animation = *layer.gifAnimation;
  // An outdated entry stays in the table, so undoing the edit that outdated it can make it match
  // again and bring back the frame shown then.
  if (const auto stored = gifTimelinesByLayerID_.constFind(layer.id);
      stored != gifTimelinesByLayerID_.constEnd() && matches(*stored, animation))
    return *stored;
  GIFLayerTimelineState derived;
  derived.source = animation.source;
  derived.geometry = animation.geometry;
  derived.selectedFrameIndex = animation.selectedFrameIndex;
  derived.sourceFrameIndex = animation.sourceFrameIndex(animation.selectedFrameIndex)
                                 .value_or(animation.selectedFrameIndex);
  derived.displayedAsset = layer.asset;
  return derived;
}

std::optional<ImportedImage> GIFTimelineController::displayedImage(const ImageLayer& layer) const {
  const std::optional<GIFLayerTimelineState> state = gifTimeline(layer);
  if (!state)
    return layer.asset;
  // matches() does not look at framePixels, so a stored displayedAsset may predate an edit of the
  // same frame. The layer's edited pixels are therefore tried first.
  const auto& edited = layer.gifAnimation->framePixels;
  if (const auto frame = edited.find(state->selectedFrameIndex); frame != edited.end())
    return frame->second;
  return state->displayedAsset ? state->displayedAsset : layer.asset;
}

std::optional<int> GIFTimelineController::selectedFrameIndex(const QUuid& layerID) const {
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer)
    return std::nullopt;
  if (const std::optional<GIFLayerTimelineState> state = gifTimeline(*layer))
    return state->selectedFrameIndex;
  return std::nullopt;
}

void GIFTimelineController::selectTimelineFrame(int frameIndex, const ImageLayer& layer) {
  std::optional<GIFLayerTimelineState> state = gifTimeline(layer);
  if (!state)
    return;
  const std::optional<int> sourceFrame = layer.gifAnimation->sourceFrameIndex(frameIndex);
  if (!sourceFrame)
    return;
  // displayedAsset and isPlaying are carried over, so displayedImage keeps returning the former
  // pixels until a later store replaces them, unless the new frame has edited ones.
  state->selectedFrameIndex = frameIndex;
  state->sourceFrameIndex = *sourceFrame;
  storeGIFTimeline(layer.id, std::move(*state));
}

void GIFTimelineController::storeGIFTimeline(const QUuid& layerID, GIFLayerTimelineState state) {
  QHash<QUuid, GIFLayerTimelineState> timelines = gifTimelinesByLayerID_;
  timelines.insert(layerID, std::move(state));
  setGifTimelinesByLayerID(std::move(timelines));
}

} // namespace velmora
