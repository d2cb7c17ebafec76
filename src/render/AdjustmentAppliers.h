// AdjustmentAppliers: the table of pixel operations that adjustment and filter layers apply to
// what lies beneath them.
#pragma once

#include "kernels/Resampler.h"
#include "model/AdjustmentKind.h"

#include <cstddef>

namespace velmora {

struct LayerAdjustment;

/// Applies an adjustment in place to premultiplied pixels in `layout`
/// (rgba8, rgba16 or rgbaHalf), `width` × `height`, rows `rowBytes` apart, in
/// row bands. Throws ExportError::render when a band buffer cannot be had.
using AdjustmentApplier = void (*)(const LayerAdjustment& adjustment, ResampleLayout layout,
                                   void* pixels, std::size_t rowBytes, int width, int height);

/// The operation of an adjustment kind, or null for the kinds whose
/// operation the composite does not apply yet: those layers leave what lies
/// beneath them as it is. Applied today: exposure (in linear light, through
/// half floats) and invert.
AdjustmentApplier adjustmentApplier(AdjustmentKind kind);

} // namespace velmora
