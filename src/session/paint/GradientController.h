// GradientController: the gradient tool of a session, from the drag that places a gradient to the
// undo step that applies it.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class BusyStateController;
class CanvasFeedback;
class GradientEdit;
class LayerChoice;
class OpenEdits;
class PaintController;
class ToolSettingsController;

/// Holds the session's one pending gradient (`gradientEdit`): a press of the
/// gradient tool starts it on the active layer or its mask, handle drags and
/// every change of the gradient options or colours refresh its fill, and it
/// ends by being applied as one undo step ("Gradient" or "Gradient Mask",
/// through the raster commit of PaintController) or dropped. The raster is
/// redrawn on the main thread, in row bands, at most once per turn of the
/// event loop after a change, and again just before it is applied. Main
/// thread only.
class GradientController : public QObject {
  Q_OBJECT

public:
  /// The features a gradient reads and writes.
  struct Features {
    PaintController& paint;
    ToolSettingsController& tools;
    LayerChoice& layers;
    BusyStateController& busy;
    OpenEdits& opens;
  };

  /// Handles closer than this (document pixels) draw nothing.
  static constexpr double shortestDrag = 0.5;

  explicit GradientController(CanvasFeedback& feedback, QObject* parent = nullptr);
  ~GradientController() override;
  /// Gives the controller the features it needs; until then nothing starts.
  void attach(const Features& features);

  /// The pending gradient. Notifies on every assignment.
  const std::shared_ptr<GradientEdit>& gradientEdit() const { return gradientEdit_; }
  void setGradientEdit(std::shared_ptr<GradientEdit> value);

  /// The two colours of the current options for a mask target (grey) or a
  /// layer (sRGB): the foreground colour, then the background colour or the
  /// foreground at alpha 0; swapped when reversed.
  std::array<QColor, 2> gradientColors(bool mask) const;

  /// A press of the gradient tool away from the handles at `point`: restarts
  /// the pending gradient on the same target, or starts one on the active
  /// layer (its mask while the mask is selected), dropping one pending on
  /// another target. Refusals and failures go to `brushError`.
  void beginGradient(QPointF point);
  /// Moves the start or end handle to `pointer`; with `snap` onto the ray
  /// from the other handle at the nearest multiple of 45°, at the pointer's
  /// distance. Then refreshes the fill.
  void moveHandle(bool end, QPointF pointer, bool snap);
  /// Rebuilds the fill from the handles (when at least `shortestDrag`
  /// apart), the options and the colours; schedules the raster's redraw and
  /// asks the canvas to draw. Nothing without a pending gradient.
  void updateGradientPreview();
  /// Redraws the raster now when it lags behind the fill. A failure leaves
  /// it behind, to be tried again at the next refresh.
  void renderPendingGradient();
  /// Drops the pending gradient.
  void cancelGradient();
  /// Applies the pending gradient as one undo step on the shared commit
  /// worker while the project is busy; `done` runs once it has ended, on
  /// every path (nothing pending, busy, applied, failed), and a request made
  /// while a gradient is being applied waits for that one's end. Failures go
  /// to `brushError` and drop the gradient; while the project is busy with
  /// something else it stays pending.
  void commitGradient(std::function<void()> done = {});
  /// A gradient is being applied on the commit worker.
  bool isCommitting() const { return committing_; }
  /// Starts `commitGradient` on a later turn of the event loop; the caller
  /// does not wait.
  void commitGradientLater();

  /// Where `pointer` lands when snapped around `anchor`: on the nearest 45°
  /// ray, at the pointer's distance.
  static QPointF snappedHandle(QPointF anchor, QPointF pointer);

signals:
  void gradientEditChanged();

private:
  void redraw();
  void scheduleRender();
  /// Ends a commit: `done`, then every request that waited for it.
  void endCommit(const std::function<void()>& done);

  CanvasFeedback& feedback_;
  std::unique_ptr<Features> f_;
  std::shared_ptr<GradientEdit> gradientEdit_;
  bool renderScheduled_ = false;
  bool committing_ = false;
  std::vector<std::function<void()>> commitWaiters_;
};

} // namespace velmora
