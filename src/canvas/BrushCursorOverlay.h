// BrushCursorOverlay: the brush outline, hardness ring and clone-source mark over the canvas.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace velmora {

/// A transparent layer over the canvas that never takes a click. The
/// canvas computes what it shows (`CanvasView::updateBrushCursor`) and
/// invalidates only the small rectangles that change, so the outline
/// follows the pointer without the canvas being redrawn. All values are in
/// view points. Main thread only.
class BrushCursorOverlay : public QWidget {
  Q_OBJECT

public:
  /// What the overlay shows.
  struct Shape {
    /// The square bounding the brush outline; none hides outline, preview and ring.
    std::optional<QRectF> circle;
    /// The clone-source preview drawn inside the circle, at `previewOpacity`,
    /// masked by `tip` when there is one.
    QImage preview;
    double previewOpacity = 1;
    QImage tip;
    /// The hardness shown as a dashed inner ring.
    std::optional<double> hardness;

    friend bool operator==(const Shape& a, const Shape& b) {
      return a.circle == b.circle && a.preview.cacheKey() == b.preview.cacheKey() &&
             a.previewOpacity == b.previewOpacity && a.tip.cacheKey() == b.tip.cacheKey() &&
             a.hardness == b.hardness;
    }
  };

  explicit BrushCursorOverlay(QWidget* parent = nullptr);

  const Shape& shape() const { return shape_; }
  /// Shows `shape`, invalidating the old and the new circle (grown by 3
  /// points for the stroke) when anything differs.
  void setShape(Shape shape);
  /// The centre of the clone-source cross.
  const std::optional<QPointF>& marker() const { return marker_; }
  /// Shows the cross at `marker`, invalidating the 20-point squares it leaves and enters.
  void setMarker(std::optional<QPointF> marker);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Shape shape_;
  std::optional<QPointF> marker_;
};

} // namespace velmora
