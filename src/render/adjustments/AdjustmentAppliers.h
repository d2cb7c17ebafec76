// AdjustmentAppliers: the one stage through which adjustment and filter layers change what lies
// beneath them, for every caller that draws a document.
#pragma once

#include "kernels/resample/Resampler.h"
#include "model/adjustments/AdjustmentKind.h"
#include "render/adjustments/ColorAdjustments.h"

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
/// run their own routine (applyColorAdjustment) on 8-bit pixels; on deep
/// pixels curves go through their three 256-entry channel tables, levels
/// through its 1024-entry table, exposure through its 8192-entry table over
/// inputs up to 16, and gradient map, black & white and colour balance
/// through the 33³ colour cube (AdjustmentColorTables); half-float pixels
/// beyond 1 are divided by their largest component around the curves, levels
/// and cube lookups. Invert turns each colour c into alpha − c. Grain
/// adds its noise keyed to document positions. Gaussian blur (blurRadius, 10
/// when absent) and sharpen (its filter-layer group: amount, radius; 100 and 1
/// when absent) blur at their radius times the frame's scale, transparent
/// beyond the pixels. Vignette frames the document (its filter-layer group or
/// the filter's defaults); tonal contrast weighs each pixel against its
/// surroundings blurred at its radius; both run the finishing kernels at
/// half-float precision on pixels of every depth, keeping colours beyond
/// white (ExtendedRange). Bloom / glow, RGB split and lens
/// effects run the stages of FilterLayerStages; hue/saturation goes through
/// its own cube (hueSaturationCubeData); add noise, motion blur and
/// progressive blur run as NoiseAndBlurStages says. The result does not
/// depend on which caller draws the layer.
AdjustmentApplier adjustmentApplier(AdjustmentKind kind);

/// Tests only: while on, every stage adjustmentApplier gives fails as a
/// kernel that runs out of memory does (KernelError::outOfMemory).
void failAdjustmentsForTesting(bool fail);

/// How many device pixels beyond each output pixel the stage of
/// `adjustment` reads, drawn at `scale` device pixels a document unit: 0 for
/// the kinds that work pixel by pixel. A composite gives an adjustment layer
/// the pixels beneath it this far beyond what it draws, so that any part of
/// the picture comes out as in the whole.
int adjustmentMargin(const LayerAdjustment& adjustment, double scale);

} // namespace velmora
