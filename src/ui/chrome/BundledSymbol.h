// BundledSymbol: the line symbols the program carries as SVG drawings, tinted and drawn at the
// screen's pixel ratio.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace velmora {

/// Whether the program carries a drawing for the symbol `name`
/// (":/symbols/<name>.svg", one file per name, our own drawings on a 20 × 20
/// grid).
bool hasBundledSymbol(const QString& name);

/// The drawing of `name` filling a square of `side` points, rendered at
/// `ratio` device pixels a point (the image carries that ratio) and tinted
/// `ink` wherever the drawing has ink; kept per name, side, ratio and ink for
/// the life of the process. Null for an unknown name or a side or ratio that
/// is not a positive finite number below 512. Main thread only.
QImage bundledSymbolImage(const QString& name, double side, double ratio, const QColor& ink);

/// Draws `name` tinted `ink` into the largest square centred in `rect`, at
/// the pixel ratio `painter` draws with; `mirrored` flips it left to right
/// about its centre. False, drawing nothing, for an unknown name.
bool paintBundledSymbol(QPainter& painter, const QString& name, const QRectF& rect,
                        const QColor& ink, bool mirrored = false);

} // namespace velmora
