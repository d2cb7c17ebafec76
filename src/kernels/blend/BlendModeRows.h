// The row loops of the blend modes behind blendRow and blendRegion. Each pixel
// layout instantiates them in a file of its own (BlendModeRows8.cpp,
// BlendModeRows16.cpp, BlendModeRowsHalf.cpp), so the layouts compile side by side.
#pragma once

#include "kernels/blend/BlendModeKernels.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmora {

/// One row of a blend mode: source, backdrop, width, opacity (0…1) and the
/// coverage row or null, as blendRow takes them.
using BlendRowKernel = void (*)(const void*, void*, int, float, const std::uint8_t*);
/// A row of every mode, in the order of BlendKernelMode.
using BlendRowKernels = std::array<BlendRowKernel, blendKernelModeCount>;

/// The rows of 8-bit, 16-bit and half-float pixels; `covered` picks those that
/// scale the source by coverage.
const BlendRowKernels& rgba8BlendRows(bool covered);
const BlendRowKernels& rgba16BlendRows(bool covered);
const BlendRowKernels& halfBlendRows(bool covered);

namespace {

using Mode = BlendKernelMode;

// Every helper the row loops call is forced inline: the AVX2 build of a row
// would otherwise call the baseline helpers and not vectorise.

// How one layout reads and writes a channel: the sample type, the precision
// the blend is computed in, and whether colours may lie outside 0…1.
struct Rgba8Layout {
  using Sample = std::uint8_t;
  using Real = float;
  static constexpr bool extended = false;
  static constexpr double maximum = 255;
  [[gnu::always_inline]] inline static Real read(Sample v) { return Real(v) * Real(1.0 / 255.0); }
  [[gnu::always_inline]] inline static Sample write(Real v) {
    return Sample(std::min(std::max(v, Real(0)), Real(1)) * Real(255) + Real(0.5));
  }
};

struct Rgba16Layout {
  using Sample = std::uint16_t;
  using Real = double;
  static constexpr bool extended = false;
  static constexpr double maximum = 65535;
  [[gnu::always_inline]] inline static Real read(Sample v) { return Real(v) * (1.0 / 65535.0); }
  [[gnu::always_inline]] inline static Sample write(Real v) {
    return Sample(int(std::min(std::max(v, Real(0)), Real(1)) * Real(65535) + Real(0.5)));
  }
};

struct HalfLayout {
  using Sample = std::uint16_t;
  using Real = float;
  static constexpr bool extended = true;
  [[gnu::always_inline]] inline static Real read(Sample v) { return halfToFloat(v); }
  [[gnu::always_inline]] inline static Sample write(Real v) {
    return floatToHalf(std::min(std::max(v, Real(-65504)), Real(65504)));
  }
};

template <typename Real> [[gnu::always_inline]] inline Real clampUnit(Real v) {
  return std::min(std::max(v, Real(0)), Real(1));
}

/// The unpremultiplied colour, 0 where the alpha is 0, clamped to 0…1.
template <typename Real> [[gnu::always_inline]] inline Real unitColour(Real c, Real a) {
  const Real unpremultiplied = c / a;
  return a > Real(0) ? clampUnit(unpremultiplied) : Real(0);
}

template <typename Real> [[gnu::always_inline]] inline Real colourBurn(Real b, Real s) {
  const Real burnt = Real(1) - std::min(Real(1), (Real(1) - b) / s);
  const Real r = s <= Real(0) ? Real(0) : burnt;
  return b >= Real(1) ? Real(1) : r;
}

template <typename Real> [[gnu::always_inline]] inline Real colourDodge(Real b, Real s) {
  const Real dodged = std::min(Real(1), b / (Real(1) - s));
  const Real r = s >= Real(1) ? Real(1) : dodged;
  return b <= Real(0) ? Real(0) : r;
}

template <typename Real> [[gnu::always_inline]] inline Real hardLightOf(Real b, Real s) {
  const Real t = Real(2) * s - Real(1);
  const Real screened = b + t - b * t;
  return s <= Real(0.5) ? b * (Real(2) * s) : screened;
}

template <typename Real> [[gnu::always_inline]] inline Real softLightOf(Real b, Real s) {
  const Real d = b <= Real(0.25) ? ((Real(16) * b - Real(12)) * b + Real(4)) * b : std::sqrt(b);
  const Real darker = b - (Real(1) - Real(2) * s) * b * (Real(1) - b);
  const Real lighter = b + (Real(2) * s - Real(1)) * (d - b);
  return s <= Real(0.5) ? darker : lighter;
}

template <typename Real> [[gnu::always_inline]] inline Real hardMixTolerance() {
  return std::is_same_v<Real, float> ? Real(2e-6) : Real(1e-12);
}

/// B(Cb, Cs) of the separable modes computed on colours within 0…1.
template <Mode M, typename Real> [[gnu::always_inline]] inline Real mixUnit(Real b, Real s) {
  using enum BlendKernelMode;
  if constexpr (M == colorBurn)
    return colourBurn(b, s);
  else if constexpr (M == colorDodge)
    return colourDodge(b, s);
  else if constexpr (M == overlay)
    return hardLightOf(s, b);
  else if constexpr (M == softLight)
    return softLightOf(b, s);
  else if constexpr (M == hardLight)
    return hardLightOf(b, s);
  else if constexpr (M == vividLight) {
    const Real burnt = colourBurn(b, Real(2) * s);
    const Real dodged = colourDodge(b, Real(2) * s - Real(1));
    return s <= Real(0.5) ? burnt : dodged;
  } else if constexpr (M == linearLight)
    return clampUnit(b + Real(2) * s - Real(1));
  else if constexpr (M == pinLight) {
    const Real low = std::min(b, Real(2) * s);
    const Real high = std::max(b, Real(2) * s - Real(1));
    return s <= Real(0.5) ? low : high;
  } else if constexpr (M == hardMix)
    return b + s >= Real(1) - hardMixTolerance<Real>() ? Real(1) : Real(0);
  else {
    static_assert(M == divide);
    const Real divided = std::min(Real(1), b / s);
    const Real r = s <= Real(0) ? Real(1) : divided;
    return b <= Real(0) ? Real(0) : r;
  }
}

template <Mode M> constexpr bool isNonSeparable() {
  return M == Mode::hue || M == Mode::saturation || M == Mode::color || M == Mode::luminosity;
}

/// The separable modes whose term αs·αb·B is computed from the premultiplied
/// values directly.
template <Mode M> constexpr bool isPremultipliedForm() {
  using enum BlendKernelMode;
  return M == darken || M == multiply || M == linearBurn || M == lighten || M == screen ||
         M == linearDodge || M == difference || M == exclusion || M == subtract;
}

/// αs·αb·B of a premultiplied-form mode; s and b are premultiplied channels,
/// sa and ba the alphas.
template <Mode M, bool Extended, typename Real>
Real premultipliedTerm(Real s, Real b, Real sa, Real ba) {
  using enum BlendKernelMode;
  const Real sb = s * ba; // αs·αb·Cs
  const Real bs = b * sa; // αs·αb·Cb
  if constexpr (M == darken)
    return std::min(sb, bs);
  else if constexpr (M == multiply)
    return s * b;
  else if constexpr (M == linearBurn)
    return std::max(Real(0), sb + bs - sa * ba);
  else if constexpr (M == lighten)
    return std::max(sb, bs);
  else if constexpr (M == screen)
    return sb + bs - s * b;
  else if constexpr (M == linearDodge) {
    if constexpr (Extended)
      return sb + bs;
    else
      return std::min(sa * ba, sb + bs);
  } else if constexpr (M == difference)
    return std::abs(sb - bs);
  else if constexpr (M == exclusion)
    return sb + bs - Real(2) * s * b;
  else {
    static_assert(M == subtract);
    return std::max(Real(0), bs - sb);
  }
}

template <typename Real> struct Rgb { Real r, g, b; };

template <typename Real> [[gnu::always_inline]] inline Real luminosityOf(const Rgb<Real>& c) {
  return Real(0.3) * c.r + Real(0.59) * c.g + Real(0.11) * c.b;
}

template <typename Real> [[gnu::always_inline]] inline Real smallest(const Rgb<Real>& c) {
  return std::min(std::min(c.r, c.g), c.b);
}

template <typename Real> [[gnu::always_inline]] inline Real largest(const Rgb<Real>& c) {
  return std::max(std::max(c.r, c.g), c.b);
}

template <typename Real>
[[gnu::always_inline]] inline Rgb<Real> setLuminosity(Rgb<Real> c, Real l) {
  const Real d = l - luminosityOf(c);
  c = {c.r + d, c.g + d, c.b + d};
  // Pull the colour back into 0…1 towards its luminosity. Rounding may leave
  // a grey just outside the range with the luminosity on its edge; the scales
  // then fall to 0 instead of dividing 0 by 0.
  const Real lum = luminosityOf(c);
  const Real n = smallest(c);
  const Real x = largest(c);
  const Real lowRatio = std::max(lum, Real(0)) / (lum - n);
  const Real low = lum > n ? lowRatio : Real(0);
  const bool under = n < Real(0);
  c.r = under ? lum + (c.r - lum) * low : c.r;
  c.g = under ? lum + (c.g - lum) * low : c.g;
  c.b = under ? lum + (c.b - lum) * low : c.b;
  const Real highRatio = std::max(Real(1) - lum, Real(0)) / (x - lum);
  const Real high = x > lum ? highRatio : Real(0);
  const bool over = x > Real(1);
  c.r = over ? lum + (c.r - lum) * high : c.r;
  c.g = over ? lum + (c.g - lum) * high : c.g;
  c.b = over ? lum + (c.b - lum) * high : c.b;
  return {clampUnit(c.r), clampUnit(c.g), clampUnit(c.b)};
}

template <typename Real> [[gnu::always_inline]] inline Real saturationOf(const Rgb<Real>& c) {
  return largest(c) - smallest(c);
}

template <typename Real>
[[gnu::always_inline]] inline Rgb<Real> setSaturation(const Rgb<Real>& c, Real s) {
  const Real n = smallest(c);
  const Real range = largest(c) - n;
  const Real scale = s / range;
  const bool grey = !(range > Real(0));
  return {grey ? Real(0) : (c.r - n) * scale, grey ? Real(0) : (c.g - n) * scale,
          grey ? Real(0) : (c.b - n) * scale};
}

template <Mode M, typename Real>
[[gnu::always_inline]] inline Rgb<Real> mixNonSeparable(const Rgb<Real>& b, const Rgb<Real>& s) {
  using enum BlendKernelMode;
  if constexpr (M == hue)
    return setLuminosity(setSaturation(s, saturationOf(b)), luminosityOf(b));
  else if constexpr (M == saturation)
    return setLuminosity(setSaturation(b, saturationOf(s)), luminosityOf(b));
  else if constexpr (M == color)
    return setLuminosity(s, luminosityOf(b));
  else {
    static_assert(M == luminosity);
    return setLuminosity(b, luminosityOf(s));
  }
}

/// The blend of one pixel: `s` the source channels already scaled by the
/// opacity (and coverage), `b` the backdrop's as read, `out` the results as
/// they are then stored (neither rounded nor clamped yet).
///
/// `OpaqueBackdrop` says that the backdrop's alpha is exactly 1 and its
/// colours lie within 0…1, as every opaque 8- or 16-bit backdrop reads: Cb is
/// then b itself (b / 1 clamped), αs·αb is αs, and the term s·(1 − αb) is +0,
/// which leaves the non-negative sum it is added to as it is; so the same
/// results come out with those steps left out.
///
/// `OpaqueSource` (only with OpaqueBackdrop) says the same of the source
/// scaled by its weight: αs is exactly 1, so Cs is s clamped, αs·αb is 1,
/// and the term b·(1 − αs) is +0, which changes the sum at most in the sign
/// of a zero, and the stored sample rounds either zero alike.
template <Mode M, bool Extended, typename Real, bool OpaqueBackdrop = false,
          bool OpaqueSource = false>
[[gnu::always_inline]] inline void blendPixel(const Real (&s)[4], const Real (&b)[4],
                                              Real (&out)[4]) {
  static_assert(!(Extended && OpaqueBackdrop));
  static_assert(OpaqueBackdrop || !OpaqueSource);
  const Real s0 = s[0], s1 = s[1], s2 = s[2];
  Real sa = OpaqueSource ? Real(1) : s[3];
  const Real b0 = b[0], b1 = b[1], b2 = b[2];
  Real ba = OpaqueBackdrop ? Real(1) : b[3];
  if constexpr (M == Mode::normal && OpaqueSource) {
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = Real(1);
  } else if constexpr (M == Mode::normal) {
    const Real keep = Real(1) - sa;
    out[0] = s0 + b0 * keep;
    out[1] = s1 + b1 * keep;
    out[2] = s2 + b2 * keep;
    out[3] = OpaqueBackdrop ? sa + keep : sa + ba * keep;
  } else {
    if constexpr (Extended) {
      sa = clampUnit(sa);
      ba = clampUnit(ba);
    }
    Real t0, t1, t2;
    if constexpr (isPremultipliedForm<M>()) {
      t0 = premultipliedTerm<M, Extended>(s0, b0, sa, ba);
      t1 = premultipliedTerm<M, Extended>(s1, b1, sa, ba);
      t2 = premultipliedTerm<M, Extended>(s2, b2, sa, ba);
    } else {
      const Real both = OpaqueBackdrop ? sa : sa * ba;
      const Rgb<Real> cs{unitColour(s0, sa), unitColour(s1, sa), unitColour(s2, sa)};
      const Rgb<Real> cb =
          OpaqueBackdrop ? Rgb<Real>{b0, b1, b2}
                         : Rgb<Real>{unitColour(b0, ba), unitColour(b1, ba), unitColour(b2, ba)};
      if constexpr (isNonSeparable<M>()) {
        const Rgb<Real> mixed = mixNonSeparable<M>(cb, cs);
        t0 = both * mixed.r;
        t1 = both * mixed.g;
        t2 = both * mixed.b;
      } else {
        t0 = both * mixUnit<M>(cb.r, cs.r);
        t1 = both * mixUnit<M>(cb.g, cs.g);
        t2 = both * mixUnit<M>(cb.b, cs.b);
      }
    }
    const Real backdropKeep = Real(1) - sa;
    if constexpr (OpaqueSource) {
      out[0] = t0;
      out[1] = t1;
      out[2] = t2;
      out[3] = Real(1);
    } else if constexpr (OpaqueBackdrop) {
      out[0] = b0 * backdropKeep + t0;
      out[1] = b1 * backdropKeep + t1;
      out[2] = b2 * backdropKeep + t2;
      out[3] = sa + backdropKeep;
    } else {
      const Real sourceKeep = Real(1) - ba;
      out[0] = s0 * sourceKeep + b0 * backdropKeep + t0;
      out[1] = s1 * sourceKeep + b1 * backdropKeep + t1;
      out[2] = s2 * sourceKeep + b2 * backdropKeep + t2;
      out[3] = sa + ba * backdropKeep;
    }
  }
}

/// Blends one row pixel by pixel; `Covered` says whether coverage scales the
/// source.
template <Mode M, typename Layout, bool Covered>
[[gnu::always_inline]] inline void blendPixelsOf(const typename Layout::Sample* __restrict source,
                                                 typename Layout::Sample* __restrict backdrop,
                                                 int width, float opacity,
                                                 const std::uint8_t* __restrict coverage) {
  using Real = typename Layout::Real;
  const Real weight = Real(opacity);
  const Real coverageWeight = Real(opacity) * Real(1.0 / 255.0);
  for (int x = 0; x < width; ++x) {
    const auto* from = source + 4 * x;
    auto* to = backdrop + 4 * x;
    Real k = weight;
    if constexpr (Covered)
      k = Real(coverage[x]) * coverageWeight;
    Real s[4], b[4], out[4];
    for (int c = 0; c < 4; ++c) {
      s[c] = Layout::read(from[c]) * k;
      b[c] = Layout::read(to[c]);
    }
    blendPixel<M, Layout::extended>(s, b, out);
    for (int c = 0; c < 4; ++c)
      to[c] = Layout::write(out[c]);
  }
}

/// The rule every row of a mode is held to: blendPixelsOf built as the other
/// kernel rows are.
template <Mode M, typename Layout, bool Covered>
VELMORA_KERNEL_ROW void blendRowOf(const typename Layout::Sample* __restrict source,
                                   typename Layout::Sample* __restrict backdrop, int width,
                                   float opacity, const std::uint8_t* __restrict coverage) {
  blendPixelsOf<M, Layout, Covered>(source, backdrop, width, opacity, coverage);
}

/// The same loop built for AVX-512 too (the half-float rows): the same
/// operations in the same order, so the same results bit for bit.
template <Mode M, typename Layout, bool Covered>
VELMORA_WIDE_KERNEL_ROW void blendWideRowOf(const typename Layout::Sample* __restrict source,
                                            typename Layout::Sample* __restrict backdrop, int width,
                                            float opacity,
                                            const std::uint8_t* __restrict coverage) {
  blendPixelsOf<M, Layout, Covered>(source, backdrop, width, opacity, coverage);
}

/// Pixels a block of the planar rows below holds.
inline constexpr int blendBlock = 64;

/// Blends the first n pixels of a block held in planes into whole numbers
/// of 0…top.
template <Mode M, bool OpaqueBackdrop, bool OpaqueSource, typename Real>
[[gnu::always_inline]] inline void
blendPlanes(const Real (&s)[4][blendBlock], const Real (&b)[4][blendBlock],
            std::int32_t (&out)[4][blendBlock], int n, Real top) {
  for (int i = 0; i < n; ++i) {
    const Real sp[4] = {s[0][i], s[1][i], s[2][i], s[3][i]};
    const Real bp[4] = {b[0][i], b[1][i], b[2][i], b[3][i]};
    Real result[4];
    blendPixel<M, false, Real, OpaqueBackdrop, OpaqueSource>(sp, bp, result);
    for (int c = 0; c < 4; ++c)
      out[c][i] = std::int32_t(clampUnit(result[c]) * top + Real(0.5));
  }
}

/// Blends one row of 8- or 16-bit pixels a block at a time: the channels of
/// a block are spread into planes of Real, blended plane-wise and packed
/// again, so the blend itself runs a whole vector of pixels at a step with
/// no narrow sample in its loop. The same operations on the same values as
/// blendRowOf, so the same results bit for bit.
template <Mode M, typename Layout, bool Covered>
VELMORA_WIDE_KERNEL_ROW void blendPlanarRowOf(const typename Layout::Sample* __restrict source,
                                              typename Layout::Sample* __restrict backdrop,
                                              int width, float opacity,
                                              const std::uint8_t* __restrict coverage) {
  using Real = typename Layout::Real;
  using Sample = typename Layout::Sample;
  static_assert(!Layout::extended);
  const Real weight = Real(opacity);
  const Real coverageWeight = Real(opacity) * Real(1.0 / 255.0);
  constexpr int block = blendBlock;
  constexpr Real top = Real(Layout::maximum);
  // 8-bit pixels are read and written as whole 32-bit words (R in the low
  // byte), so the loops run across pixels without gathering bytes.
  constexpr bool words = std::is_same_v<Sample, std::uint8_t>;
  // Whether the largest sample reads as exactly 1.
  const bool opaqueReadsAsOne =
      Real(std::int32_t(Layout::maximum)) * Real(1.0 / Layout::maximum) == Real(1);
  alignas(64) Real s[4][block];
  alignas(64) Real b[4][block];
  // Whether every source alpha of a block at its full value reads as exactly
  // 1 once weighted: no coverage, and full opacity.
  bool weightKeepsOne = false;
  if constexpr (!Covered)
    weightKeepsOne = opaqueReadsAsOne && weight == Real(1);
  alignas(64) std::int32_t out[4][block];
  for (int x0 = 0; x0 < width; x0 += block) {
    const int n = std::min(block, width - x0);
    const Sample* from = source + 4 * std::ptrdiff_t(x0);
    Sample* to = backdrop + 4 * std::ptrdiff_t(x0);
    std::int32_t alphas = std::int32_t(Layout::maximum);
    std::int32_t sourceAlphas = std::int32_t(Layout::maximum);
    for (int i = 0; i < n; ++i) {
      Real k = weight;
      if constexpr (Covered)
        k = Real(coverage[x0 + i]) * coverageWeight;
      std::int32_t sv[4], bv[4];
      if constexpr (words) {
        const std::uint32_t sw = loadPixelWord(from + 4 * i), bw = loadPixelWord(to + 4 * i);
        for (int c = 0; c < 4; ++c) {
          sv[c] = std::int32_t((sw >> (8 * c)) & 0xff);
          bv[c] = std::int32_t((bw >> (8 * c)) & 0xff);
        }
      } else {
        for (int c = 0; c < 4; ++c) {
          sv[c] = from[4 * i + c];
          bv[c] = to[4 * i + c];
        }
      }
      alphas &= bv[3];
      sourceAlphas &= sv[3];
      for (int c = 0; c < 4; ++c) {
        s[c][i] = Real(sv[c]) * Real(1.0 / Layout::maximum) * k;
        b[c][i] = Real(bv[c]) * Real(1.0 / Layout::maximum);
      }
    }
    // A block over an opaque backdrop (the common case once a picture lies
    // beneath) skips what an alpha of 1 leaves unchanged; one of an opaque
    // picture over another (a photo blended with a copy of itself) skips
    // the source's share as well.
    const bool opaqueBackdrop = alphas == std::int32_t(Layout::maximum) && opaqueReadsAsOne;
    if (opaqueBackdrop && weightKeepsOne && sourceAlphas == std::int32_t(Layout::maximum))
      blendPlanes<M, true, true>(s, b, out, n, top);
    else if (opaqueBackdrop)
      blendPlanes<M, true, false>(s, b, out, n, top);
    else
      blendPlanes<M, false, false>(s, b, out, n, top);
    for (int i = 0; i < n; ++i) {
      if constexpr (words) {
        storePixelWord(to + 4 * i, std::uint32_t(out[0][i]) | std::uint32_t(out[1][i]) << 8 |
                                       std::uint32_t(out[2][i]) << 16 |
                                       std::uint32_t(out[3][i]) << 24);
      } else {
        for (int c = 0; c < 4; ++c)
          to[4 * i + c] = Sample(out[c][i]);
      }
    }
  }
}

/// The table of `Row<M, Covered>::run` for every mode M.
template <template <Mode, bool> class Row, bool Covered, std::size_t... I>
constexpr BlendRowKernels blendRowTable(std::index_sequence<I...>) {
  return {&Row<Mode(I), Covered>::run...};
}

template <template <Mode, bool> class Row, bool Covered> constexpr BlendRowKernels blendRowTable() {
  return blendRowTable<Row, Covered>(std::make_index_sequence<blendKernelModeCount>());
}

} // namespace

} // namespace velmora
