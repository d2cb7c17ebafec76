// Boolean operations on selection outlines, exact on the grid of 1/4096 pixel.
#pragma once

#include <QPainterPath>

namespace velmora {

// Each operation takes the regions the outlines fill under the non-zero
// winding rule (whatever fill rule the paths carry), flattens curves, snaps
// every point to the 1/4096-pixel grid and returns the result as closed
// polygons filled under the non-zero winding rule: outer boundaries run one
// way, holes the other. The result is not normalised. Coordinates lie within
// about ±2.4 × 10^11 pixels; points beyond are clamped there and points that
// are not finite are dropped. The run time grows as n log n in the vertices.
// An operation whose boolean run fails (out of memory, or an intersection
// order the clipper cannot settle) throws ExportError::render rather than
// return a partial region.

/// The region covered by `a` or `b`.
QPainterPath uniteSelectionPaths(const QPainterPath& a, const QPainterPath& b);
/// The region covered by both `a` and `b`.
QPainterPath intersectSelectionPaths(const QPainterPath& a, const QPainterPath& b);
/// The region covered by `a` and not by `b`.
QPainterPath subtractSelectionPaths(const QPainterPath& a, const QPainterPath& b);

/// While `fail` is true every operation above fails as a failed boolean run
/// does, so tests can reach the callers' handling of it.
void failSelectionBooleansForTesting(bool fail);

} // namespace velmora
