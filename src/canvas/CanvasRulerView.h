// CanvasRulerView: a ruler along an edge of the canvas, measuring document pixels at the zoom and
// pan.
#pragma once

#include "model/document/CanvasGuide.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace velmora {

class CanvasView;
class EditorSession;

/// One ruler. The horizontal ruler lies along the top of the canvas and
/// measures document x; the vertical one stands at its left and measures
/// document y. Each assumes its own origin lines up with the canvas's
/// along its length. Labels are at least 70 points apart, with ten ticks
/// between them. A press gives the keyboard back to the canvas and, where
/// guides may be edited, drags a new guide out of the ruler: the vertical
/// ruler makes vertical guides, the horizontal one horizontal guides.
/// Released back over a ruler the guide is dropped. Main thread only; the
/// session must outlive it.
class CanvasRulerView : public QWidget {
  Q_OBJECT

public:
  /// The thickness of a ruler, in points.
  static constexpr int thickness = 18;

  /// One tick: where it stands along the ruler (view points), its length,
  /// and the document coordinate it is labelled with, if it is labelled.
  struct Tick {
    double position = 0;
    double length = 0;
    std::optional<long long> label;
  };

  CanvasRulerView(EditorSession& session, CanvasGuide::Axis axis, QWidget* parent = nullptr);

  CanvasGuide::Axis axis() const { return axis_; }

  /// The document pixels between two labels at view scale `scale`: the
  /// first of 1, 2, 5, 10, 20, 25, 50 … 25000 spanning at least 70 points,
  /// else 50000.
  static double labelStep(double scale);
  /// The ticks of a ruler `length` points long at view scale `scale`,
  /// where document coordinate 0 shows at `offset`.
  static QList<Tick> ticks(double scale, double offset, double length);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  /// The canvas view of this ruler's window; null when there is none.
  CanvasView* canvas() const;
  /// The document coordinate along this ruler's guides under `event`.
  std::optional<double> documentCoordinate(const QMouseEvent& event) const;

  EditorSession& session_;
  CanvasGuide::Axis axis_;
};

} // namespace velmora
