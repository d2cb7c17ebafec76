/*
 * Draws the export preview in a scroll area whose scroll bars are the only store of the scroll
 * position. A new picture, zoom or view size goes through updateScrollRanges, and each paint
 * derives the picture's rectangle from contentSize and the bars. A drag only moves the bars, which
 * repaints through scrollContentsBy. From 100 % up the stored image is painted unsmoothed; below
 * that and in fit mode drawnImage supplies the pixels.
 */
#include "ui/export/JPEGPreview.h"

#include "io/import/ThumbnailScaling.h"
#include "ui/export/ExportPreviewZoom.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velmora {

JPEGPreview::JPEGPreview(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("exportPreviewImage"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAttribute(Qt::WA_TranslucentBackground);
}

const QImage& JPEGPreview::checkerboard() {
  static const QImage tile = [] {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    QPainter painter(&image);
    const QColor light = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    // The squares at (0, 10) and (10, 0) of a tile whose origin is its bottom left.
    painter.fillRect(QRect(0, 0, 10, 10), light);
    painter.fillRect(QRect(10, 10, 10, 10), light);
    return image;
  }();
  return tile;
}

double JPEGPreview::displayScale() const {
  return std::max(devicePixelRatioF(), 1.0);
}

// At zoom 1 one export pixel covers one device pixel: 3000 pixels on a display of scale 2 are 1500
// points.
QSizeF JPEGPreview::zoomedSize(double zoom) const {
  const double scale = displayScale();
  return {zoom * pixelWidth_ / scale, zoom * pixelHeight_ / scale};
}

QSizeF JPEGPreview::contentSize() const {
  if (zoom_)
    return zoomedSize(*zoom_);
  const QSizeF view = viewport()->size();
  // The smaller ratio lets both sides fit: 4000 × 2000 in an 800 × 600 view gives min(0.2, 0.3) =
  // 0.2, so 800 × 400. A small picture is enlarged the same way.
  const double fit = std::min(view.width() / pixelWidth_, view.height() / pixelHeight_);
  return {pixelWidth_ * fit, pixelHeight_ * fit};
}

QPoint JPEGPreview::scrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void JPEGPreview::scrollTo(const QPointF& position) {
  horizontalScrollBar()->setValue(int(std::lround(position.x())));
  verticalScrollBar()->setValue(int(std::lround(position.y())));
}

void JPEGPreview::setImage(const QImage& image, int pixelWidth, int pixelHeight) {
  // Only going from no picture to a picture recentres; a later replacement keeps the scroll
  // position as far as the new ranges allow.
  const bool first = image_.isNull() && !image.isNull();
  image_ = image;
  // contentSize divides by these, so neither may be 0.
  pixelWidth_ = std::max(pixelWidth, 1);
  pixelHeight_ = std::max(pixelHeight, 1);
  updateScrollRanges();
  if (first && zoom_) {
    // The zoomed view comes on screen with its first picture.
    scrollTo(ExportPreviewZoom::centred(contentSize(), viewport()->size()));
  }
  viewport()->update();
}

void JPEGPreview::setZoom(std::optional<double> zoom) {
  if (zoom == zoom_)
    return;
  const std::optional<double> before = zoom_;
  // Read before the ranges change, because setRange clamps the bars and the old offset would be
  // lost.
  const QPointF offset = scrollPosition();
  const QSizeF beforeSize = before ? zoomedSize(*before) : QSizeF();
  zoom_ = zoom;
  const Qt::ScrollBarPolicy policy = zoom ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
  // Comes after the zoom and policy changes, since the ranges depend on the new content size and
  // on a viewport that visible bars may have narrowed, and before scrollTo, whose values the bars
  // clamp to their ranges.
  updateScrollRanges();
  if (zoom && !before)
    scrollTo(ExportPreviewZoom::centred(contentSize(), viewport()->size()));
  else if (zoom)
    scrollTo(
        ExportPreviewZoom::keepingCentre(beforeSize, contentSize(), viewport()->size(), offset));
  viewport()->setCursor(zoom ? Qt::OpenHandCursor : Qt::ArrowCursor);
  viewport()->update();
}

void JPEGPreview::updateScrollRanges() {
  if (!zoom_) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    return;
  }
  const QSizeF content = contentSize();
  const QSize view = viewport()->size();
  // Rounded up so that a last partial point can be reached: content 500.5 wide in a 300 wide view
  // scrolls from 0 to 201. Content smaller than the view gets 0 to 0.
  horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - view.width()));
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - view.height()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setPageStep(view.height());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

QRectF JPEGPreview::pictureRect() const {
  const QSizeF content = contentSize();
  const QSizeF view = viewport()->size();
  if (!zoom_)
    return {(view.width() - content.width()) / 2, (view.height() - content.height()) / 2,
            content.width(), content.height()};
  // Content 200 wide in a 300 wide view starts at 50 with its bar at 0; content 900 wide has no
  // margin and starts at minus the bar's value.
  const double x =
      std::max((view.width() - content.width()) / 2, 0.0) - horizontalScrollBar()->value();
  const double y =
      std::max((view.height() - content.height()) / 2, 0.0) - verticalScrollBar()->value();
  return {x, y, content.width(), content.height()};
}

const QImage& JPEGPreview::drawnImage(const QSize& devicePixels) {
  // Drawn at its own size or larger: the picture itself.
  if (devicePixels.width() >= image_.width() || devicePixels.height() >= image_.height())
    return image_;
  if (reduced_.size() == devicePixels && reducedKey_ == image_.cacheKey())
    return reduced_;
  // A box-filtered copy of the drawn size, made once per picture and size,
  // so that a large export is not scaled down again at every repaint.
  QImage pixels = image_;
  // RGBX keeps its fourth byte at 255, so its bytes already are valid premultiplied RGBA and are
  // wrapped without a copy. The wrapper does not own them; image_ keeps the buffer alive while it
  // is scaled.
  if (pixels.format() == QImage::Format_RGBX8888)
    pixels = QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(),
                    QImage::Format_RGBA8888_Premultiplied);
  else if (pixels.format() != QImage::Format_RGBA8888_Premultiplied)
    pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  try {
    reduced_ = scaledThumbnail(pixels, devicePixels);
  } catch (...) {
    // The size and key of the cache stay as they were, so the next repaint tries the reduction
    // again.
    return image_;
  }
  reducedKey_ = image_.cacheKey();
  return reduced_;
}

void JPEGPreview::paintEvent(QPaintEvent*) {
  if (image_.isNull())
    return;
  QPainter painter(viewport());
  const QRectF rect = pictureRect();
  const QRectF visible = rect.intersected(QRectF(viewport()->rect()));
  // This also keeps a zero width or height out of the divisions below.
  if (visible.isEmpty())
    return;
  painter.setBrushOrigin(rect.topLeft());
  painter.fillRect(visible, QBrush(checkerboard()));
  const bool sharp = zoom_ && *zoom_ >= 1;
  const double scale = devicePixelRatioF();
  const QImage& drawn =
      sharp ? image_
            : drawnImage(QSize(std::max(1, int(std::lround(rect.width() * scale))),
                               std::max(1, int(std::lround(rect.height() * scale)))));
  // Only the part of the picture that is on screen is drawn.
  const double sx = drawn.width() / rect.width();
  const double sy = drawn.height() / rect.height();
  // With the picture's left edge at -100 and two drawn pixels per point, a visible part starting
  // at 0 reads from pixel 200.
  const QRectF source((visible.left() - rect.left()) * sx, (visible.top() - rect.top()) * sy,
                      visible.width() * sx, visible.height() * sy);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !sharp);
  painter.drawImage(visible, drawn, source);
}

void JPEGPreview::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRanges();
}

void JPEGPreview::scrollContentsBy(int, int) {
  viewport()->update();
}

void JPEGPreview::mousePressEvent(QMouseEvent* event) {
  if (!zoom_ || event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mousePressEvent(event);
  dragOrigin_ = event->position().toPoint();
}

void JPEGPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!zoom_ || !(event->buttons() & Qt::LeftButton))
    return QAbstractScrollArea::mouseMoveEvent(event);
  const QPoint moved = event->position().toPoint() - dragOrigin_;
  if (!dragStart_) {
    if (moved.manhattanLength() < 1)
      return;
    dragStart_ = scrollPosition();
    viewport()->setCursor(Qt::ClosedHandCursor);
  }
  // Measured from the press, not the previous move: started at 100, a pointer now 30 points to the
  // right gives 70.
  scrollTo(QPointF(*dragStart_ - moved));
}

void JPEGPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (dragStart_) {
    dragStart_.reset();
    viewport()->setCursor(zoom_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void JPEGPreview::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mouseDoubleClickEvent(event);
  emit zoomRequested(zoom_ ? std::nullopt : std::optional<double>(1));
}

} // namespace velmora
