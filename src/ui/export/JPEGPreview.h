// JPEGPreview: the zoomable, draggable picture of an export's encoded result.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>

#include <optional>

namespace velmora {

/// Shows `image` standing for a `pixelWidth` × `pixelHeight` export. Without
/// a zoom the picture is fitted into the view with its proportions kept;
/// with zoom z it is z × pixels ÷ display scale points large, in a view that
/// scrolls both ways, is dragged with the pointer and centres a picture
/// smaller than itself. A checkerboard lies behind the picture only. The
/// zoom belongs to the dialog: a double-click asks for 100 % (from fit) or
/// fit (from a zoom) through `zoomRequested`. Main thread only.
class JPEGPreview : public QAbstractScrollArea {
  Q_OBJECT

public:
  explicit JPEGPreview(QWidget* parent = nullptr);

  /// The picture shown; a null image shows nothing.
  void setImage(const QImage& image, int pixelWidth, int pixelHeight);
  const QImage& image() const { return image_; }
  /// Fit (none) or a zoom factor. Entering a zoom from fit centres the
  /// picture; changing the zoom keeps the image point at the view's centre.
  void setZoom(std::optional<double> zoom);
  std::optional<double> zoom() const { return zoom_; }
  /// The content size in points at the current zoom (the fitted size in fit
  /// mode).
  QSizeF contentSize() const;
  /// The scroll position of zoomed mode.
  QPoint scrollPosition() const;
  void scrollTo(const QPointF& position);

  /// The 20 × 20 point tile drawn behind the picture.
  static const QImage& checkerboard();

signals:
  void zoomRequested(std::optional<double> zoom);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  double displayScale() const;
  QSizeF zoomedSize(double zoom) const;
  void updateScrollRanges();
  /// Where the picture is drawn in viewport coordinates.
  QRectF pictureRect() const;
  /// The picture to draw `devicePixels` large: itself, or a reduced copy
  /// kept until the picture or the size changes.
  const QImage& drawnImage(const QSize& devicePixels);

  QImage image_;
  int pixelWidth_ = 1;
  int pixelHeight_ = 1;
  std::optional<double> zoom_;
  QImage reduced_;
  qint64 reducedKey_ = 0;
  /// Whether the zoomed view has been centred since it came on screen.
  bool placed_ = false;
  std::optional<QPoint> dragStart_;
  QPoint dragOrigin_;
};

} // namespace velmora
