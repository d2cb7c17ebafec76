/*
 * Draws a pending gradient on demand; `filled` is recorded last, so a throw leaves it pending.
 */
#include "session/paint/GradientEdit.h"

#include "render/paint/BrushStroke.h"

namespace velmora {

void GradientEdit::render() {
  if (!fill || fill == filled || !raster)
    return;
  raster->paintGradient(false, fill->shape, fill->colors, fill->opacity, fill->start, fill->end);
  filled = fill;
}

} // namespace velmora
