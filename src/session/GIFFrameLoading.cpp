// Choosing, decoding and showing the frames of animated layers.
#include "session/EditorSession.h"

#include "io/GIFDecoder.h"
#include "io/ImageImportError.h"
#include "io/ImageImporter.h"
#include "platform/Localization.h"
#include "platform/UserError.h"

#include <QFuture>
#include <QPromise>

namespace velmora {

// Starts decoding a frame and returns a future that finishes once the callback has run, or at once
// when there is nothing to do. Decoding errors go to the import error, not into the future.
QFuture<void> EditorSession::loadGIFFrame(int frameIndex) {
  const std::optional<QUuid> layerID = activeAnimatedLayerID();
  const ImageLayer* layer = activeLayer();
  if (!layerID || !layer || !layer->gifAnimation)
    return QtFuture::makeReadyFuture();
  const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  const GIFAnimation animation = *layer->gifAnimation;
  const std::optional<int> sourceFrame = animation.sourceFrameIndex(frameIndex);
  if (!timeline || !sourceFrame || !document_)
    return QtFuture::makeReadyFuture();
  // A load already under way does not block a new choice; the newer request simply replaces it.
  const bool mayStart = (!transformEdit_ && canBeginEdit()) || isLoadingGIFFrame_;
  // During a load even the frame shown now counts as new: choosing it again must override the
  // frame still being decoded.
  const bool isNewChoice = frameIndex != timeline->selectedFrameIndex || isLoadingGIFFrame_;
  if (!mayStart || !isNewChoice)
    return QtFuture::makeReadyFuture();

  // Identifies this load. A callback whose id no longer equals gifFrameSelectionRequestID is out
  // of date and shows neither its frame nor its error.
  const QUuid request = QUuid::createUuid();
  gifFrameSelectionRequestID = request;
  setLoadingGIFFrame(true);

  // Shared, because the callback finishes the promise after this method has returned.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  const QString name = layer->name;
  ImageImporter::shared().run(
      [animation, frameIndex, name] { return renderGIFFrame(animation, frameIndex, name); }, this,
      [this, done, request, layerID = *layerID, animation, frameIndex,
       sourceFrame = *sourceFrame](QFuture<ImportedImage> rendered) {
        // result() throws what the decoding threw, so failures are handled here.
        try {
          ImportedImage frame = rendered.result();
          if (!done->isCanceled() && gifFrameSelectionRequestID == request)
            showLoadedFrame(layerID, animation, frameIndex, sourceFrame, std::move(frame));
        } catch (const UserError& error) {
          reportUnreadableFrame(request, frameIndex, error.message());
        } catch (...) {
          reportUnreadableFrame(request, frameIndex, ImageImportError::unreadable().message());
        }
        finishGIFFrameLoad(request);
        done->finish();
      });
  return done->future();
}

void EditorSession::reportUnreadableFrame(const QUuid& requestID, int frameIndex,
                                          const QString& message) {
  // Frames are counted from 0 in the code but from 1 in the message: index 0 is reported as frame
  // 1.
  if (gifFrameSelectionRequestID == requestID)
    setImportError(localized("Couldn’t read GIF frame ") + QString::number(frameIndex + 1) +
                   QStringLiteral(": ") + message);
}

void EditorSession::showLoadedFrame(const QUuid& layerID, const GIFAnimation& captured,
                                    int frameIndex, int sourceFrame, ImportedImage frame) {
  const ImageLayer* layer = document_ ? document_->layer(layerID) : nullptr;
  if (!layer || !layer->gifAnimation)
    return;
  const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  if (!timeline)
    return;
  // The document may have changed during decoding. The frame is shown only if its index still
  // leads to the same source frame and both source and geometry are those it was decoded from.
  const bool fits =
      layer->gifAnimation->sourceFrameIndex(frameIndex) == captured.sourceFrameIndex(frameIndex) &&
      timeline->source.lock() == captured.source && timeline->geometry == captured.geometry;
  if (!fits)
    return;
  GIFLayerTimelineState shown = *timeline;
  shown.selectedFrameIndex = frameIndex;
  shown.sourceFrameIndex = sourceFrame;
  shown.displayedAsset = std::move(frame);
  storeGIFTimeline(layerID, std::move(shown));
  if (refreshCanvasPreview)
    refreshCanvasPreview();
}

// If B was requested while A was decoding, A's end must not clear the loading flag, which now
// belongs to B.
void EditorSession::finishGIFFrameLoad(const QUuid& requestID) {
  if (gifFrameSelectionRequestID != requestID)
    return;
  setLoadingGIFFrame(false);
  gifFrameSelectionRequestID.reset();
}

void EditorSession::prepareGIFFrameForEditing(const QUuid& layerID) {
  stopGIFPlayback(layerID);
  if (!activeAnimatedLayerWithID(layerID))
    return;
  // Without a request id, a decode still running finds no match when it ends and cannot replace
  // the frame being edited.
  gifFrameSelectionRequestID.reset();
  setLoadingGIFFrame(false);
}

void EditorSession::toggleGIFPlayback(const QUuid& layerID) {
  const ImageLayer* layer = activeAnimatedLayerWithID(layerID);
  if (!layer)
    return;
  std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  if (!timeline)
    return;
  // Playing needs at least two frames. A stopped single frame yields false again and returns
  // below, while a playing layer can be stopped whatever its frame count.
  const bool plays = activeGIFFrames().size() >= 2 && !timeline->isPlaying;
  if (plays == timeline->isPlaying)
    return;
  timeline->isPlaying = plays;
  storeGIFTimeline(layerID, std::move(*timeline));
}

// Reads the stored states directly, so a layer without one does not get an entry just to be
// stopped.
void EditorSession::stopGIFPlayback(const QUuid& layerID) {
  const auto stored = gifTimelinesByLayerID_.constFind(layerID);
  if (stored == gifTimelinesByLayerID_.constEnd() || !stored->isPlaying)
    return;
  GIFLayerTimelineState stopped = *stored;
  stopped.isPlaying = false;
  storeGIFTimeline(layerID, std::move(stopped));
}

void EditorSession::resetGIFTimelines() {
  setGifTimelinesByLayerID({});
  setLoadingGIFFrame(false);
  gifFrameSelectionRequestID.reset();
}

} // namespace velmora
