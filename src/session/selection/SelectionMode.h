// SelectionMode: how a new selection combines with the existing one.
#pragma once

namespace velmora {

enum class SelectionMode { replace, add, subtract };

} // namespace velmora
