// AdjustmentAppliers: the one stage through which adjustment and filter layers change what lies
// beneath them, for every caller that draws a document.
#pragma once

#include "kernels/Resampler.h"
#include "model/AdjustmentKind.h"
#include "render/ColorAdjustments.h"

#include <cstddef>

namespace velmora {

struct LayerAdjustment;

/// Applies an adjustment in place to premultiplied pixels in `layout`
/// (rgba8, rgba16 or rgbaHalf), `width` × `height`, rows `rowBytes` apart,
/// lying in the document as `frame` says, in row bands. Throws
/// ExportError::render when a buffer cannot be had. Settings the adjustment
/// refuses leave the pixels as they are.
using AdjustmentApplier = void (*)(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                                   ResampleLayout layout, void* pixels, std::size_t rowBytes,
                                   int width, int height);

/// The stage of an adjustment kind, or null for the kinds it does not apply
/// yet: those layers leave what lies beneath them as it is. The colour kinds
/// go through tables that reproduce their adjustments (AdjustmentColorTables):
/// curves, gradient map, invert, black & white, colour balance and exposure
/// through the 33³ colour cube, levels through its 1024-entry table; half-float
/// pixels beyond 1 are divided by their largest component around the lookup,
/// except for exposure, whose 8192-entry table covers inputs up to 16. Grain
/// adds its noise keyed to document positions. The result does not depend on
/// which caller draws the layer.
AdjustmentApplier adjustmentApplier(AdjustmentKind kind);

} // namespace velmora
