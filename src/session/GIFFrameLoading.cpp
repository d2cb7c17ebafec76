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

/// The timeline state of the layer with this id stored with `change` applied.
template <typename Change>
static QHash<QUuid, GIFLayerTimelineState>
withTimeline(QHash<QUuid, GIFLayerTimelineState> timelines, const QUuid& layerID,
             GIFLayerTimelineState state, Change&& change) {
  change(state);
  timelines.insert(layerID, std::move(state));
  return timelines;
}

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
  const bool mayStart = (!transformEdit_ && canBeginEdit()) || isLoadingGIFFrame_;
  const bool isNewChoice = frameIndex != timeline->selectedFrameIndex || isLoadingGIFFrame_;
  if (!mayStart || !isNewChoice)
    return QtFuture::makeReadyFuture();

  const QUuid request = QUuid::createUuid();
  gifFrameSelectionRequestID = request;
  setLoadingGIFFrame(true);

  auto done = std::make_shared<QPromise<void>>();
  done->start();
  const QString name = layer->name;
  ImageImporter::shared().run(
      [animation, frameIndex, name] { return renderGIFFrame(animation, frameIndex, name); }, this,
      [this, done, request, layerID = *layerID, animation, frameIndex,
       sourceFrame = *sourceFrame](QFuture<ImportedImage> rendered) {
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
  const bool fits =
      layer->gifAnimation->sourceFrameIndex(frameIndex) == captured.sourceFrameIndex(frameIndex) &&
      timeline->source.lock() == captured.source && timeline->geometry == captured.geometry;
  if (!fits)
    return;
  setGifTimelinesByLayerID(
      withTimeline(gifTimelinesByLayerID_, layerID, *timeline, [&](GIFLayerTimelineState& state) {
        state.selectedFrameIndex = frameIndex;
        state.sourceFrameIndex = sourceFrame;
        state.displayedAsset = std::move(frame);
      }));
  if (refreshCanvasPreview)
    refreshCanvasPreview();
}

void EditorSession::finishGIFFrameLoad(const QUuid& requestID) {
  if (gifFrameSelectionRequestID != requestID)
    return;
  setLoadingGIFFrame(false);
  gifFrameSelectionRequestID.reset();
}

void EditorSession::prepareGIFFrameForEditing(const QUuid& layerID) {
  stopGIFPlayback(layerID);
  const ImageLayer* layer = activeLayer();
  if (!layer || layer->id != layerID || !layer->gifAnimation)
    return;
  gifFrameSelectionRequestID.reset();
  setLoadingGIFFrame(false);
}

void EditorSession::toggleGIFPlayback(const QUuid& layerID) {
  const ImageLayer* layer = activeLayer();
  if (!layer || layer->id != layerID)
    return;
  const std::optional<GIFLayerTimelineState> timeline = gifTimeline(*layer);
  if (!timeline)
    return;
  const bool plays = activeGIFFrames().size() >= 2 && !timeline->isPlaying;
  if (plays == timeline->isPlaying)
    return;
  setGifTimelinesByLayerID(
      withTimeline(gifTimelinesByLayerID_, layerID, *timeline,
                   [&](GIFLayerTimelineState& state) { state.isPlaying = plays; }));
}

void EditorSession::stopGIFPlayback(const QUuid& layerID) {
  const auto stored = gifTimelinesByLayerID_.constFind(layerID);
  if (stored == gifTimelinesByLayerID_.constEnd() || !stored->isPlaying)
    return;
  setGifTimelinesByLayerID(
      withTimeline(gifTimelinesByLayerID_, layerID, *stored,
                   [](GIFLayerTimelineState& state) { state.isPlaying = false; }));
}

void EditorSession::resetGIFTimelines() {
  setGifTimelinesByLayerID({});
  setLoadingGIFFrame(false);
  gifFrameSelectionRequestID.reset();
}

} // namespace velmora
