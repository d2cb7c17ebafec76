/*
 * Turns a stored delay into seconds: 0 or -1 gives 0.1, 1 gives 0.02.
 */
#include "io/gif/GIFFrameRecord.h"

#include <algorithm>

namespace velmora {

double gifFrameDuration(const GIFFrameRecord& frame) {
  const double stored = frame.delayCentiseconds > 0 ? frame.delayCentiseconds / 100.0 : 0.1;
  return std::max(stored, 0.02);
}

} // namespace velmora
