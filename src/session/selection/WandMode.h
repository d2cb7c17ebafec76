// WandMode: whether the wand tool selects by colour or by object.
#pragma once

namespace velmora {

enum class WandMode { wand, object };

} // namespace velmora
