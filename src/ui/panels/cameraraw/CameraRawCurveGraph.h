// CameraRawCurveGraph: the tone-curve graph of the develop panel, drawn and edited with the
// pointer.
#pragma once

#include "model/adjustments/CurvesSettings.h"

#include <QWidget>

#include <optional>

namespace velmora {

class CameraRawControls;
struct CameraRawCurveSettings;

/// The graph of the pending tone curve: on the parametric page the curve of
/// the four regions with the three split ticks along the bottom, on the
/// point page the current channel's point curve with its points (the
/// selected one in the highlight colour). A press on the parametric page
/// lifts or lowers the region under it (200 per graph height, whole
/// numbers), or, in the bottom 18 points, moves the nearest split; on the
/// point page it grabs the point within 0.055 (normalised) or adds one,
/// which then follows the pointer. Interior points keep 0.011 from their
/// neighbours, so every point shown survives the store. A double-click on
/// the point page removes the interior point within 0.04 in x. The drag and
/// the selected point are the graph's own; everything else is read from and
/// written to the panel's pending settings. Main thread only.
class CameraRawCurveGraph : public QWidget {
  Q_OBJECT

public:
  /// The least gap kept between a dragged interior point and its neighbours.
  static constexpr double pointGap = 0.011;

  explicit CameraRawCurveGraph(CameraRawControls& panel, QWidget* parent = nullptr);

  std::optional<int> selected() const { return selected_; }
  /// The selected point of the current channel, if it still exists.
  std::optional<CurvePoint> selectedPoint() const;
  /// Forgets the selection and any drag (the channel changed).
  void clearSelection();

  QSize sizeHint() const override { return {300, 150}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  struct Drag {
    enum Kind { point, divider, region } kind = point;
    int index = 0;
    double CameraRawCurveSettings::*field = nullptr;
    double start = 0;
  };

  bool pointPage() const;
  Curve channelPoints() const;
  std::optional<Drag> beginPointDrag(QPointF start);
  std::optional<Drag> beginRegionDrag(QPointF start) const;
  void continueDrag(QPointF location, QPointF translation);
  void removeNearestPoint(QPointF location);
  void press(QPointF at);

  CameraRawControls& panel_;
  std::optional<Drag> drag_;
  std::optional<int> selected_;
  QPointF dragStart_;
  bool pressed_ = false;
};

} // namespace velmora
