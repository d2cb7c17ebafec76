// LayerEffectsPass: a layer's effects rendered by the layer-effects kernel,
// over a whole padded layer image or one area of it.
#pragma once

#include "kernels/effects/LayerEffectsKernel.h"
#include "model/effects/LayerEffects.h"

#include <QImage>
#include <QRect>

namespace velmora::LayerEffectsPass {

/// The kernel settings of `effects`. An effect takes part when it is
/// present, not switched off and: a stroke or a glow has a size and an
/// opacity above 0, a shadow or the colour overlay an opacity above 0.
/// Shadows move by (−cos θ, sin θ) × distance and blur with σ = blur ÷ 2;
/// glows blur with σ = size ÷ 2; the stroke spreads by max(1, round(size)).
LayerEffectsPassSettings settings(const LayerEffects& effects);

/// Whether no effect of `effects` takes part.
bool drawsNothing(const LayerEffects& effects);

/// How far from a pixel of the result the pass reads the layer's pixels.
int reach(const LayerEffects& effects);

/// The effected image of `image` (read as 8-bit premultiplied RGBA, already
/// padded with room for the effects), of the same size, 8-bit premultiplied
/// RGBA. Throws ExportError::tooLarge for an image of no pixels or more than
/// 80,000,000, ExportError::render for any other failure.
QImage render(const QImage& image, const LayerEffects& effects);

/// The pixels `render` gives over `area` (within the image), reading only
/// the image within `reach` of it. Throws as `render`.
QImage renderArea(const QImage& image, const LayerEffects& effects, const QRect& area);

} // namespace velmora::LayerEffectsPass
