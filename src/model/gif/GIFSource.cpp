/*
 * Holds the GIF byte limit in a static that concurrent first callers initialize once.
 */
#include "model/gif/GIFSource.h"

#include "model/pixels/DocumentPixelBudget.h"

namespace velmora {

std::int64_t gifSourceByteBudget() {
  static const std::int64_t budget = 4 * documentPixelBudget();
  return budget;
}

} // namespace velmora
