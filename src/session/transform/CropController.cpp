/*
 * Turns the crop rectangle held by the session's TransformController into a resized document, and
 * handles its display, ratio fitting and dragging. The rectangle and the ratio choice live there,
 * not here; this class keeps only the id of the document it last saw. A drag begins with
 * beginCropDrag, whose result the caller passes back to dragCrop for each pointer position.
 * commitCrop then resizes a snapshot on a worker thread and applies the result back through the
 * session, which stays marked busy in between.
 */
#include "session/transform/CropController.h"

#include "model/document/CanvasDocument.h"
#include "model/document/CanvasResizer.h"
#include "model/project/ProjectSnapshot.h"
#include "model/transform/CropRect.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "platform/WorkerPools.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cassert>

namespace velmora {

/// The crop's worker: one at a time, like the other canvas resizes.
static QThreadPool& cropPool() {
  static QThreadPool& pool = makeWorkerPool(QStringLiteral("velmora.crop"), 1);
  return pool;
}

CropController::CropController(EditorSession& session) : QObject(&session), session_(session) {
  // Seeding the id keeps the first documentChanged for an already open document from dropping its
  // crop rectangle.
  if (session_.document())
    documentID_ = session_.document()->id;
  connect(&session_, &EditorSession::documentChanged, this, &CropController::followDocument);
}

CropController& CropController::of(const EditorSession& session) {
  // The lookup works because the constructor makes the controller a direct child of its session.
  auto* found = session.findChild<CropController*>(QString(), Qt::FindDirectChildrenOnly);
  assert(found && "every session makes its crop controller");
  return *found;
}

void CropController::followDocument() {
  const std::optional<CanvasDocument>& document = session_.document();
  const std::optional<QUuid> shown = document ? std::optional(document->id) : std::nullopt;
  // Edits that keep the document's id leave the rectangle alone; opening, closing or switching
  // documents cancels it.
  if (shown == documentID_)
    return;
  documentID_ = shown;
  cancelCrop();
}

std::optional<QRectF> CropController::displayedCropRect() const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || session_.toolSettings().tool() != NavigationTool::crop)
    return std::nullopt;
  // The whole-canvas fallback is only returned, not stored, so commitCrop still finds no rectangle
  // to apply.
  return session_.transform().cropRect().value_or(QRectF(0, 0, document->width, document->height));
}

std::optional<double> CropController::cropRatio() const {
  const QString& choice = session_.transform().cropRatioChoice();
  if (choice == QLatin1String("Canvas")) {
    const std::optional<CanvasDocument>& document = session_.document();
    if (!document || document->width < 1 || document->height < 1)
      return std::nullopt;
    return double(document->width) / double(document->height);
  }
  return parseCropRatio(choice);
}

void CropController::fitCropRectToRatio() {
  const std::optional<QRectF> shown = displayedCropRect();
  const std::optional<double> ratio = cropRatio();
  if (!shown || !ratio)
    return;
  // Keeps the width and vertical centre and derives the height: 800 x 600 at (0, 0) with ratio 2
  // gives height 400 and top 100. If the clamp changes the height, the width follows it, so the
  // ratio holds.
  const double height = std::clamp(shown->width() / *ratio, 1.0, 30000.0);
  const QRectF fitted = wholePixelCropRect(
      QRectF(shown->left(), shown->center().y() - height / 2, height * *ratio, height));
  if (isValidCropRect(fitted))
    session_.transform().setCropRect(fitted);
}

void CropController::cancelCrop() {
  session_.transform().setCropRect(std::nullopt);
}

static QString errorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const UserError& userError) {
    return userError.message();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return localized("An unknown error occurred.");
  }
}

/// Calls `done` with `changed` on a later turn of the event loop.
static void answerLater(QObject* context, const std::function<void(bool)>& done, bool changed) {
  // The callback is copied because the caller's reference may be gone by the time the timer fires;
  // an empty one is allowed.
  if (done)
    QTimer::singleShot(0, context, [done, changed] { done(changed); });
}

void CropController::commitCrop(std::function<void(bool)> done) {
  const std::optional<QRectF> rect = session_.transform().cropRect();
  if (!session_.isIdle() || !rect || !isValidCropRect(*rect))
    return answerLater(this, done, false);
  std::optional<ProjectSnapshot> snapshot = session_.projectSnapshots().makeProjectSnapshot();
  if (!snapshot)
    return answerLater(this, done, false);
  BusyStateController& busy = session_.busyState();
  // Set before the work starts; the continuation clears it on success and failure alike.
  busy.setProjectBusy(true);

  CanvasSizeOptions options;
  options.width = int(rect->width());
  options.height = int(rect->height());
  options.anchor = 4;
  // A rectangle at (100, 50) gives the offset (-100, -50), which brings its top-left corner to the
  // new canvas origin.
  options.contentOffset = QPointF(-rect->x(), -rect->y());
  const QFuture<ProjectSnapshot> resized =
      runOnPool(cropPool(), [options, snapshot = std::move(*snapshot)] {
        return CanvasResizer::resize(snapshot, options);
      });
  // The continuation dies with this controller, that is with the session.
  whenFinished(this, resized, [this, done](QFuture<ProjectSnapshot> finished) {
    bool changed = false;
    try {
      // An exception from the worker is rethrown here, before the rectangle is cleared, so a
      // failed resize keeps it.
      const ProjectSnapshot result = finished.result();
      session_.transform().setCropRect(std::nullopt);
      const QUuid before = session_.history().revision();
      session_.projectSnapshots().applyResizedSnapshot(result, localized("Crop"), false);
      // Success is judged by the history: an unmoved revision reports false.
      changed = session_.history().revision() != before;
    } catch (...) {
      session_.transform().setCropError(errorMessage(std::current_exception()));
    }
    // Cleared before the callback, so that it no longer runs under this crop's busy mark.
    session_.busyState().setProjectBusy(false);
    if (done)
      done(changed);
  });
}

std::optional<std::pair<CropDrag, CropSnap>>
CropController::beginCropDrag(QPointF point, std::optional<int> handle) {
  const std::optional<QRectF> shown = displayedCropRect();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!shown || !document)
    return std::nullopt;
  TransformController& transform = session_.transform();
  CropDrag drag{point, *shown, CropDrag::Mode::create()};
  const std::optional<QRectF>& rect = transform.cropRect();
  // A handle from 0 to 7 wins over moving. A rectangle covering the whole canvas is not moved: a
  // press inside it starts a new one.
  if (handle && *handle >= 0 && *handle <= 7)
    drag.mode = CropDrag::Mode::resize(*handle);
  else if (rect && rect->contains(point) &&
           *rect != QRectF(0, 0, document->width, document->height))
    drag.mode = CropDrag::Mode::move();
  else
    transform.setCropRect(std::nullopt);
  GuideController& guides = GuideController::of(session_);
  const SnapLineLists lines = guides.snapLines({}, false);
  return std::pair(drag,
                   CropSnap{lines.xs, lines.ys, guides.tolerance(GuideController::cropSnapPoints)});
}

void CropController::dragCrop(const CropDrag& drag, const CropSnap& snap, QPointF point,
                              bool fromCenter, bool noSnap) {
  const std::optional<double> ratio = cropRatio();
  // Computed from the state stored at the start of the drag, so rounding and snapping don't build
  // up between calls.
  QRectF rect = drag.rect(point, ratio, fromCenter);
  if (session_.toolSettings().snapEnabled() && !noSnap)
    rect = drag.snapped(rect, snap, ratio, fromCenter, point);
  // An invalid result is dropped and the last valid rectangle stays.
  if (isValidCropRect(rect))
    session_.transform().setCropRect(rect);
}

} // namespace velmora
