// EditableText: whether a layer's text can still be edited.
#pragma once

#include "model/layers/ImageLayer.h"

namespace velmora {

/// The layer's text while it is still editable: the layer has pixels and
/// they are the very image rendered from its text (identity decides, not
/// equal pixels). Any pixel edit gives the layer a new image, after which
/// it keeps its old `text` but has none that is editable. Null otherwise.
inline const LayerText* editableText(const ImageLayer& layer) {
  return layer.text && layer.asset && layer.text->image == layer.asset->image ? &*layer.text
                                                                              : nullptr;
}

} // namespace velmora
