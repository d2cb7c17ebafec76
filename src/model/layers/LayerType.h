// LayerType: the layer kinds the layers panel can filter by.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

struct ImageLayer;

/// The kinds of the layers panel's filter, in menu order. `selected` is no
/// kind of layer: it picks the selected layers and is never what layerType
/// answers. Never stored in projects.
enum class LayerType { image, shape, text, folder, adjustment, selected };

inline constexpr std::array<LayerType, 6> allLayerTypes{LayerType::image,      LayerType::shape,
                                                        LayerType::text,       LayerType::folder,
                                                        LayerType::adjustment, LayerType::selected};

/// The case name ("image", "shape", … "selected").
QString rawValue(LayerType type);
/// The kind whose case name is exactly `raw`; nothing for any other text.
std::optional<LayerType> layerTypeFromRawValue(const QString& raw);
/// "layerFilter" followed by the raw value with its first letter upper-cased.
QString accessibilityIdentifier(LayerType type);

/// The kind of one layer: folder, then adjustment, then text while its text
/// is still editable, then shape, else image.
LayerType layerType(const ImageLayer& layer);

} // namespace velmora
