/*
 * Arranges the canvas with its rulers, the new-canvas sheet and the strip of GIF frames in one
 * grid, and takes drops of layer rows and files. Two functions keep it in step with the session:
 * reload decides whether rulers and sheet show, and followTimeline creates, refills or removes the
 * strip. Both run from session signals and once during construction, and both derive everything
 * from the session's present state, so they can be called repeatedly. Drops go to the installed
 * handlers together with the document point under the pointer.
 */
#include "ui/CanvasArea.h"

#include "canvas/CanvasRulerCorner.h"
#include "canvas/CanvasRulerView.h"
#include "canvas/CanvasView.h"
#include "io/import/DroppedItem.h"
#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "ui/LocalFileURLs.h"
#include "ui/NewCanvasSheet.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/overlays/CanvasOverlays.h"
#include "ui/panels/GIFTimeline.h"
#include "ui/tabs/ProjectTabDropDelegate.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "workspace/ProjectWorkspace.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMimeData>
#include <QPointer>

#include <set>
#include <utility>

namespace velmora {

CanvasArea::CanvasArea(EditorSession& session, std::function<void()> open, QWidget* parent)
    : QWidget(parent), session_(session), canvas_(new CanvasView(session, this)),
      sheet_(new NewCanvasSheet(session, std::move(open), this)),
      rulerCorner_(new CanvasRulerCorner(this)),
      horizontalRuler_(new CanvasRulerView(session, CanvasGuide::Axis::horizontal, this)),
      verticalRuler_(new CanvasRulerView(session, CanvasGuide::Axis::vertical, this)),
      timelineDivider_(new QFrame(this)) {
  // Row 0 holds the rulers, row 1 the canvas, row 2 the divider and row 3 the strip, which
  // followTimeline adds when it is needed. Only row 1 and column 1 stretch, so the canvas takes
  // the spare room.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rulerCorner_, 0, 0);
  layout->addWidget(horizontalRuler_, 0, 1);
  layout->addWidget(verticalRuler_, 1, 0);
  layout->addWidget(canvas_, 1, 1);
  // The sheet shares the canvas's cell and lies centred over it, which is why reload raises it.
  layout->addWidget(sheet_, 1, 1, Qt::AlignCenter);
  auto* divider = static_cast<QFrame*>(timelineDivider_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->hide();
  layout->addWidget(timelineDivider_, 2, 0, 1, 2);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(1, 1);
  for (auto signal : {&EditorSession::documentChanged, &EditorSession::guardsChanged})
    connect(&session_, signal, this, &CanvasArea::followTimeline);
  connect(&session_.layerSelection(), &LayerSelectionController::activeLayerIDChanged, this,
          &CanvasArea::followTimeline);
  connect(&session_.gifTimelines(), &GIFTimelineController::gifTimelinesByLayerIDChanged, this,
          &CanvasArea::followTimeline);
  connect(&session_.busyState(), &BusyStateController::isLoadingGIFFrameChanged, this,
          &CanvasArea::followTimeline);
  // An open transform edit blocks changes of the frame timing, so the strip has to be refilled
  // when one begins or ends.
  connect(&session_.transform(), &TransformController::transformEditChanged, this,
          &CanvasArea::followTimeline);
  connect(&session_, &EditorSession::documentChanged, this, &CanvasArea::reload);
  connect(&session_.viewport(), &ViewportController::showsRulersChanged, this, &CanvasArea::reload);
  connect(&session_.viewport(), &ViewportController::canvasOnlyChanged, this, &CanvasArea::reload);
  setAcceptDrops(true);
  reload();
  overlays_ = new CanvasOverlays(session_, *this, *canvas_);
  followTimeline();
  // A sample taken for the colour picker gives its panel the keyboard back.
  canvas_->colorSampleEnded = [] {
    FloatingPanelController::focusPanel(ColorPickerPanelController::panelIdentifier);
  };
}

std::optional<QPointF> CanvasArea::documentPointAt(QPointF point) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  // The viewport counts from the canvas's own corner, not from this widget's. With the canvas
  // placed at (20, 20), a pointer at (120, 70) becomes (100, 50).
  const QPointF inCanvas = canvas_->mapFrom(this, point);
  return session_.viewport().viewport().documentPoint(inCanvas, document->width, document->height);
}

/// Whether the dragged data holds layer rows.
static bool hasLayerRows(const QMimeData* data) {
  return data && data->hasFormat(QString::fromLatin1(ProjectWorkspace::layerRowType));
}

// Qt sends move events only after the enter event has been accepted, so the same test has to
// answer both.
void CanvasArea::dragEnterEvent(QDragEnterEvent* event) {
  // Entering is the first move over the area.
  dragMoveEvent(event);
}

void CanvasArea::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  // A kind of data counts only while its handler is installed; otherwise the proposed action is
  // not accepted here.
  if ((onLayerRowsDropped && hasLayerRows(data)) ||
      (onFilesDropped && !localFileURLs(data).isEmpty()))
    event->acceptProposedAction();
}

void CanvasArea::dropEvent(QDropEvent* event) {
  // Layer rows come first, so data holding both rows and file URLs reaches only the layer handler,
  // provided it is installed.
  if (onLayerRowsDropped && hasLayerRows(event->mimeData())) {
    event->acceptProposedAction();
    onLayerRowsDropped(ProjectTabDropDelegate::droppedItems(*event->mimeData()),
                       documentPointAt(event->position()));
    return;
  }
  const QList<QUrl> files = localFileURLs(event->mimeData());
  if (!onFilesDropped || files.isEmpty())
    return;
  event->acceptProposedAction();
  onFilesDropped(files, documentPointAt(event->position()));
}

void CanvasArea::reload() {
  const bool rulers =
      session_.viewport().showsRulers() && session_.document() && !session_.viewport().canvasOnly();
  for (QWidget* ruler :
       {static_cast<QWidget*>(rulerCorner_), static_cast<QWidget*>(horizontalRuler_),
        static_cast<QWidget*>(verticalRuler_)})
    ruler->setVisible(rulers);
  sheet_->setVisible(!session_.document());
  if (sheet_->isVisible())
    sheet_->raise();
}

// Without an active animated layer the frame list stays empty, and an empty list is what removes
// the strip below.
void CanvasArea::followTimeline() {
  GIFTimelineController& timelines = session_.gifTimelines();
  const std::optional<QUuid> layerID = timelines.activeAnimatedLayerID();
  const ImageLayer* layer = layerID ? session_.documentLayer(*layerID) : nullptr;
  std::vector<GIFTimelineFrame> frames;
  if (layer && layer->gifAnimation) {
    frames = timelines.activeGIFStripFrames();
    // The strip lists each frame's own delay; the timing decides what plays.
    const std::vector<GIFTimelineFrame> own = layer->gifAnimation->timelineFrames();
    // Bounded by the shorter list: with five strip frames and three of the layer's own, the first
    // three delays are replaced and the last two stay.
    for (std::size_t i = 0; i < frames.size() && i < own.size(); ++i)
      frames[i].duration = own[i].duration;
  }
  // The empty test must come first: frames are only filled when there is a layer, so layerID is
  // known to hold a value once the second test reads it.
  if (timeline_ && (frames.empty() || timelineLayerID_ != *layerID)) {
    // The strip of another layer goes, and its playback stops with it. The
    // stop is told last: what it changes brings this back, to a strip that
    // is already gone.
    GIFTimeline* old = std::exchange(timeline_, nullptr);
    // Taking the handler out keeps it callable from this local, and the empty one left behind
    // means the retired strip cannot stop playback a second time.
    const std::function<void()> stop = std::exchange(old->onStopPlayback, [] {});
    old->hide();
    // Deletion waits for the event loop because this can be reached from one of the strip's own
    // callbacks, which must return first.
    old->deleteLater();
    timelineDivider_->hide();
    stop();
    // If stop() re-entered this function and built a strip, that inner run has already filled it.
    // Otherwise the work continues only when another layer's frames are waiting.
    if (timeline_ || frames.empty())
      return;
  }
  if (frames.empty())
    return;
  if (!timeline_) {
    timelineLayerID_ = *layerID;
    timeline_ = new GIFTimeline(this);
    static_cast<QGridLayout*>(layout())->addWidget(timeline_, 3, 0, 1, 2);
    // The callbacks hold the session weakly and the layer's id by value, so they do nothing once
    // the session is gone and stay bound to the layer this strip was made for.
    QPointer<EditorSession> session(&session_);
    const QUuid id = *layerID;
    timeline_->onSelectFrame = [session, id](int frameIndex) {
      // loadGIFFrame receives no layer id, unlike the calls below, so the strip's layer must still
      // be the active animated one.
      if (session && session->gifTimelines().activeAnimatedLayerID() == id)
        session->gifTimelines().loadGIFFrame(frameIndex);
    };
    timeline_->onTogglePlayback = [session, id] {
      if (session)
        session->gifTimelines().toggleGIFPlayback(id);
    };
    timeline_->onStopPlayback = [session, id] {
      if (session)
        session->gifTimelines().stopGIFPlayback(id);
    };
    timeline_->onChangeTiming = [session, id](const GIFFrameTiming& timing) {
      if (session)
        session->gifTimelines().changeGIFDelays(timing, id);
    };
    timeline_->onDuplicateFrame = [session, id](int frameIndex) {
      if (session)
        session->gifTimelines().duplicateGIFFrame(frameIndex, id);
    };
    timeline_->onDeleteFrame = [session, id](int frameIndex) {
      if (session)
        session->gifTimelines().deleteGIFFrames({frameIndex}, id);
    };
  }
  // The state is rebuilt whole on each run, for a new strip and a kept one alike.
  GIFTimeline::State state;
  state.frames = std::move(frames);
  const std::optional<GIFLayerTimelineState> shown = timelines.gifTimeline(*layer);
  // The timeline controller's selection wins over the index stored in the layer's animation, which
  // serves only while the controller has no state for this layer. Without that state the strip
  // also counts as not playing.
  state.selectedFrameIndex =
      shown ? shown->selectedFrameIndex : layer->gifAnimation->selectedFrameIndex;
  state.isPlaying = shown && shown->isPlaying;
  // A single frame has nothing to play.
  state.canPlay = state.frames.size() > 1;
  state.timing = layer->gifAnimation->timing;
  state.canEditFrames = timelines.canEditGIFFrames();
  state.canEditTiming = !session_.transform().transformEdit() && session_.canBeginEdit();
  timeline_->setState(std::move(state));
  timelineDivider_->show();
  timeline_->show();
}

} // namespace velmora
