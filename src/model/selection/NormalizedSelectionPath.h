// normalizedSelectionPath: the clean-up of a selection outline after every boolean combination.
#pragma once

#include <QPainterPath>

namespace velmora {

/// The outline with the boundaries it traces once in each direction removed.
/// Straight-edged subpaths are snapped to a grid of 1/4096 pixel, their edges
/// split at vertices lying on them, coincident edges of opposite direction
/// cancelled in pairs, and closed polygons rebuilt from the edges left;
/// subpaths with curves come first in the result, unchanged. The region filled
/// under the non-zero winding rule stays the same up to the grid rounding.
///
/// Returns `path` itself when nothing cancels, when it has no straight-edged
/// subpath, or when a straight-edged point lies 10^15 grid units (about
/// 2.4 × 10^11 pixels) or more from the origin or is not finite.
QPainterPath normalizedSelectionPath(const QPainterPath& path);

} // namespace velmora
