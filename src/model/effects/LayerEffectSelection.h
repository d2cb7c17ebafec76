// LayerEffectSelection: names one effect row of one layer.
#pragma once

#include "model/effects/LayerEffectKind.h"

#include <QUuid>

namespace velmora {

/// One effect of one layer, as the layers panel selects it and the effect
/// editor opens it. Never stored in projects.
struct LayerEffectSelection {
  QUuid layerID;
  LayerEffectKind kind = LayerEffectKind::stroke;

  friend bool operator==(const LayerEffectSelection&, const LayerEffectSelection&) = default;
};

} // namespace velmora
