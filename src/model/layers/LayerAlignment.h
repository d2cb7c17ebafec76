// LayerAlignment: which edge or centre line the Align commands match.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// Raw values are the display titles; not stored in projects. y grows
/// downward, so `top` matches the minimum y.
enum class LayerAlignment { left, horizontalCenter, right, top, verticalCenter, bottom };

inline constexpr std::array allLayerAlignments{
    LayerAlignment::left, LayerAlignment::horizontalCenter, LayerAlignment::right,
    LayerAlignment::top,  LayerAlignment::verticalCenter,   LayerAlignment::bottom};

/// "Left Edges", "Horizontal Centers", "Right Edges", "Top Edges",
/// "Vertical Centers", "Bottom Edges".
QString layerAlignmentRawValue(LayerAlignment alignment);
/// The raw value, localized.
QString layerAlignmentTitle(LayerAlignment alignment);
/// Exactly the raw values; anything else is none.
std::optional<LayerAlignment> layerAlignmentFromRawValue(const QString& rawValue);

/// How far `box` moves so that its line of `alignment` meets the same line of
/// `reference`; the other coordinate is 0.
QPointF alignmentOffset(LayerAlignment alignment, const QRectF& reference, const QRectF& box);

} // namespace velmora
