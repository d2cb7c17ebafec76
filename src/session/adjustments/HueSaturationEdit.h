// HueSaturationEdit: the open Hue/Saturation edit of a layer.
#pragma once

namespace velmora {

/// Present on the session while Hue/Saturation is open; its settings and
/// preview arrive with the adjustments.
class HueSaturationEdit {};

} // namespace velmora
