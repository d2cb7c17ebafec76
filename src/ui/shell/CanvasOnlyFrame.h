// CanvasOnlyFrame: the overlay that blacks out the window's edge around the canvas.
#pragma once

#include <QRectF>
#include <QWidget>

namespace velmora {

/// A child widget laid over the whole editor window that paints black
/// everywhere outside a rounded rectangle (radius 26) and lets every click
/// through. It is drawn into the window's own surface, so it shows alike on
/// desktops with and without a compositing manager (a see-through window of
/// its own shows black there). Main thread only.
class CanvasOnlyFrame : public QWidget {
  Q_OBJECT

public:
  static constexpr double cornerRadius = 26;
  static constexpr double margin = 2;

  explicit CanvasOnlyFrame(QWidget* owner);
  ~CanvasOnlyFrame() override;

  /// The rectangle, in the frame's coordinates, that stays clear.
  QRectF inside() const { return inside_; }
  void setInside(const QRectF& inside);

  /// The black area: the frame's rectangle less the rounded `inside`.
  QPainterPath blackArea() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QRectF inside_;
};

} // namespace velmora
