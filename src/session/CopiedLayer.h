// CopiedLayer: the layers the copy command copied.
#pragma once

#include "model/ImageLayer.h"

#include <QList>

namespace velmora {

/// The copied layers, bottom first, as they were in their document.
struct CopiedLayer {
  QList<ImageLayer> layers;
};

} // namespace velmora
