// BrushToolMode: whether the brush tool paints or erases.
#pragma once

namespace velmora {

/// The mode of the brush tool; the eraser is the brush in `erase` mode.
enum class BrushToolMode { paint, erase };

} // namespace velmora
