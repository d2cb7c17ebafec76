// LassoDraft: the lasso or marquee outline being drawn.
#pragma once

#include <QList>
#include <QPointF>

namespace velmora {

/// The outline drawn so far, in document pixels. No equality: every
/// assignment of a draft notifies.
struct LassoDraft {
  QList<QPointF> points;
};

} // namespace velmora
