// BrushStroke: the raster edit of a running brush, eraser, blur, clone or healing stroke.
#pragma once

namespace velmora {

/// Present on the session while a paint stroke runs; the stroke's grid and
/// tiles arrive with the painting tools.
class BrushStroke {};

} // namespace velmora
