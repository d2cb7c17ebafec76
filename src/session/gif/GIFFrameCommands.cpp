// Duplicating, deleting and re-timing the frames of an animated layer.
#include "session/gif/GIFTimelineController.h"

#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include "model/gif/AnimationMemory.h"
#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"

#include <QFuture>
#include <QPromise>

#include <algorithm>

namespace velmora {

// Changes an animated layer's frame delays at once, and duplicates or deletes its frames in two
// stages. Both frame commands check their input against a copy of the animation, have the frame to
// be shown loaded, and only then build a changed copy of the layer and put it in the document.
// Because the document may change during the load, the copy taken at the start is compared with
// the layer before the second stage runs. Frames are named by index, which need not be their place
// in the order, so positions are found by search.
static std::optional<size_t> positionOf(const std::vector<GIFFrameReference>& order, int index) {
  const auto found = std::find_if(order.begin(), order.end(),
                                  [index](const GIFFrameReference& r) { return r.index == index; });
  if (found == order.end())
    return std::nullopt;
  return size_t(found - order.begin());
}

void GIFTimelineController::changeGIFDelays(const GIFFrameTiming& timing, const QUuid& layerID) {
  if (!core_.canEditDocument())
    return;
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  if (!layer || !timing.isValid())
    return;
  const std::vector<GIFFrameReference> order = layer->gifAnimation->visibleFrames();
  // One delay for an index outside the visible frames refuses the whole change, not just that
  // entry.
  for (const auto& [index, delay] : timing.frameDelays) {
    if (!positionOf(order, index))
      return;
  }
  // Equal timing ends here, before playback is stopped or the document edited.
  if (timing == layer->gifAnimation->timing)
    return;
  // Only a playing timeline is stopped. A single frame load may go on, as showLoadedFrame()
  // compares source frame, source and geometry but not the timing.
  if (const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
      timeline && timeline->isPlaying)
    prepareGIFFrameForEditing(layerID);
  opens_.endOpacityEdit();
  core_.editDocument(localized("Change GIF Delays"), [&](CanvasDocument& document) {
    const qsizetype index = document.indexOfLayer(layerID);
    if (index >= 0 && document.layers[index].gifAnimation)
      document.layers.edit(index).gifAnimation->timing = timing;
  });
}

/// Whether a frame command may go on after waiting for frame `shown` to load:
/// nothing changed the layer meanwhile and the frame is the one shown.
bool GIFTimelineController::frameCommandMayFinish(const QUuid& layerID, const GIFAnimation& read,
                                                  int shown) const {
  if (!canEditGIFFrames())
    return false;
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  return layer && *layer->gifAnimation == read && selectedFrameIndex(layerID) == shown &&
         displayedImage(*layer);
}

/// Prepares the layer for editing and shows frame `shown`; once it is shown,
/// runs `finish` when the command may still finish. The future ends then.
QFuture<void> GIFTimelineController::finishAfterFrameLoad(const QUuid& layerID,
                                                          const GIFAnimation& read, int shown,
                                                          std::function<void()> finish) {
  // Preparation comes first: it stops playback and discards older loads, which could otherwise
  // select another frame while this command waits.
  prepareGIFFrameForEditing(layerID);
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // When `shown` is already selected, loadGIFFrame() returns a finished future, since preparation
  // has cleared the loading flag. A load that fails also ends here; frameCommandMayFinish() then
  // finds another frame selected and `finish` is skipped.
  whenFinished(this, loadGIFFrame(shown),
               [=, this, finish = std::move(finish)](const QFuture<void>&) {
                 if (!done->isCanceled() && frameCommandMayFinish(layerID, read, shown))
                   finish();
                 done->finish();
               });
  return done->future();
}

/// Replaces the layer `layerID` by `layer` as one undo step named `name`,
/// then redraws the canvas.
void GIFTimelineController::replaceAnimatedLayer(const ImageLayer& layer, const QString& name,
                                                 std::optional<int> selectFrame) {
  opens_.endOpacityEdit();
  {
    // The group spans both the replacement and the frame selection, and is closed by the end of
    // the block before the canvas is redrawn.
    const EditGroup group(core_, name);
    core_.modifyDocument([&](CanvasDocument& document) {
      const qsizetype index = document.indexOfLayer(layer.id);
      if (index >= 0)
        document.layers.edit(index) = layer;
    });
    if (selectFrame)
      selectTimelineFrame(*selectFrame, layer);
  }
  feedback_.redrawCanvas();
  feedback_.refreshCanvasPreview();
}

QFuture<void> GIFTimelineController::duplicateGIFFrame(int frameIndex, const QUuid& layerID) {
  if (!canEditGIFFrames())
    return QtFuture::makeReadyFuture();
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  if (!layer)
    return QtFuture::makeReadyFuture();
  // A copy, because the second stage runs after a wait and needs the animation as it was when the
  // command began.
  const GIFAnimation read = *layer->gifAnimation;
  if (read.effectiveDelays().size() >= gifMaximumOrderLength)
    return QtFuture::makeReadyFuture();
  const std::vector<GIFFrameReference> order = read.visibleFrames();
  const std::optional<size_t> position = positionOf(order, frameIndex);
  if (!position)
    return QtFuture::makeReadyFuture();
  // Takes the first index from the file's frame count upwards that no visible frame uses, so a
  // copy never shares an index with a file frame. With 3 file frames (0 to 2) and an earlier copy
  // at 3, the new index is 4.
  int newIndex = read.fileFrameCount();
  while (positionOf(order, newIndex))
    ++newIndex;
  if (newIndex > gifMaximumFrameIndex)
    return QtFuture::makeReadyFuture();

  return finishAfterFrameLoad(layerID, read, frameIndex, [=, this] {
    finishDuplicate(layerID, read, order, *position, newIndex);
  });
}

// Builds the duplicate on copies and leaves the document alone until both size checks pass. Runs
// right after frameCommandMayFinish(), which found the layer and its displayed image; the
// unchecked lookups below rely on that.
void GIFTimelineController::finishDuplicate(const QUuid& layerID, const GIFAnimation& read,
                                            std::vector<GIFFrameReference> order, size_t position,
                                            int newIndex) {
  const int frameIndex = order[position].index;
  GIFAnimation animation = read;
  // The copy goes directly behind its original and keeps the same source frame. Duplicating frame
  // 1 of the order 0, 1, 2 with new index 3 gives 0, 1, 3, 2.
  order.insert(order.begin() + qsizetype(position) + 1, {newIndex, order[position].sourceIndex});
  animation.frameOrder = std::move(order);
  // Pixels and delays are stored by frame index, so the copy needs entries of its own. A frame
  // without an entry gives its copy none either.
  if (const auto pixels = read.framePixels.find(frameIndex); pixels != read.framePixels.end())
    animation.framePixels[newIndex] = pixels->second;
  if (const auto delay = read.timing.frameDelays.find(frameIndex);
      delay != read.timing.frameDelays.end())
    animation.timing.frameDelays[newIndex] = delay->second;
  animation.selectedFrameIndex = newIndex;

  const ImageLayer& current = *core_.document()->layer(layerID);
  ImageLayer layer = current;
  layer.gifAnimation = std::move(animation);
  // The frame on display is the original, whose picture is also that of the copy about to be
  // selected.
  layer.asset = displayedImage(current);

  // A trial list holding the enlarged layer, so that the limits are judged on the result as a
  // whole.
  LayerList layers = core_.document()->layers;
  layers.edit(core_.document()->indexOfLayer(layerID)) = layer;
  if (!animationMemoryFits(layers)) {
    feedback_.reportError(ProjectError::tooLarge().message());
    return;
  }
  const QString undoName = localized("Duplicate GIF Frame");
  // Each frame adds to the layer's record.
  if (refusedByProjectLimits(feedback_, layers, undoName))
    return;
  replaceAnimatedLayer(layer, undoName, newIndex);
}

QFuture<void> GIFTimelineController::deleteGIFFrames(const std::set<int>& frameIndices,
                                                     const QUuid& layerID) {
  if (!canEditGIFFrames())
    return QtFuture::makeReadyFuture();
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  if (!layer)
    return QtFuture::makeReadyFuture();
  const GIFAnimation read = *layer->gifAnimation;
  const std::vector<GIFFrameReference> order = read.visibleFrames();
  // At least one frame has to remain; an empty selection is refused too.
  if (frameIndices.empty() || frameIndices.size() >= read.effectiveDelays().size())
    return QtFuture::makeReadyFuture();
  for (int index : frameIndices) {
    if (!positionOf(order, index))
      return QtFuture::makeReadyFuture();
  }
  const std::optional<int> selected = selectedFrameIndex(layerID);
  if (!selected)
    return QtFuture::makeReadyFuture();

  const std::optional<size_t> selectedPosition = positionOf(order, *selected);
  if (!selectedPosition)
    return QtFuture::makeReadyFuture();
  const auto kept = [&](const GIFFrameReference& r) { return !frameIndices.count(r.index); };
  // The selection stays unless it is being deleted. Then the next kept frame is taken, or the last
  // kept one when none follows. In the order 0, 1, 2, 3, deleting 1 and 2 with 1 selected shows 3;
  // deleting 2 and 3 with 3 selected shows 1.
  int shown = *selected;
  if (frameIndices.count(*selected)) {
    const auto after =
        std::find_if(order.begin() + qsizetype(*selectedPosition) + 1, order.end(), kept);
    shown = after != order.end() ? after->index
                                 : std::find_if(order.rbegin(), order.rend(), kept)->index;
  }

  return finishAfterFrameLoad(layerID, read, shown,
                              [=, this] { finishDelete(layerID, read, frameIndices, shown); });
}

void GIFTimelineController::finishDelete(const QUuid& layerID, const GIFAnimation& read,
                                         const std::set<int>& frameIndices, int shown) {
  GIFAnimation animation = read;
  for (int index : frameIndices) {
    // Only frames of the file are recorded as deleted. With 3 file frames, deleting 1 and 3
    // records 1 alone; the copy 3 vanishes with its entry in the frame order.
    if (index >= 0 && index < read.fileFrameCount())
      animation.deletedFrameIndices.insert(index);
    animation.framePixels.erase(index);
    animation.timing.frameDelays.erase(index);
  }
  if (animation.frameOrder) {
    std::erase_if(*animation.frameOrder,
                  [&](const GIFFrameReference& r) { return frameIndices.count(r.index) > 0; });
  }
  animation.selectedFrameIndex = shown;
  const ImageLayer& current = *core_.document()->layer(layerID);
  ImageLayer layer = current;
  layer.gifAnimation = std::move(animation);
  layer.asset = displayedImage(current);
  // No frame is passed for selection, as frameCommandMayFinish() has already confirmed that
  // `shown` is the selected one.
  replaceAnimatedLayer(layer,
                       frameIndices.size() == 1 ? localized("Delete GIF Frame")
                                                : localized("Delete GIF Frames"),
                       std::nullopt);
}

} // namespace velmora
