// Choosing, decoding and showing the frames of animated layers.
#include "session/gif/GIFTimelineController.h"

#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include "io/gif/GIFDecoder.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "platform/CancellationError.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"

#include <QFuture>
#include <QPromise>

namespace velmora {

// Renders frames of the active animated layer in the background and shows them through the layer's
// timeline state, for a single choice as well as for playback. Each load carries a request id, and
// only the holder of the current id may show its frame, report an error or clear the loading flag.
// Playback follows the timeline's playing flag: updatePlayback() compares what should play with
// what does, and the running playback asks for one frame after another. While one frame is shown
// the next is rendered ahead, with the ordinary load as the fallback.
QFuture<void> GIFTimelineController::loadGIFFrame(int frameIndex) {
  const std::optional<QUuid> layerID = activeAnimatedLayerID();
  const ImageLayer* layer = layers_.activeLayer();
  if (!layerID || !layer || !layer->gifAnimation)
    return QtFuture::makeReadyFuture();
  const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  const GIFAnimation animation = *layer->gifAnimation;
  const std::optional<int> sourceFrame = animation.sourceFrameIndex(frameIndex);
  if (!timeline || !sourceFrame || !core_.document())
    return QtFuture::makeReadyFuture();
  // A load in progress admits a newer one, even where the document may not be edited.
  const bool mayStart = (core_.canEditDocument()) || busy_.isLoadingGIFFrame();
  // The timeline keeps its old selection until a load succeeds. If frame 2 is shown while 5 is
  // loading, choosing 2 again must therefore count as new, so that it replaces the load of 5.
  const bool isNewChoice = frameIndex != timeline->selectedFrameIndex || busy_.isLoadingGIFFrame();
  if (!mayStart || !isNewChoice)
    return QtFuture::makeReadyFuture();

  const QUuid request = QUuid::createUuid();
  gifFrameSelectionRequestID = request;
  busy_.setLoadingGIFFrame(true);

  auto done = std::make_shared<QPromise<void>>();
  done->start();
  const QString name = layer->name;
  // All loads of this controller share one lane, through which a newer load supersedes an older
  // one.
  if (!gifFrameLoads_)
    gifFrameLoads_ = std::make_shared<ImageImporterLane>();
  ImageImporter::shared().runLatest(
      gifFrameLoads_,
      [animation, frameIndex, name] { return renderGIFFrame(animation, frameIndex, name); }, this,
      [this, done, request, layerID = *layerID, animation, frameIndex,
       sourceFrame = *sourceFrame](QFuture<ImportedImage> rendered) {
        // Asking for the result rethrows what the render threw, so failures and skipped renders
        // arrive in the handlers below.
        try {
          ImportedImage frame = rendered.result();
          // A render that had already started can still deliver after it was superseded; the id
          // check keeps its frame from being shown.
          if (!done->isCanceled() && gifFrameSelectionRequestID == request)
            showLoadedFrame(layerID, animation, frameIndex, sourceFrame, std::move(frame));
        } catch (const CancellationError&) {
          // Skipped unstarted: a newer load, an edit or a reset superseded it.
        } catch (const UserError& error) {
          reportUnreadableFrame(request, frameIndex, error.message());
        } catch (...) {
          reportUnreadableFrame(request, frameIndex, ImageImportError::unreadable().message());
        }
        // Reached after success, failure and cancellation alike. The future then finishes without
        // telling which it was, so callers have to check what is shown.
        finishGIFFrameLoad(request);
        done->finish();
      });
  return done->future();
}

void GIFTimelineController::reportUnreadableFrame(const QUuid& requestID, int frameIndex,
                                                  const QString& message) {
  // Errors of a superseded request are dropped. The number shown counts from 1, so index 0 is
  // reported as frame 1.
  if (gifFrameSelectionRequestID == requestID)
    feedback_.reportImportError(localized("Couldn’t read GIF frame ") +
                                QString::number(frameIndex + 1) + QStringLiteral(": ") + message);
}

// Puts a rendered frame into the layer's timeline state; the document is not edited. `captured` is
// the animation the frame was rendered from, while layer and timeline are read anew because both
// may have changed during the render.
void GIFTimelineController::showLoadedFrame(const QUuid& layerID, const GIFAnimation& captured,
                                            int frameIndex, int sourceFrame, ImportedImage frame) {
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || !layer->gifAnimation)
    return;
  const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  if (!timeline)
    return;
  // The index must still lead to the same source frame, in the same source with the same geometry.
  // Other edits, such as new delays, do not reject the frame.
  const bool fits =
      layer->gifAnimation->sourceFrameIndex(frameIndex) == captured.sourceFrameIndex(frameIndex) &&
      timeline->source.lock() == captured.source && timeline->geometry == captured.geometry;
  if (!fits)
    return;
  GIFLayerTimelineState shown = *timeline;
  shown.selectedFrameIndex = frameIndex;
  shown.sourceFrameIndex = sourceFrame;
  shown.displayedAsset = std::move(frame);
  // Read before `shown` is moved away.
  const bool playing = shown.isPlaying;
  storeGIFTimeline(layerID, std::move(shown));
  // A frame chosen by hand is drawn at once. While playing, the canvas and
  // the strip draw the new frame on the next turn of the event loop, as the
  // change above asks them to: a drawing forced at every frame would paint
  // the whole window each time and hold up the frames that follow.
  if (!playing)
    feedback_.refreshCanvasPreview();
}

void GIFTimelineController::finishGIFFrameLoad(const QUuid& requestID) {
  // When load B has replaced load A, the end of A must leave the flag set, since B is still
  // running.
  if (gifFrameSelectionRequestID != requestID)
    return;
  busy_.setLoadingGIFFrame(false);
  gifFrameSelectionRequestID.reset();
}

// Call before editing a layer's frames: it stops playback, drops the frame rendered ahead and
// abandons the current load. If the layer is not the active animated one, the load is left alone.
void GIFTimelineController::prepareGIFFrameForEditing(const QUuid& layerID) {
  stopGIFPlayback(layerID);
  frameAhead_.reset();
  if (!activeAnimatedLayerWithID(layerID))
    return;
  if (gifFrameLoads_)
    gifFrameLoads_->supersede();
  // Clearing the id also shuts out a render that is already running, whose result then no longer
  // matches.
  gifFrameSelectionRequestID.reset();
  busy_.setLoadingGIFFrame(false);
}

void GIFTimelineController::toggleGIFPlayback(const QUuid& layerID) {
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  if (!layer)
    return;
  std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  if (!timeline)
    return;
  // Starting takes at least two frames, but stopping is possible with any number: a playing
  // timeline always yields false here.
  const bool plays = activeGIFFrames().size() >= 2 && !timeline->isPlaying;
  if (plays == timeline->isPlaying)
    return;
  timeline->isPlaying = plays;
  storeGIFTimeline(layerID, std::move(*timeline));
}

void GIFTimelineController::stopGIFPlayback(const QUuid& layerID) {
  const auto stored = gifTimelinesByLayerID_.constFind(layerID);
  if (stored == gifTimelinesByLayerID_.constEnd() || !stored->isPlaying)
    return;
  GIFLayerTimelineState stopped = *stored;
  stopped.isPlaying = false;
  storeGIFTimeline(layerID, std::move(stopped));
}

void GIFTimelineController::resetGIFTimelines() {
  frameAhead_.reset();
  setGifTimelinesByLayerID({});
  if (gifFrameLoads_)
    gifFrameLoads_->supersede();
  busy_.setLoadingGIFFrame(false);
  gifFrameSelectionRequestID.reset();
}

// Describes the playback that should be running, or nothing. Layer, frames and timing are all part
// of the key, so a change to any of them makes updatePlayback() start afresh.
std::optional<GIFTimelineController::PlaybackKey> GIFTimelineController::wantedPlayback() const {
  const std::optional<QUuid> layerID = activeAnimatedLayerID();
  const ImageLayer* layer = layerID ? layers_.activeLayer() : nullptr;
  if (!layer)
    return std::nullopt;
  const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  if (!timeline || !timeline->isPlaying)
    return std::nullopt;
  std::vector<GIFTimelineFrame> frames = activeGIFFrames();
  if (frames.size() < 2)
    return std::nullopt;
  return PlaybackKey{*layerID, std::move(frames), layer->gifAnimation->timing};
}

void GIFTimelineController::updatePlayback() {
  std::optional<PlaybackKey> wanted = wantedPlayback();
  // An unchanged key leaves the running playback undisturbed, so repeated calls are harmless to
  // its position.
  if (wanted == playing_)
    return;
  // Replacing the handle cancels the playback it held.
  playback_ = GIFPlayback();
  frameAhead_.reset();
  playing_ = std::move(wanted);
  if (!playing_)
    return;
  const std::vector<GIFTimelineFrame> frames = playing_->frames;
  // Playback starts from the selected frame, or from index 0 when none is known.
  const int start =
      timelinePlaybackStart(frames, selectedFrameIndex(playing_->layerID).value_or(0));
  const QUuid layerID = playing_->layerID;
  playback_ = playGIFFrames(
      timelinePlaybackDurations(frames), start, true, core_.clock(),
      [this, layerID, frames](int position, std::function<void()> done) {
        // The frame is loaded only while its layer is still the active
        // animated one.
        if (activeAnimatedLayerID() != layerID || position < 0 ||
            position >= static_cast<int>(frames.size())) {
          // Every path through this callback calls `done`, including the one that shows nothing.
          done();
          return;
        }
        const int frameIndex = frames[static_cast<size_t>(position)].index;
        // The next position wraps round: with 3 frames, position 2 is followed by (2 + 1) % 3 = 0.
        const int nextIndex = frames[(static_cast<size_t>(position) + 1) % frames.size()].index;
        if (showFrameAhead(layerID, frameIndex)) {
          renderFrameAhead(layerID, nextIndex);
          done();
          return;
        }
        // Not ready in time, or not usable: the frame takes the ordinary load, and the one after
        // it is rendered ahead only once that load has ended.
        whenFinished(this, loadGIFFrame(frameIndex),
                     [this, layerID, nextIndex, done = std::move(done)](const QFuture<void>&) {
                       renderFrameAhead(layerID, nextIndex);
                       done();
                     });
      });
}

bool GIFTimelineController::isNextPlaybackFrameReady() const {
  return frameAhead_ && frameAhead_->rendered.isFinished();
}

// Shows the frame rendered ahead if it is finished and is the one asked for. False sends the
// caller to loadGIFFrame().
bool GIFTimelineController::showFrameAhead(const QUuid& layerID, int frameIndex) {
  if (!frameAhead_ || frameAhead_->layerID != layerID || frameAhead_->frameIndex != frameIndex ||
      !frameAhead_->rendered.isFinished())
    return false;
  // Taken out before the remaining checks, so the frame is used up even when one of them fails.
  const FrameAhead ahead = std::move(*frameAhead_);
  frameAhead_.reset();
  // As loadGIFFrame: only while the document may change, and never over a
  // load in progress, which the load path supersedes.
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  const std::optional<int> sourceFrame = ahead.animation.sourceFrameIndex(frameIndex);
  if (!layer || !sourceFrame || !core_.canEditDocument() || busy_.isLoadingGIFFrame())
    return false;
  ImportedImage frame;
  try {
    frame = ahead.rendered.result();
  } catch (...) {
    // The load path renders it again and reports what went wrong.
    return false;
  }
  showLoadedFrame(layerID, ahead.animation, frameIndex, *sourceFrame, std::move(frame));
  return true;
}

// Keeps at most one frame ahead, replacing the earlier one. Nothing is rendered once playback has
// stopped.
void GIFTimelineController::renderFrameAhead(const QUuid& layerID, int frameIndex) {
  frameAhead_.reset();
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  if (!layer || !playback_.isRunning())
    return;
  const GIFAnimation animation = *layer->gifAnimation;
  const QString name = layer->name;
  // The animation is stored with the render, so that showLoadedFrame() can compare it with the
  // layer's state when the frame's turn comes.
  frameAhead_ = FrameAhead{layerID, frameIndex, animation,
                           ImageImporter::shared().run([animation, frameIndex, name] {
                             return renderGIFFrame(animation, frameIndex, name);
                           })};
}

} // namespace velmora
