/*
 * Throws the too-large export error for dimensions that sizeFits rejects.
 */
#include "model/ExportRaster.h"

#include "model/ExportError.h"

namespace velmora {

void ExportRaster::checkSize(std::int64_t width, std::int64_t height) {
  if (!sizeFits(width, height))
    throw ExportError::tooLarge();
}

} // namespace velmora
