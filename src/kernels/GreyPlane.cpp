/*
 * Builds a filled plane, reporting a bad size or a failed allocation as KernelError.
 */
#include "kernels/GreyPlane.h"

#include "kernels/KernelError.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace velmora {

GreyPlane makeGreyPlane(int width, int height, float value) {
  if (width <= 0 || height <= 0)
    throw KernelError::invalidInput();
  try {
    // Each side is widened before multiplying, since 65536 × 65536 would overflow int.
    return GreyPlane(std::size_t(width) * std::size_t(height), value);
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    // The vector throws length_error, not bad_alloc, for a count above its max_size.
    throw KernelError::outOfMemory();
  }
}

} // namespace velmora
