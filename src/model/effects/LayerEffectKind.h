// LayerEffectKind: the six kinds of layer effect, in the order they are listed.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// One kind of layer effect. The declaration order is the order in which
/// kinds are listed and iterated everywhere (see allLayerEffectKinds).
enum class LayerEffectKind { stroke, shadow, colorOverlay, innerShadow, outerGlow, innerGlow };

/// Every kind, stroke first, inner glow last.
inline constexpr std::array<LayerEffectKind, 6> allLayerEffectKinds{
    LayerEffectKind::stroke,      LayerEffectKind::shadow,    LayerEffectKind::colorOverlay,
    LayerEffectKind::innerShadow, LayerEffectKind::outerGlow, LayerEffectKind::innerGlow};

/// The stored name of `kind`, which is also its English title ("Drop Shadow").
QString rawValue(LayerEffectKind kind);

/// The kind whose raw value is exactly `raw`, or nothing.
std::optional<LayerEffectKind> layerEffectKindFromRawValue(const QString& raw);

/// The user-facing title of `kind` in the interface language.
QString title(LayerEffectKind kind);

} // namespace velmora
