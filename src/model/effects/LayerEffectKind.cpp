/*
 * Maps each effect kind to its English name and back. That one name serves as both the stored raw
 * value and the lookup text for the translated title, so rewording it also changes which stored
 * names are recognised.
 */
#include "model/effects/LayerEffectKind.h"

#include "platform/Localization.h"

namespace velmora {

static const char* englishName(LayerEffectKind kind) {
  switch (kind) {
  case LayerEffectKind::stroke:
    return VELMORA_TR_NOOP("Stroke");
  case LayerEffectKind::shadow:
    return VELMORA_TR_NOOP("Drop Shadow");
  case LayerEffectKind::colorOverlay:
    return VELMORA_TR_NOOP("Color Overlay");
  case LayerEffectKind::innerShadow:
    return VELMORA_TR_NOOP("Inner Shadow");
  case LayerEffectKind::outerGlow:
    return VELMORA_TR_NOOP("Outer Glow");
  case LayerEffectKind::innerGlow:
    return VELMORA_TR_NOOP("Inner Glow");
  }
  return "";
}

QString rawValue(LayerEffectKind kind) {
  return QString::fromLatin1(englishName(kind));
}

std::optional<LayerEffectKind> layerEffectKindFromRawValue(const QString& raw) {
  for (LayerEffectKind kind : allLayerEffectKinds) {
    // The match is exact and case-sensitive: "Drop Shadow" gives shadow, while "drop shadow" gives
    // nothing.
    if (raw == QLatin1StringView(englishName(kind)))
      return kind;
  }
  return std::nullopt;
}

QString title(LayerEffectKind kind) {
  return localized(englishName(kind));
}

} // namespace velmora
