// GradientEdit: the gradient drag being placed on the canvas.
#pragma once

namespace velmora {

/// Present on the session while a gradient is being placed; its points and
/// pending fill arrive with the gradient tool.
class GradientEdit {};

} // namespace velmora
