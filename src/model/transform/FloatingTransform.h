// FloatingTransform: selected pixels lifted off a layer while they are transformed.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/transform/LayerTransform.h"

#include <QSizeF>
#include <QUuid>

#include <optional>

namespace velmora {

struct FloatingTransform {
  /// The layer the pixels were lifted from.
  QUuid sourceID;
  /// The document before the lift, restored when the transform is cancelled.
  CanvasDocument before;
  std::optional<QUuid> beforeActive;
  /// Where the lifted pixels lay when they were lifted.
  LayerTransform original;
  QSizeF pixelSize;
};

} // namespace velmora
