// WarpStroke: the running smudge or liquify stroke.
#pragma once

namespace velmora {

/// Present on the session while a smudge or liquify stroke runs; its state
/// arrives with the painting tools.
class WarpStroke {};

} // namespace velmora
