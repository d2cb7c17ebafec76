// TraceMaskPath: the outline of a byte mask as a selection path.
#pragma once

#include <QPainterPath>

#include <cstdint>
#include <optional>

namespace velmora {

/// The boundaries of the non-zero pixels of a `width` × `height` mask (row
/// stride = width) as closed polygons along pixel edges, in mask pixels,
/// filled with the non-zero winding rule: each outer boundary runs one way,
/// each hole the other. An empty path for a mask without pixels; nothing
/// when the outline cannot be made (bad sizes, too many edges, no memory).
/// Safe on any thread.
std::optional<QPainterPath> traceMaskPath(const std::uint8_t* mask, int width, int height);

} // namespace velmora
