// BlurToolMode: what the blur tool does under the brush.
#pragma once

namespace velmora {

enum class BlurToolMode { liquify, blur, smudge };

} // namespace velmora
