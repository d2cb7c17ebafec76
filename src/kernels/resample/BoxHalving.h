// BoxHalving: premultiplied 8-bit pixels halved by averaging each 2 × 2 block.
#pragma once

#include <cstddef>

namespace velmora {

/// Writes rows [firstRow, endRow) and columns [firstColumn, endColumn) of the
/// half-size copy of `source` (`width` × `height` premultiplied RGBA8 pixels)
/// into `target`, whose size is ((width + 1) / 2) × ((height + 1) / 2): each
/// target pixel is the mean of the 2 × 2 source block it covers, rounded to
/// nearest, a block reaching past an odd edge counting the missing pixels as
/// transparent. A region of the target can be brought up to date alone after
/// its source block changed. Runs in row bands; the region must lie inside
/// the target.
void halveBoxRegion(const unsigned char* source, std::size_t sourceRowBytes, int width, int height,
                    unsigned char* target, std::size_t targetRowBytes, int firstColumn,
                    int endColumn, int firstRow, int endRow);

} // namespace velmora
