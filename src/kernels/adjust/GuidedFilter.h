// GuidedFilter: box means and the edge-preserving guided filter on grey planes.
#pragma once

#include "kernels/planes/GreyPlane.h"

namespace velmora {

// Every plane passed to one call holds width × height values; a radius is at
// least 1. Failures (a bitmap or plane that cannot be made, a plane of the
// wrong length) throw KernelError.

/// The mean over 2r + 1 values along each row, edges replicated (the divisor
/// is always 2r + 1), by a running float sum: constant cost per value.
GreyPlane boxFilterRows(const GreyPlane& plane, int width, int height, int radius);

/// The same along each column.
GreyPlane boxFilterColumns(const GreyPlane& plane, int width, int height, int radius);

/// The guided filter of input `p` by guide `guide` with box means of `radius`
/// and regularisation `epsilon`; the output is clamped to 0 … 1. Where the
/// guide is flat it blurs, where it has edges the output keeps them.
GreyPlane guidedFilter(const GreyPlane& p, const GreyPlane& guide, int width, int height,
                       int radius, float epsilon);

} // namespace velmora
