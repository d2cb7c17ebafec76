// LayerSymbols: the small line symbols of the layers panel, drawn rather than loaded, and the
// shared pictures made from them.
#pragma once

#include "model/adjustments/AdjustmentKind.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace velmora {

/// Draws the symbol `name` ("eye", "eye.slash", "chevron.right",
/// "chevron.down", "folder", "link", "textformat", "magnifyingglass",
/// "xmark", "line.3.horizontal.decrease", "square.3.layers.3d", "photo",
/// "square.on.circle", "character", "circle.righthalf.filled",
/// "checkmark.circle", "line.3.horizontal.decrease.circle.fill" and the
/// adjustment symbols of adjustmentSystemImage) centred in `rect` in `ink`.
/// False, drawing nothing, for an unknown name.
bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& ink);
bool isKnownSymbol(const QString& name);

/// The symbol as an icon drawn afresh at every size in `ink`, or without
/// one in the palette's text colour (a disabled icon always takes the
/// palette's disabled text colour); an empty icon for an unknown name.
QIcon layerSymbolIcon(const QString& name, std::optional<QColor> ink = std::nullopt);

/// A row picture of a symbol: 36 × 36 points (72 × 72 pixels), the symbol
/// drawn at 1.21 times its natural size about the centre and turned by −90
/// degrees when `turned`; made once per name for the process (later calls
/// answer the first picture whatever their `turned`). Nothing, caching
/// nothing, for an unknown name. Main thread only.
std::optional<QImage> cachedSymbolImage(const QString& name, bool turned = false);

/// The symbol shown for an adjustment or filter layer of `kind`.
QString adjustmentSystemImage(AdjustmentKind kind);
/// The row picture of an adjustment layer: its symbol, turned only for Curves.
std::optional<QImage> adjustmentIcon(AdjustmentKind kind);
/// The shared row picture of a folder: its symbol, 28.8 points on its longer side.
const QImage& folderImage();

} // namespace velmora
