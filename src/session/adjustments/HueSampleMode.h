// HueSampleMode: what the eyedropper of the Hue/Saturation range does.
#pragma once

namespace velmora {

enum class HueSampleMode { replace, add, remove };

} // namespace velmora
