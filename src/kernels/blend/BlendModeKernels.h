// BlendModeKernels: the 24 layer blend modes on premultiplied RGBA pixels.
#pragma once

#include "kernels/resample/Resampler.h" // ResampleLayout (rgba8, rgba16, rgbaHalf)

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The blend modes, in the order of the layer blend modes.
///
/// Every mode composites a source pixel (s, αs) onto a backdrop pixel (b, αb),
/// both premultiplied, as
///   result colour = s·(1 − αb) + b·(1 − αs) + αs·αb·B(Cb, Cs)
///   result alpha  = αs + αb·(1 − αs)
/// where Cs = s / αs and Cb = b / αb are the unpremultiplied colours (0 where
/// the alpha is 0) and B is the mode's mixing function:
///   normal Cs; darken min(Cb, Cs); multiply Cb·Cs; colorBurn 1 when Cb = 1,
///   else 0 when Cs = 0, else 1 − min(1, (1 − Cb) / Cs); linearBurn
///   max(0, Cb + Cs − 1); lighten max(Cb, Cs); screen Cb + Cs − Cb·Cs;
///   colorDodge 0 when Cb = 0, else 1 when Cs = 1, else min(1, Cb / (1 − Cs));
///   linearDodge min(1, Cb + Cs); overlay hardLight with the roles swapped;
///   softLight Cb − (1 − 2Cs)·Cb·(1 − Cb) when Cs ≤ ½, else
///   Cb + (2Cs − 1)·(D(Cb) − Cb) with D(x) = ((16x − 12)x + 4)x for x ≤ ¼ and
///   √x above; hardLight Cb·2Cs when Cs ≤ ½, else screen(Cb, 2Cs − 1);
///   vividLight colorBurn(Cb, 2Cs) when Cs ≤ ½, else colorDodge(Cb, 2Cs − 1);
///   linearLight Cb + 2Cs − 1 clamped to 0…1; pinLight min(Cb, 2Cs) when
///   Cs ≤ ½, else max(Cb, 2Cs − 1); hardMix 1 when Cb + Cs ≥ 1 (within a
///   relative 2·10⁻⁶ in single and 10⁻¹² in double precision, so that pairs
///   such as 128 and 127 of 255 that sum to exactly 1 never fall short by
///   rounding), else 0; difference |Cb − Cs|; exclusion Cb + Cs − 2·Cb·Cs;
///   subtract max(0, Cb − Cs); divide 0 when Cb = 0, else 1 when Cs = 0,
///   else min(1, Cb / Cs);
///   hue SetLum(SetSat(Cs, Sat(Cb)), Lum(Cb)); saturation
///   SetLum(SetSat(Cb, Sat(Cs)), Lum(Cb)); color SetLum(Cs, Lum(Cb));
///   luminosity SetLum(Cb, Lum(Cs)), with Lum = 0.3 R + 0.59 G + 0.11 B, Sat =
///   max − min, SetSat scaling the channels so that the smallest becomes 0 and
///   the largest the given saturation, and SetLum shifting the channels to
///   the given luminosity and then pulling them back into 0…1 towards it.
/// `normal` reduces to s + b·(1 − αs) and at full opacity gives what
/// compositeSourceOver gives, bit for bit (save that a half result beyond
/// ±65504 stops there instead of becoming infinite).
///
/// 8-bit pixels are computed in single, 16-bit pixels in double precision,
/// and every integer result is rounded to nearest and clamped to the
/// layout's range. Half-float pixels are computed in single precision and
/// may hold extended values (below 0, above 1): normal, darken, multiply,
/// lighten, screen, difference, exclusion, linearBurn, linearDodge and
/// subtract apply their formulas to the extended colours as they are, except
/// that linearDodge is a plain sum and linearBurn and subtract keep only their
/// floor at 0; every other mode (a threshold at ½ or 1, a quotient, a root or
/// a gamut clip assumes colours within 0…1) clamps Cs and Cb to 0…1 first.
/// Alphas outside 0…1 are clamped, except by `normal`. Half results are
/// clamped to ±65504 before they are stored.
enum class BlendKernelMode : std::uint8_t {
  normal,
  darken,
  multiply,
  colorBurn,
  linearBurn,
  lighten,
  screen,
  colorDodge,
  linearDodge,
  overlay,
  softLight,
  hardLight,
  vividLight,
  linearLight,
  pinLight,
  hardMix,
  difference,
  exclusion,
  subtract,
  divide,
  hue,
  saturation,
  color,
  luminosity,
};

inline constexpr int blendKernelModeCount = 24;

/// Blends `width` premultiplied source pixels onto the premultiplied backdrop row in place, the
/// source scaled by `opacity` (0…1) and, when `coverage` is not null, by coverage[x]/255. `layout`
/// is rgba8, rgba16 or rgbaHalf; an opacity outside 0…1 is clamped (NaN counts as 0). A width of 0
/// or less does nothing. Throws KernelError::invalidInput for another layout or a null row.
void blendRow(BlendKernelMode mode, ResampleLayout layout, const void* source, void* backdrop,
              int width, float opacity, const std::uint8_t* coverage);

/// The same over a region, in parallel row bands (coverage may be null; coverageRowBytes then
/// ignored). Throws KernelError::invalidInput also for rows shorter than the width.
void blendRegion(BlendKernelMode mode, ResampleLayout layout, const void* source,
                 std::size_t sourceRowBytes, void* backdrop, std::size_t backdropRowBytes,
                 int width, int height, float opacity, const std::uint8_t* coverage,
                 std::size_t coverageRowBytes);

} // namespace velmora
