#include "kernels/adjust/MinMaxSpread.h"

#include "kernels/rows/LaneStrips.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

constexpr std::size_t spreadLaneCount = 32;

template <SpreadOperation op> std::uint8_t extreme(std::uint8_t a, std::uint8_t b) {
  if constexpr (op == SpreadOperation::maximum)
    return std::max(a, b);
  else
    return std::min(a, b);
}

/// Spreads one strip held in lane order in `line` (`length` values padded by
/// `radius` zeros on each end, so `length` + 2 radius entries). Afterwards
/// `out[x]` for x in [0, length) holds the extreme over line[x … x + 2 radius]
/// in lane order; `out` may not alias `line`, whose contents are used up.
template <SpreadOperation op>
void spreadLanes(std::uint8_t* line, std::uint8_t* suffix, std::size_t length, std::size_t radius,
                 std::uint8_t* out) {
  const std::size_t padded = length + 2 * radius;
  const std::size_t window = 2 * radius + 1;
  // Suffix extremes within each block of `window` entries, from the line.
  for (std::size_t block = 0; block < padded; block += window) {
    const std::size_t last = std::min(block + window, padded) - 1;
    std::memcpy(suffix + last * spreadLaneCount, line + last * spreadLaneCount, spreadLaneCount);
    for (std::size_t i = last; i-- > block;)
      for (std::size_t l = 0; l < spreadLaneCount; ++l)
        suffix[i * spreadLaneCount + l] =
            extreme<op>(line[i * spreadLaneCount + l], suffix[(i + 1) * spreadLaneCount + l]);
  }
  // Prefix extremes within each block, in place.
  for (std::size_t i = 1; i < padded; ++i) {
    if (i % window == 0)
      continue;
    for (std::size_t l = 0; l < spreadLaneCount; ++l)
      line[i * spreadLaneCount + l] =
          extreme<op>(line[i * spreadLaneCount + l], line[(i - 1) * spreadLaneCount + l]);
  }
  // The window [x, x + 2r] is a suffix of one block and a prefix of the next.
  for (std::size_t x = 0; x < length; ++x)
    for (std::size_t l = 0; l < spreadLaneCount; ++l)
      out[x * spreadLaneCount + l] = extreme<op>(suffix[x * spreadLaneCount + l],
                                                 line[(x + window - 1) * spreadLaneCount + l]);
}

template <SpreadOperation op>
void spread(std::uint8_t* plane, std::size_t stride, std::size_t width, std::size_t height,
            std::size_t radius, std::size_t liveFirstRow, std::size_t liveEndRow) {
  // Along rows: strips of `lanes` rows transposed into lane order.
  {
    const std::size_t padded = width + 2 * radius;
    LaneStrips<std::uint8_t> strips(height, spreadLaneCount, 3 * padded * spreadLaneCount);
    strips.run([&](std::size_t y0, std::size_t rows, std::uint8_t* scratch) {
      if (y0 + rows <= liveFirstRow || y0 >= liveEndRow)
        return;
      std::uint8_t* line = scratch;
      std::uint8_t* suffix = line + padded * spreadLaneCount;
      std::uint8_t* out = suffix + padded * spreadLaneCount;
      std::memset(line, 0, padded * spreadLaneCount);
      for (std::size_t l = 0; l < rows; ++l) {
        const std::uint8_t* row = plane + (y0 + l) * stride;
        for (std::size_t x = 0; x < width; ++x)
          line[(radius + x) * spreadLaneCount + l] = row[x];
      }
      spreadLanes<op>(line, suffix, width, radius, out);
      for (std::size_t l = 0; l < rows; ++l) {
        std::uint8_t* row = plane + (y0 + l) * stride;
        for (std::size_t x = 0; x < width; ++x)
          row[x] = out[x * spreadLaneCount + l];
      }
    });
  }
  // Along columns: strips of `lanes` columns, rows copied whole.
  const std::size_t padded = height + 2 * radius;
  LaneStrips<std::uint8_t> strips(width, spreadLaneCount, 3 * padded * spreadLaneCount);
  strips.run([&](std::size_t x0, std::size_t columns, std::uint8_t* scratch) {
    std::uint8_t* line = scratch;
    std::uint8_t* suffix = line + padded * spreadLaneCount;
    std::uint8_t* out = suffix + padded * spreadLaneCount;
    std::memset(line, 0, radius * spreadLaneCount);
    std::memset(line + (radius + height) * spreadLaneCount, 0, radius * spreadLaneCount);
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* lane = line + (radius + y) * spreadLaneCount;
      const std::uint8_t* source = plane + y * stride + x0;
      if (columns == spreadLaneCount) {
        std::memcpy(lane, source, spreadLaneCount);
      } else {
        std::memcpy(lane, source, columns);
        std::memset(lane + columns, 0, spreadLaneCount - columns);
      }
    }
    spreadLanes<op>(line, suffix, height, radius, out);
    for (std::size_t y = 0; y < height; ++y) {
      if (columns == spreadLaneCount)
        std::memcpy(plane + y * stride + x0, out + y * spreadLaneCount, spreadLaneCount);
      else
        std::memcpy(plane + y * stride + x0, out + y * spreadLaneCount, columns);
    }
  });
}

} // namespace

void spreadPlane(std::uint8_t* plane, std::size_t stride, std::size_t width, std::size_t height,
                 std::size_t radius, SpreadOperation operation, std::size_t liveFirstRow,
                 std::size_t liveEndRow) {
  if (width == 0 || height == 0)
    return;
  if (operation == SpreadOperation::maximum)
    spread<SpreadOperation::maximum>(plane, stride, width, height, radius, liveFirstRow,
                                     liveEndRow);
  else
    spread<SpreadOperation::minimum>(plane, stride, width, height, radius, liveFirstRow,
                                     liveEndRow);
}

} // namespace velmora
