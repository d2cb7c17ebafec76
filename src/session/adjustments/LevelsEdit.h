// LevelsEdit: the open Levels edit of a layer.
#pragma once

namespace velmora {

/// Present on the session while Levels is open; its settings and preview
/// arrive with the adjustments.
class LevelsEdit {};

} // namespace velmora
