/*
 * Keeps one pending gradient and carries it from the first press to the commit. A press or handle
 * drag moves the handles, updateGradientPreview turns them and the tool options into a fill, and a
 * queued call redraws the raster from that fill. commitGradient brings the raster up to date and
 * hands it to PaintController, whose callback drops the gradient and releases the requests that
 * waited. attach has to come first, since starting, refreshing and committing all need the
 * features it supplies.
 */
#include "session/paint/GradientController.h"

#include "model/tools/NavigationTool.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/paint/BrushStroke.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmora {

namespace {

double handleDistance(const GradientEdit& edit) {
  return std::hypot(edit.end.x() - edit.start.x(), edit.end.y() - edit.start.y());
}

/// The settings a gradient's raster is made with (the defaults: diameter
/// 40, hard, black, opaque, every flag off); the region fill reads none of
/// them, but the raster checks them.
BrushSettings rasterSettings() {
  return BrushSettings{};
}

} // namespace

GradientController::GradientController(CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), feedback_(feedback) {}

GradientController::~GradientController() = default;

void GradientController::attach(const Features& features) {
  // Features consists of references and so cannot be assigned to; a new object is made instead.
  // The referenced controllers must outlive their use here.
  f_ = std::make_unique<Features>(features);
}

void GradientController::setGradientEdit(std::shared_ptr<GradientEdit> value) {
  gradientEdit_ = std::move(value);
  emit gradientEditChanged();
}

void GradientController::redraw() {
  feedback_.redrawCanvas();
}

std::array<QColor, 2> GradientController::gradientColors(bool mask) const {
  if (!f_)
    return {QColor(Qt::black), QColor(Qt::transparent)};
  const GradientSettings& settings = f_->tools.gradientSettings();
  const PaletteColor foreground = f_->tools.paletteColor(false);
  const bool toBackground = settings.style == GradientSettings::Style::foregroundToBackground;
  // Without a background colour the second end repeats the foreground at alpha 0, so the two ends
  // differ in alpha alone.
  const PaletteColor second = toBackground ? f_->tools.paletteColor(true) : foreground;
  const double secondAlpha = toBackground ? 1 : 0;
  const auto make = [mask](const PaletteColor& color, double alpha) {
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    // A mask takes its grey from the red channel alone: a colour of red 0.8, green 0.2, blue 0
    // becomes grey 0.8.
    if (mask)
      return QColor::fromRgbF(float(unit(color.red)), float(unit(color.red)),
                              float(unit(color.red)), float(alpha));
    return QColor::fromRgbF(float(unit(color.red)), float(unit(color.green)),
                            float(unit(color.blue)), float(alpha));
  };
  std::array<QColor, 2> colors{make(foreground, 1), make(second, secondAlpha)};
  // The swap moves alpha along with the colour, so a reversed fade starts transparent and ends
  // opaque.
  if (settings.reversed)
    std::swap(colors[0], colors[1]);
  return colors;
}

void GradientController::beginGradient(QPointF point) {
  if (!f_ || f_->tools.tool() != NavigationTool::gradient)
    return;
  PaintController& paint = f_->paint;
  const bool allowed = paint.canPaint();
  // With a gradient pending the press goes on even when painting is refused, because restarting on
  // the same target needs no new raster.
  if (!allowed && !gradientEdit_)
    return;
  const ImageLayer* layer = f_->layers.activeLayer();
  if (!layer)
    return;
  const bool mask = f_->layers.isMaskSelected();
  if (gradientEdit_ && gradientEdit_->raster && gradientEdit_->raster->layer.id == layer->id &&
      gradientEdit_->raster->isMask == mask) {
    // Both handles start at the press, at distance 0. The refresh therefore keeps the previous
    // fill until the drag reaches shortestDrag.
    gradientEdit_->start = point;
    gradientEdit_->end = point;
    updateGradientPreview();
    return;
  }
  if (!allowed) {
    paint.setBrushError(paint.paintTargetMessage());
    return;
  }
  f_->opens.endOpacityEdit();
  try {
    // If making the raster throws, the assignment below is not reached and a gradient pending on
    // another target survives.
    std::shared_ptr<BrushStroke> raster = paint.makeBrushStroke(*layer, rasterSettings(), true);
    setGradientEdit(std::make_shared<GradientEdit>(std::move(raster), point));
    redraw();
  } catch (const UserError& error) {
    paint.setBrushError(error.message());
  }
}

QPointF GradientController::snappedHandle(QPointF anchor, QPointF pointer) {
  const QPointF delta = pointer - anchor;
  const double distance = std::hypot(delta.x(), delta.y());
  // The negated comparison also catches NaN. A pointer on the anchor has no direction to snap to,
  // so it is returned as it is.
  if (!(distance > 0) || !std::isfinite(distance))
    return pointer;
  const double step = std::numbers::pi / 4;
  // The angle is rounded to a whole number of 45° steps. From anchor (0, 0), pointer (10, 4) lies
  // at about 21.8°, or 0.48 steps, and lands at about (10.77, 0); pointer (10, 5) lies at about
  // 26.6°, or 0.59 steps, and lands at about (7.91, 7.91).
  const double angle = std::round(std::atan2(delta.y(), delta.x()) / step) * step;
  return anchor + QPointF(std::cos(angle), std::sin(angle)) * distance;
}

void GradientController::moveHandle(bool end, QPointF pointer, bool snap) {
  if (!gradientEdit_ || !std::isfinite(pointer.x()) || !std::isfinite(pointer.y()))
    return;
  GradientEdit& edit = *gradientEdit_;
  // The handle that stays put is the centre for snapping, so dragging the end turns around the
  // start and the reverse.
  const QPointF anchor = end ? edit.start : edit.end;
  const QPointF placed = snap ? snappedHandle(anchor, pointer) : pointer;
  (end ? edit.end : edit.start) = placed;
  updateGradientPreview();
}

void GradientController::updateGradientPreview() {
  if (!gradientEdit_ || !f_)
    return;
  GradientEdit& edit = *gradientEdit_;
  if (handleDistance(edit) >= shortestDrag) {
    const GradientSettings& settings = f_->tools.gradientSettings();
    GradientEdit::Fill fill;
    fill.shape = settings.shape;
    fill.start = edit.start;
    fill.end = edit.end;
    fill.colors = gradientColors(edit.raster && edit.raster->isMask);
    fill.opacity = settings.opacity;
    edit.fill = fill;
  }
  scheduleRender();
  redraw();
}

void GradientController::scheduleRender() {
  // The flag folds several changes into one queued redraw: three handle moves before the event
  // loop turns post a single call.
  if (renderScheduled_ || !gradientEdit_ || !gradientEdit_->needsRender())
    return;
  renderScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before rendering, so that a later change can queue a new redraw even if this one
        // fails.
        renderScheduled_ = false;
        renderPendingGradient();
      },
      Qt::QueuedConnection);
}

void GradientController::renderPendingGradient() {
  if (!gradientEdit_ || !gradientEdit_->needsRender())
    return;
  try {
    gradientEdit_->render();
  } catch (const UserError&) {
    // The raster stays behind its fill; the next refresh tries again.
    return;
  }
  redraw();
}

void GradientController::cancelGradient() {
  if (!gradientEdit_)
    return;
  setGradientEdit(nullptr);
  redraw();
}

void GradientController::commitGradientLater() {
  if (!gradientEdit_)
    return;
  QMetaObject::invokeMethod(
      this, [this] { commitGradient(); }, Qt::QueuedConnection);
}

void GradientController::commitGradient(std::function<void()> done) {
  // Holds its own copy of the callback for the early exits.
  const auto finish = [done] {
    if (done)
      done();
  };
  // A commit is already running, so this request starts none of its own; its callback is kept for
  // endCommit to run.
  if (committing_) {
    if (done)
      commitWaiters_.push_back(std::move(done));
    return;
  }
  if (!gradientEdit_ || !f_ || f_->busy.isProjectBusy())
    return finish();
  // This shared pointer, also captured by the callback below, keeps the edit and its raster alive
  // during the commit even if the pending gradient is replaced.
  const std::shared_ptr<GradientEdit> edit = gradientEdit_;
  if (handleDistance(*edit) < shortestDrag || !edit->raster) {
    cancelGradient();
    return finish();
  }
  try {
    // The queued redraw may not have run yet, so the raster is brought up to the latest fill here.
    edit->render();
  } catch (const UserError& error) {
    f_->paint.setBrushError(error.message());
    if (gradientEdit_ == edit)
      cancelGradient();
    return finish();
  }
  if (!edit->filled) {
    cancelGradient();
    return finish();
  }
  const QString name = edit->raster->isMask ? localized("Gradient Mask") : localized("Gradient");
  // Set before the stroke is handed over, so a request arriving during the commit is put among the
  // waiters.
  committing_ = true;
  QPointer<GradientController> self(this);
  f_->paint.commitStroke(*edit->raster, name, {}, [self, edit, done](std::optional<QString> error) {
    // The controller may be gone when the commit ends; the caller's callback still runs, but no
    // member is touched.
    if (!self) {
      if (done)
        done();
      return;
    }
    if (error)
      self->f_->paint.setBrushError(*error);
    // A new gradient may have been started in the meantime, and it must not be dropped with the
    // old one.
    if (self->gradientEdit_ == edit)
      self->cancelGradient();
    self->endCommit(done);
  });
}

void GradientController::endCommit(const std::function<void()>& done) {
  // The flag is reset and the list emptied before any callback runs. A callback may thus start a
  // new commit, and requests waiting for that one go into a fresh list rather than the one being
  // looped over.
  committing_ = false;
  std::vector<std::function<void()>> waiting = std::exchange(commitWaiters_, {});
  if (done)
    done();
  for (const std::function<void()>& each : waiting)
    each();
}

} // namespace velmora
