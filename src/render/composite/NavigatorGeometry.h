// NavigatorGeometry: where the document and the canvas's view lie in the navigator's minimap.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velmora {

/// The document (width × height pixels) fitted into the minimap box (points)
/// whole and centred: scale s = min(box height / document height, box width
/// / document width) and the rectangle ((box width − width·s) / 2, (box
/// height − height·s) / 2, width·s, height·s); the empty rectangle at (0, 0)
/// unless all four sides are above 0.
QRectF minimapFittedRect(QSizeF document, QSizeF box);

/// Minimap points per document pixel: the fitted width ÷ the document
/// width; 0 when the document width is not above 0 or the fit is empty.
double minimapScale(QSizeF document, QSizeF box);

/// Where document rectangle `rect` lies in the minimap box.
QRectF minimapRect(const QRectF& rect, QSizeF document, QSizeF box);

/// The document point under minimap point `point`, within the document
/// (each coordinate at least 0 and at most the document's side); (0, 0)
/// when there is no fit.
QPointF minimapDocumentPoint(QPointF point, QSizeF document, QSizeF box);

} // namespace velmora
