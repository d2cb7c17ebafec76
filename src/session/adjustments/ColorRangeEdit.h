// ColorRangeEdit: the open Color Range selection edit.
#pragma once

namespace velmora {

/// Present on the session while a Color Range selection is edited; its
/// settings and preview arrive with the selection tools.
class ColorRangeEdit {};

} // namespace velmora
