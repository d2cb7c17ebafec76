// LayerType: the layer kinds the layers panel can filter by.
#pragma once

namespace velmora {

enum class LayerType { image, shape, text, folder, adjustment, selected };

} // namespace velmora
