// AutoscrollVelocity: how fast a drag resting near the canvas's edge scrolls it.
#pragma once

#include <QPointF>
#include <QRectF>

namespace velmora {

/// View points a tick (a tick is 1/60 s) by which a marquee or selection
/// drag whose pointer rests at `point` scrolls the document shown in
/// `visible`: on each axis the band starts 12 points inside an edge and the
/// speed is 2 points at the band's inner border plus 0.4 per point further,
/// at most 40. Positive values move the document right or down, revealing
/// what lies left of or above the view; (0, 0) outside the bands.
QPointF autoscrollVelocity(const QRectF& visible, QPointF point);

} // namespace velmora
