// TraceMaskPath: the outline of a byte mask as a selection path.
#pragma once

#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

/// The boundaries of the non-zero pixels of a `width` × `height` mask (row
/// stride = width) as closed polygons along pixel edges, in mask pixels,
/// filled with the non-zero winding rule: each outer boundary runs
/// clockwise on screen, each hole the other way, only corners are points,
/// and regions touching at a corner are separate polygons. Nothing for a
/// mask without pixels, a side that is not positive or a mask whose length
/// is not width × height. Throws MagicWandFailure::tooDetailed for an
/// outline of more than maskContourEdgeLimit edges and
/// MagicWandFailure::memory when memory runs out. Safe on any thread.
std::optional<QPainterPath> traceMaskPath(std::span<const std::uint8_t> mask, int width,
                                          int height);

} // namespace velmora
