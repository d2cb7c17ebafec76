/*
 * Maps filter kinds to case names and back, builds identifiers from those names and derives a
 * layer's kind from its LayerKind. The reverse lookup and the identifiers both go through
 * rawValue, so changing a name there changes them too.
 */
#include "model/layers/LayerType.h"

#include "model/layers/ImageLayer.h"

namespace velmora {

QString rawValue(LayerType type) {
  switch (type) {
  case LayerType::image:
    return QStringLiteral("image");
  case LayerType::shape:
    return QStringLiteral("shape");
  case LayerType::text:
    return QStringLiteral("text");
  case LayerType::folder:
    return QStringLiteral("folder");
  case LayerType::adjustment:
    return QStringLiteral("adjustment");
  case LayerType::selected:
    return QStringLiteral("selected");
  }
  return {};
}

std::optional<LayerType> layerTypeFromRawValue(const QString& raw) {
  for (LayerType type : allLayerTypes)
    if (rawValue(type) == raw)
      return type;
  return std::nullopt;
}

QString accessibilityIdentifier(LayerType type) {
  QString raw = rawValue(type);
  // Needs a non-empty name, so a new enumerator must get its case in rawValue first. `adjustment`
  // gives "layerFilterAdjustment".
  raw[0] = raw[0].toUpper();
  return QStringLiteral("layerFilter") + raw;
}

LayerType layerType(const ImageLayer& layer) {
  switch (layer.kind()) {
  case LayerKind::folder:
    return LayerType::folder;
  case LayerKind::adjustment:
    return LayerType::adjustment;
  case LayerKind::text:
    return LayerType::text;
  case LayerKind::shape:
    return LayerType::shape;
  case LayerKind::pixel:
    break;
  }
  return LayerType::image;
}

} // namespace velmora
