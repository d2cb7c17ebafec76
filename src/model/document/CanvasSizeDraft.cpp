/*
 * Validates the two sides of a canvas-size draft and turns a typed value into pixels.
 */
#include "model/document/CanvasSizeDraft.h"

#include <cmath>

namespace velmora {

static bool isValidSide(double side) {
  if (!std::isfinite(side))
    return false;
  // Rounding first lets 0.5 pass as 1 and 30000.4 as 30000.
  const double rounded = std::round(side);
  return rounded >= 1 && rounded <= 30000;
}

bool CanvasSizeDraft::isValid() const {
  return isValidSide(width) && isValidSide(height);
}

void CanvasSizeDraft::setDimension(double value, bool isWidth) {
  const double opening = isWidth ? originalWidth : originalHeight;
  double pixels = canvasUnitToPixels(value, unit, opening, resolution);
  if (relative)
    pixels += opening;
  (isWidth ? width : height) = pixels;
  // From 800 × 600, a relative width that converts to 200 pixels gives 1000, and the height
  // follows as 750.
  if (locked && originalWidth > 0 && originalHeight > 0) {
    if (isWidth)
      height = pixels * originalHeight / originalWidth;
    else
      width = pixels * originalWidth / originalHeight;
  }
}

} // namespace velmora
