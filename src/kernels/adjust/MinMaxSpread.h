// Square maximum (dilation) and minimum (erosion) of an 8-bit plane, at a cost
// per value that does not grow with the radius.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

enum class SpreadOperation { maximum, minimum };

/// Replaces every value of the `width` × `height` byte plane (`stride` bytes a
/// row) by the maximum or minimum over the (2 radius + 1)² square around it.
/// Positions beyond the plane count as 0: they never raise a maximum, and a
/// minimum whose square reaches past the plane is 0. Rows outside
/// [liveFirstRow, liveEndRow) must hold 0; the row pass skips them. Runs a row
/// pass and a column pass of van Herk / Gil-Werman running extremes. Throws
/// std::bad_alloc when the band scratch cannot be had.
void spreadPlane(std::uint8_t* plane, std::size_t stride, std::size_t width, std::size_t height,
                 std::size_t radius, SpreadOperation operation, std::size_t liveFirstRow,
                 std::size_t liveEndRow);

} // namespace velmora
