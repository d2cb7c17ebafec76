// CanvasLinesOverlay: a transparent drawing surface over the canvas whose lines the canvas
// supplies.
#pragma once

#include <QWidget>

#include <functional>

namespace velmora {

/// A transparent layer over the canvas that never takes a click; it calls
/// `drawLines` with a painter and the dirty rectangle. Being transparent,
/// it is drawn again wherever the canvas is. Main thread only.
class CanvasLinesOverlay : public QWidget {
  Q_OBJECT

public:
  explicit CanvasLinesOverlay(QWidget* parent = nullptr);

  std::function<void(QPainter&, QRect)> drawLines;

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
