// PaintController: the running strokes and the gradient being placed in a session.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace velmora {

class BrushStroke;
class CanvasFeedback;
class GradientEdit;
class WarpStroke;

/// The paint strokes, the gradient placement and the error channel of commands
/// without an alert of their own. Main thread only.
class PaintController : public QObject {
  Q_OBJECT

public:
  explicit PaintController(CanvasFeedback& feedback, QObject* parent = nullptr);

  /// The gradient being placed. Notifies on every assignment.
  const std::shared_ptr<GradientEdit>& gradientEdit() const { return gradientEdit_; }
  void setGradientEdit(std::shared_ptr<GradientEdit> value);
  /// Message of a refused or failed paint action, or of another command
  /// without an alert of its own.
  const std::optional<QString>& brushError() const { return brushError_; }
  void setBrushError(std::optional<QString> value);
  /// The running paint stroke.
  std::shared_ptr<BrushStroke> brushStroke;
  /// The running smudge or liquify stroke.
  std::shared_ptr<WarpStroke> warpStroke;
  /// End of the last stroke with its layer and target, for Shift-click lines.
  struct BrushPoint {
    QPointF point;
    QUuid layerID;
    bool mask = false;
  };
  std::optional<BrushPoint> lastBrushPoint;
  /// Smoothed and raw pointer positions of the running stroke.
  std::optional<QPointF> brushAnchor;
  std::optional<QPointF> brushPointer;
  /// Last pointer pressure.
  double brushPressure = 1;

  /// Refreshes the pending gradient after a change of paint or gradient
  /// settings and asks the canvas to redraw; nothing without a pending gradient.
  void updateGradientPreview();
  /// Commits the pending gradient.
  void commitGradient();
  /// With a pending gradient, commits it on a later turn of the main event
  /// loop; the caller does not wait.
  void commitGradientLater();
  /// Drops the gradient being placed and redraws.
  void cancelGradient();

signals:
  void gradientEditChanged();
  void brushErrorChanged();

private:
  CanvasFeedback& feedback_;
  std::shared_ptr<GradientEdit> gradientEdit_;
  std::optional<QString> brushError_;
};

} // namespace velmora
