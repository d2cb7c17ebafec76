// LensEffectRenderer: draws a lens effect (anamorphic flare, starburst, mist, prism, bokeh) over
// a picture.
#pragma once

#include "kernels/lens/LensPlanes.h"
#include "kernels/resample/Resampler.h"
#include "model/adjustments/LensEffectSettings.h"

#include <cstddef>

namespace velmora {

/// Renders the effect of `settings` (clamped first) for a picture given as
/// straight sRGB-encoded colour `source` (3 channels, alpha taken as one),
/// every length proportional to `side` pixels (positive). Returns the
/// effect's colour, sRGB-encoded, the size of the source. The work follows
/// these rules, in linear light wherever light is added: lights are keyed
/// from Rec. 709 luma above the threshold (above 95 only the biggest,
/// brightest lights survive); the flare streaks them horizontally, longer
/// and bluer as flareBlue rises; the starburst draws starPoints / 2 lines of
/// spikes turned by starAngle; mist adds a near, a wide and a highlight
/// haze; the prism lays up to eight fading echoes stepped along prismAngle
/// (0 steps right, 90 up), split into red, green and blue by the fringe; and
/// bokeh opens the lights into discs of the chosen aperture. Throws
/// KernelError when a buffer cannot be had.
LensPlane renderLensEffect(const LensPlane& source, double side,
                           const LensEffectSettings& settings);

/// The lens effect over premultiplied pixels in `layout` (width × height,
/// rows `rowBytes` apart) in place: each pixel takes the effect's colour at
/// its own alpha, transparent pixels staying transparent. Throws KernelError
/// when a buffer cannot be had.
void applyLensEffect(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height, double side, const LensEffectSettings& settings);

} // namespace velmora
