// LayerDistribution: what the Distribute commands space evenly.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// Raw values are the display titles; not stored in projects.
enum class LayerDistribution {
  horizontalCenters,
  verticalCenters,
  horizontalSpacing,
  verticalSpacing
};

inline constexpr std::array allLayerDistributions{
    LayerDistribution::horizontalCenters, LayerDistribution::verticalCenters,
    LayerDistribution::horizontalSpacing, LayerDistribution::verticalSpacing};

/// "Horizontal Centers", "Vertical Centers", "Horizontal Spacing", "Vertical Spacing".
QString layerDistributionRawValue(LayerDistribution distribution);
/// The raw value, localized.
QString layerDistributionTitle(LayerDistribution distribution);
/// Exactly the raw values; anything else is none.
std::optional<LayerDistribution> layerDistributionFromRawValue(const QString& rawValue);

/// One offset per box, in the order of the boxes, that spaces the boxes'
/// centres (or the gaps between them) evenly along the distribution's axis
/// between the boxes with the lowest and highest centre, which stay. Boxes
/// with equal centres keep their given order. Fewer than three boxes: all
/// offsets are zero.
QList<QPointF> distributionOffsets(const QList<QRectF>& boxes, LayerDistribution distribution);

} // namespace velmora
