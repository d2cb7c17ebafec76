// PixelMove: the running move of selected pixels.
#pragma once

namespace velmora {

/// Present on the session while selected pixels are being moved; the lifted
/// pixels arrive with the selection tools.
class PixelMove {};

} // namespace velmora
