/*
 * Carries a move of selected pixels from its start to a commit or a cancel. beginPixelMove() lifts
 * the pixels and stores a PixelMove in the edit controller, setPixelMoveOffset() changes its
 * offset, and commitPixelMove() applies it and hands its raster to the paint controller. The
 * stored pointer identifies the move, so delayed callbacks compare it before acting, and
 * committing_ blocks a second commit or a cancel meanwhile.
 */
#include "session/selection/PixelMoveController.h"

#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/paint/BrushStroke.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/transform/PixelMove.h"

#include <QPointer>

#include <cmath>

namespace velmora {

namespace {

/// `value` rounded to a whole number, halves away from zero, kept in range.
int wholePixels(double value) {
  // Converting a non-finite or out-of-range double to int is undefined, so both are dealt with
  // before the cast: NaN gives 0 and 3e12 gives 1,000,000,000.
  if (!std::isfinite(value))
    return 0;
  return int(std::clamp(std::round(value), -1e9, 1e9));
}

} // namespace

PixelMoveController::PixelMoveController(const Features& features, QObject* parent)
    : QObject(parent), f_(features) {}

bool PixelMoveController::beginPixelMove(bool duplicate) {
  if (f_.edits.pixelMove())
    return false;
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!document || !document->selection || document->selection->path.isEmpty())
    return false;
  const QRectF bounds = document->selection->path.boundingRect();
  if (bounds.isNull() || bounds.isEmpty() || !f_.paint.canPaint() || f_.layers.isMaskSelected())
    return false;
  const ImageLayer* layer = f_.layers.activeLayer();
  if (!layer || !layer->asset)
    return false;
  std::shared_ptr<BrushStroke> raster;
  try {
    // Lifting comes before any session state is changed, so a failure or an empty lift returns
    // with no pending move and with an open opacity edit untouched.
    raster = f_.paint.makeBrushStroke(*layer, BrushSettings{}, false);
    if (!raster->liftSelection())
      return false;
  } catch (const UserError& error) {
    f_.feedback.reportError(error.message());
    return false;
  }
  f_.opens.endOpacityEdit();
  f_.edits.setPixelMove(
      std::make_shared<PixelMove>(std::move(raster), *document->selection, duplicate));
  return true;
}

void PixelMoveController::setPixelMoveOffset(double dx, double dy) {
  const std::shared_ptr<PixelMove>& move = f_.edits.pixelMove();
  if (!move)
    return;
  move->offset = QPoint(wholePixels(dx), wholePixels(dy));
  f_.feedback.redrawCanvas();
}

void PixelMoveController::endMove() {
  committing_ = false;
  f_.edits.setPixelMove(nullptr);
  f_.feedback.redrawCanvas();
}

void PixelMoveController::commitPixelMove(Done done) {
  // Refers to done by reference, so it may be used only on paths where done has not been moved
  // into a callback.
  const auto finish = [&done] {
    if (done)
      done();
  };
  const std::shared_ptr<PixelMove> move = f_.edits.pixelMove();
  if (!move || committing_)
    return finish();
  if (f_.busy.isProjectBusy()) {
    // The commit waits for the project and then runs; it is never left pending.
    QPointer<PixelMoveController> self(this);
    // The pointer comparison keeps a waiting commit from writing a different move that was begun
    // after this one was dropped. In that case, or when the controller is gone, done still runs.
    f_.busy.waitForProjectAccess([self, move, done = std::move(done)]() mutable {
      if (self && self->f_.edits.pixelMove() == move)
        self->commitPixelMove(std::move(done));
      else if (done)
        done();
    });
    return;
  }
  // Drags that round to nothing end here too: (0.4, -0.4) is stored as (0, 0), and no step is
  // recorded even for a duplicate.
  if (move->offset.isNull() || !move->raster) {
    endMove();
    return finish();
  }
  try {
    move->apply();
  } catch (const UserError& error) {
    f_.feedback.reportError(error.message());
    endMove();
    return finish();
  }
  const DocumentSelection moved = move->movedSelection();
  const QString name = move->duplicate ? localized("Duplicate Pixels") : localized("Move Pixels");
  // Set before commitStroke(), so that a completion running at once can reset it without being
  // overwritten afterwards.
  committing_ = true;
  QPointer<PixelMoveController> self(this);
  f_.paint.commitStroke(
      *move->raster, name, [this, moved] { replaceSelection(moved); },
      [self, move, done = std::move(done)](std::optional<QString> error) {
        if (self) {
          if (error)
            self->f_.feedback.reportError(*error);
          if (self->f_.edits.pixelMove() == move)
            self->endMove();
          self->committing_ = false;
        }
        if (done)
          done();
      });
}

void PixelMoveController::cancelPixelMove() {
  // Once a commit is under way its completion ends the move, so a cancel is ignored.
  if (!f_.edits.pixelMove() || committing_)
    return;
  endMove();
}

bool PixelMoveController::nudgePixels(int dx, int dy) {
  if (!beginPixelMove(false))
    return false;
  // The result tells whether the move started; a commit that waits or reports an error still gives
  // true.
  setPixelMoveOffset(dx, dy);
  commitPixelMove();
  return true;
}

std::optional<DocumentSelection> PixelMoveController::displayedSelection() const {
  if (const std::shared_ptr<PixelMove>& move = f_.edits.pixelMove())
    return move->movedSelection();
  const std::optional<CanvasDocument>& document = f_.core.document();
  return document ? document->selection : std::nullopt;
}

void PixelMoveController::replaceSelection(DocumentSelection selection) {
  if (!f_.core.document())
    return;
  f_.core.modifyDocument(
      [&](CanvasDocument& document) { document.selection = std::move(selection); });
}

} // namespace velmora
