/*
 * Gives the size of a marquee while it is being dragged, and otherwise the size of the document's
 * selection within the canvas. The draft is checked first, so it takes precedence over an existing
 * selection.
 */
#include "session/selection/SelectionPixelSize.h"

#include <QPolygonF>

#include <cmath>

namespace velmora {

std::optional<QSize> selectionPixelSize(const std::optional<CanvasDocument>& document,
                                        const std::optional<LassoDraft>& draft, bool marquee) {
  if (!document)
    return std::nullopt;
  if (marquee && draft && draft->points.size() == 4) {
    const QRectF box = QPolygonF(draft->points).boundingRect();
    return QSize(int(std::lround(box.width())), int(std::lround(box.height())));
  }
  if (!document->selection || document->selection->path.isEmpty())
    return std::nullopt;
  const QRectF canvas(0, 0, document->width, document->height);
  const QRectF box = document->selection->path.boundingRect() & canvas;
  if (box.isEmpty())
    return std::nullopt;
  // Edges widen outward: a box from 10.4 to 20.2 spans 10 to 21, so 11 pixels, though its width is
  // 9.8.
  const double left = std::floor(box.left());
  const double top = std::floor(box.top());
  return QSize(int(std::ceil(box.right()) - left), int(std::ceil(box.bottom()) - top));
}

} // namespace velmora
