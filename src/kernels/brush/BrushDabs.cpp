/*
 * Lays brush dabs into an 8-bit coverage plane and rebuilds tile pixels through such a plane. A
 * dab arrives either as a tip rendered beforehand by renderBrushTip and merged in whole pixels
 * with integers, or as a DabShape evaluated in floating point at each pixel's document position.
 * compositeBrushTile then mixes base, coverage, optional selection and colour or source into the
 * output; it starts from the base, not from earlier output, so it can be repeated as coverage
 * grows. Stamping and compositing split their regions through forRegionRows, each row writing only
 * its own bytes, and no state is kept between calls.
 */
#include "kernels/brush/BrushDabs.h"

#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

/// Regions smaller than this many pixels (a dab on one tile, a tile's
/// composite) run on the calling thread: handing them to the pool would cost
/// more than the work.
constexpr std::size_t smallRegion = std::size_t(1) << 18;

/// Calls `row(y)` for rows 0 … rows − 1: in row bands for a large region,
/// in order on the calling thread for a small one.
template <typename RowFunction>
void forRegionRows(std::size_t rows, std::size_t width, const RowFunction& row) {
  // A 512 × 512 region is exactly 262,144 pixels and goes to the bands; a 256 × 256 one has 65,536
  // and stays here. As either path may be taken, `row` must not depend on the order of rows.
  if (rows * width >= smallRegion) {
    forEachRow(rows, row);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y)
    row(y);
}

// Taking the maximum makes the result independent of the order of dabs, and laying the same tip
// twice changes nothing. Both pointers already stand at the region's first column.
VELMORA_KERNEL_ROW void lightenTipRow(std::uint8_t* __restrict out,
                                      const std::uint8_t* __restrict tip, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = std::max(out[i], tip[i]);
}

/// div255 of a sum of products of levels (at most 255 × 255) in 16-bit
/// lanes: ⌊(v + 128) × 257 / 65,536⌋, the high half of one 16-bit product,
/// equals ⌊(v + 128 + ⌊(v + 128) / 256⌋) / 256⌋ for every such v.
inline std::uint16_t div255Narrow(std::uint16_t v) {
  // The largest v, 65,025, becomes 65,153 here, so the sum still fits 16 bits.
  const std::uint16_t rounded = std::uint16_t(v + 128);
  return std::uint16_t((std::uint32_t(rounded) * 257u) >> 16);
}

VELMORA_KERNEL_ROW void screenTipRow(std::uint8_t* __restrict out,
                                     const std::uint8_t* __restrict tip, std::size_t count) {
  // In 16-bit lanes: tip × (255 − c) is at most 255 × 255.
  for (std::size_t i = 0; i < count; ++i) {
    // The added part is at most 255 − c, so the sum cannot pass 255. With c = 100 and tip = 200,
    // 200 × 155 = 31,000 gives 122, and the pixel becomes 222.
    const std::uint16_t c = out[i];
    out[i] = std::uint8_t(c + div255Narrow(std::uint16_t(tip[i] * std::uint16_t(255 - c))));
  }
}

inline float stampSample(const DabShape& dab, float u, float v) {
  // Bilinear between the four pixel centres around (u, v); 0 beyond the stamp.
  const float fu = std::floor(u - 0.5f);
  // Pixel centres lie at half units, hence the shift by 0.5: u = 2.25 becomes 1.75, which weights
  // column 1 by a quarter and column 2 by three quarters. At u = 0 the left neighbour is column
  // −1, so the stamp fades into the zeros around it.
  const float fv = std::floor(v - 0.5f);
  const float tu = u - 0.5f - fu;
  const float tv = v - 0.5f - fv;
  const int iu = int(fu);
  const int iv = int(fv);
  const auto at = [&](int x, int y) -> float {
    if (x < 0 || y < 0 || x >= dab.stampSize || y >= dab.stampSize)
      return 0.0f;
    return float(dab.stamp[std::size_t(y) * dab.stampRowBytes + std::size_t(x)]);
  };
  const float top = at(iu, iv) + (at(iu + 1, iv) - at(iu, iv)) * tu;
  const float bottom = at(iu, iv + 1) + (at(iu + 1, iv + 1) - at(iu, iv + 1)) * tu;
  return (top + (bottom - top) * tv) / 255.0f;
}

// Unlike the tip rows, `out` is the start of the plane's row and is indexed by the absolute column
// x, because x also feeds the mapping into document space.
VELMORA_KERNEL_ROW void dabRow(std::uint8_t* __restrict out, const DabShape& dab, int y, int x0,
                               int x1) {
  const float fy = float(y) + 0.5f;
  const float diameter = dab.radius * 2.0f;
  for (int x = x0; x < x1; ++x) {
    const float fx = float(x) + 0.5f;
    const float qx = dab.origin[0] + fx * dab.mapping[0] + fy * dab.mapping[2];
    const float qy = dab.origin[1] + fx * dab.mapping[1] + fy * dab.mapping[3];
    // The upper bounds are exclusive, so a shape left with the default canvas size of 0 × 0 draws
    // nothing.
    if (qx < 0.0f || qy < 0.0f || qx >= dab.canvasWidth || qy >= dab.canvasHeight)
      continue;
    const float dx = qx - dab.centre[0];
    const float dy = qy - dab.centre[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    float s = dab.grey;
    float a = dab.alpha;
    switch (dab.kind) {
    case DabShape::Kind::disc:
      // The edge ramp is centred on the radius: with radius 10 and antialias 1, d = 9.75 gives
      // 0.75, d = 10 gives 0.5 and d = 10.5 gives 0. This replaces `dab.alpha`, which a disc
      // therefore ignores. `antialias` is a divisor and has to be above 0.
      a = std::clamp((dab.radius - d) / dab.antialias + 0.5f, 0.0f, 1.0f);
      break;
    case DabShape::Kind::stamp:
      // The dab's square, one diameter wide, is stretched over the whole stamp: with diameter 32
      // and a 64-pixel stamp, dx = 8 samples at (0.25 + 0.5) × 64 = 48. A zero diameter would
      // divide by zero, so it counts as grey 0, which leaves the coverage unchanged in either
      // blend.
      s = diameter > 0.0f ? stampSample(dab, (dx / diameter + 0.5f) * float(dab.stampSize),
                                        (dy / diameter + 0.5f) * float(dab.stampSize))
                          : 0.0f;
      break;
    case DabShape::Kind::falloff:
      s = dab.radius > 0.0f ? brushFalloffAt(*dab.falloff, d / dab.radius, dab.hardness) : 0.0f;
      break;
    }
    const float c = float(out[x]) / 255.0f;
    // With c = 0.5, s = 0.8 and a = 0.5, lighten gives 0.5 + 0.5 × 0.3 = 0.65 and screen gives 0.5
    // + 0.4 × 0.5 = 0.7. For s and a within 0 … 1 neither form lowers the coverage.
    const float blended = dab.lighten ? c + a * (std::max(c, s) - c) : c + a * s * (1.0f - c);
    out[x] = std::uint8_t(std::clamp(roundHalfAway(blended * 255.0f), 0, 255));
  }
}

/// One row of the composite for one effect and pixel size, in spans of 64
/// pixels: each pixel's alpha (and, for source-over, the share of the base
/// kept under the source) is worked out first and spread over its channels,
/// then the channels are rebuilt byte by byte. The switch stays outside the
/// loops so that they vectorise, in 16-bit lanes (every sum of products is at
/// most 255 × 255). Always inlined, so that each target clone of its callers
/// vectorises it for its own instruction set.
template <BrushTileEffect effect, std::size_t channels>
[[gnu::always_inline]] inline void
compositeRowOf(std::uint8_t* __restrict out, const std::uint8_t* __restrict base,
               const std::uint8_t* __restrict coverage, const std::uint8_t* __restrict selection,
               const std::uint8_t* __restrict source, const std::uint8_t* color,
               std::uint32_t strength, std::size_t w) {
  constexpr std::size_t span = 64;
  constexpr std::size_t spanBytes = span * channels;
  // Per-pixel factors are repeated once per channel, so that the rebuild loop below can treat the
  // span as plain bytes with one index. Only source-over fills and reads `under`.
  alignas(64) std::uint8_t alpha[spanBytes];
  alignas(64) std::uint8_t under[spanBytes];
  static_assert(channels == 1 || channels == 4);
  // The paint colour repeated over the span, laid as whole pixels.
  alignas(64) std::uint8_t paint[spanBytes];
  if constexpr (effect == BrushTileEffect::paint) {
    if constexpr (channels == 1) {
      std::memset(paint, color[0], spanBytes);
    } else {
      std::uint32_t pixel = 0;
      // Copying the four colour bytes through an integer and back keeps their order in memory,
      // whatever the machine's byte order.
      std::memcpy(&pixel, color, 4);
      alignas(64) std::uint32_t pixels[span];
      for (std::size_t x = 0; x < span; ++x)
        pixels[x] = pixel;
      std::memcpy(paint, pixels, spanBytes);
    }
  }
  const std::uint16_t level = std::uint16_t(strength);
  for (std::size_t x0 = 0; x0 < w; x0 += span) {
    // The last span may be shorter than 64 pixels; only the first n entries of the buffers are
    // then refreshed and read.
    const std::size_t n = std::min(span, w - x0);
    for (std::size_t x = 0; x < n; ++x) {
      // Without a selection every pixel is selected, and div255(k × 255) is k.
      const std::uint16_t reached =
          selection ? div255Narrow(std::uint16_t(coverage[x0 + x] * selection[x0 + x]))
                    : std::uint16_t(coverage[x0 + x]);
      // Two rounded divisions keep every product within 16 bits. Coverage 128 under a selection of
      // 128 gives 64, and a strength of 128 then leaves an alpha of 32.
      const std::uint8_t a = std::uint8_t(div255Narrow(std::uint16_t(reached * level)));
      for (std::size_t k = 0; k < channels; ++k)
        alpha[x * channels + k] = a;
      if constexpr (effect == BrushTileEffect::sourceOver) {
        const std::uint16_t sourceAlpha =
            channels == 1 ? std::uint16_t(255) : source[(x0 + x) * channels + 3];
        // The base is covered by the source's own alpha scaled by a, not by a alone, so a
        // transparent source pixel leaves the base as it was.
        const std::uint8_t u =
            std::uint8_t(255 - div255Narrow(std::uint16_t(sourceAlpha * std::uint16_t(a))));
        for (std::size_t k = 0; k < channels; ++k)
          under[x * channels + k] = u;
      }
    }
    const std::size_t count = n * channels;
    std::uint8_t* __restrict o = out + x0 * channels;
    const std::uint8_t* __restrict b = base + x0 * channels;
    // Paint and erase may come without a source; the test avoids doing arithmetic on a null
    // pointer.
    const std::uint8_t* __restrict src = source ? source + x0 * channels : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint16_t a = alpha[i];
      const std::uint16_t keep = std::uint16_t(255 - a);
      if constexpr (effect == BrushTileEffect::paint) {
        // As a + keep is 255, the sum stays within 255 × 255, the range div255Narrow needs. Paint
        // 200 over base 50 at a = 128 gives 25,600 + 6,350 = 31,950, which rounds to 125.
        o[i] = std::uint8_t(div255Narrow(std::uint16_t(paint[i] * a + b[i] * keep)));
      } else if constexpr (effect == BrushTileEffect::erase) {
        o[i] = std::uint8_t(div255Narrow(std::uint16_t(b[i] * keep)));
      } else if constexpr (effect == BrushTileEffect::sourceOver) {
        // Premultiplied source bytes, none above their alpha, already sum to 255 at most. The
        // minimum matters for a byte that exceeds its alpha: 200 with alpha 100 over base 255 at a
        // = 255 adds up to 200 + 155 = 355, which would wrap in the cast.
        o[i] = std::uint8_t(std::min<std::uint16_t>(
            255, std::uint16_t(div255Narrow(std::uint16_t(src[i] * a)) +
                               div255Narrow(std::uint16_t(b[i] * under[i])))));
      } else {
        // The source's alpha takes no part in the weights, so a fully transparent source pixel
        // clears the base where a is 255.
        o[i] = std::uint8_t(div255Narrow(std::uint16_t(src[i] * a + b[i] * keep)));
      }
    }
  }
}

// The restrict pointers of the inlined body promise that `out` overlaps none of the inputs, so a
// tile cannot be rebuilt in place over its base.
template <BrushTileEffect effect, std::size_t channels>
VELMORA_WIDE_KERNEL_ROW void
compositeRowSelected(std::uint8_t* out, const std::uint8_t* base, const std::uint8_t* coverage,
                     const std::uint8_t* selection, const std::uint8_t* source,
                     const std::uint8_t* color, std::uint32_t strength, std::size_t w) {
  compositeRowOf<effect, channels>(out, base, coverage, selection, source, color, strength, w);
}

// Passing a literal null lets the inlined body settle its per-pixel selection test at compile
// time, which leaves a loop without that branch.
template <BrushTileEffect effect, std::size_t channels>
VELMORA_WIDE_KERNEL_ROW void
compositeRowWhole(std::uint8_t* out, const std::uint8_t* base, const std::uint8_t* coverage,
                  const std::uint8_t* source, const std::uint8_t* color, std::uint32_t strength,
                  std::size_t w) {
  compositeRowOf<effect, channels>(out, base, coverage, nullptr, source, color, strength, w);
}

template <BrushTileEffect effect, std::size_t channels>
void compositeRows(const BrushTileComposite& job) {
  const std::size_t w = std::size_t(job.width);
  // The lambda holds the job by reference, so the job and its buffers must outlive all rows. Each
  // row works out its own pointers and shares nothing writable with the others.
  forRegionRows(std::size_t(job.height), w, [&job, w](std::size_t y) {
    std::uint8_t* out = job.out + y * job.outRowBytes;
    const std::uint8_t* base = job.base + y * job.baseRowBytes;
    const std::uint8_t* coverage = job.coverage + y * job.coverageRowBytes;
    const std::uint8_t* source = job.source ? job.source + y * job.sourceRowBytes : nullptr;
    if (job.selection)
      compositeRowSelected<effect, channels>(out, base, coverage,
                                             job.selection + y * job.selectionRowBytes, source,
                                             job.color, job.strength, w);
    else
      compositeRowWhole<effect, channels>(out, base, coverage, source, job.color, job.strength, w);
  });
}

// Turns the run-time effect into a template argument once per job, so the row loops carry no test
// for it.
template <std::size_t channels> void compositeWith(const BrushTileComposite& job) {
  switch (job.effect) {
  case BrushTileEffect::paint:
    return compositeRows<BrushTileEffect::paint, channels>(job);
  case BrushTileEffect::erase:
    return compositeRows<BrushTileEffect::erase, channels>(job);
  case BrushTileEffect::sourceOver:
    return compositeRows<BrushTileEffect::sourceOver, channels>(job);
  case BrushTileEffect::sourceReplace:
    return compositeRows<BrushTileEffect::sourceReplace, channels>(job);
  }
}

} // namespace

std::array<float, brushFalloffStops> brushFalloffProfile() {
  std::array<float, brushFalloffStops> stops{};
  // Subtracting the curve's value at the rim and dividing by what remains pins the ends to 1 and
  // 0. The middle stop, i = 12 with x = 0.5, comes to about 0.49. The maximum keeps rounding from
  // producing a negative grey.
  const double rim = std::exp(-2.5);
  for (int i = 0; i < brushFalloffStops; ++i) {
    const double x = double(i) / double(brushFalloffStops - 1);
    stops[std::size_t(i)] = float(std::max(0.0, (std::exp(-2.5 * x * x) - rim) / (1.0 - rim)));
  }
  return stops;
}

float brushFalloffAt(const std::array<float, brushFalloffStops>& stops, float fraction,
                     float hardness) {
  // Written as a negation so that a NaN fraction also yields 0 instead of reaching the conversion
  // to an index.
  if (!(fraction < 1.0f))
    return 0.0f;
  if (fraction <= hardness)
    return stops[0];
  const float span = 1.0f - hardness;
  // Past the two returns above, hardness < fraction < 1 holds, so the span is positive. With
  // hardness 0.5 and fraction 0.75, t is 0.5 × 24 = 12.
  const float t =
      std::clamp((fraction - hardness) / span, 0.0f, 1.0f) * float(brushFalloffStops - 1);
  // If t reaches 24, the index stays at 23 and f becomes 1, so the read at i + 1 stays inside the
  // table.
  const int i = std::min(int(t), brushFalloffStops - 2);
  const float f = t - float(i);
  return stops[std::size_t(i)] + (stops[std::size_t(i) + 1] - stops[std::size_t(i)]) * f;
}

void renderBrushTip(std::uint8_t* tip, std::size_t rowBytes, int n, float hardness,
                    const std::array<float, brushFalloffStops>& stops) {
  if (n <= 0)
    return;
  const float radius = float(n) / 2.0f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = float(x) + 0.5f - radius;
      const float dy = float(y) + 0.5f - radius;
      const float d = std::sqrt(dx * dx + dy * dy);
      // A hard tip needs its own formula because the profile would jump from 1 to 0 at the rim
      // without antialiasing. For n = 4 the corner pixel lies about 2.12 from the centre with
      // radius 2, giving 0.38 and the byte 97.
      const float value = hardness >= 1.0f ? std::clamp(radius - d + 0.5f, 0.0f, 1.0f)
                                           : brushFalloffAt(stops, d / radius, hardness);
      tip[std::size_t(y) * rowBytes + std::size_t(x)] =
          std::uint8_t(std::clamp(roundHalfAway(value * 255.0f), 0, 255));
    }
}

void stampTipIntoCoverage(std::uint8_t* coverage, std::size_t rowBytes, int x0, int y0, int x1,
                          int y1, const std::uint8_t* tip, std::size_t tipRowBytes, int tipX,
                          int tipY, bool lighten) {
  if (x1 <= x0 || y1 <= y0)
    return;
  const std::size_t count = std::size_t(x1 - x0);
  forRegionRows(std::size_t(y1 - y0), count, [&](std::size_t row) {
    const int y = y0 + int(row);
    std::uint8_t* out = coverage + std::size_t(y) * rowBytes + std::size_t(x0);
    // The region must lie inside the tip: a row above tipY would turn into a huge unsigned offset.
    // With tipX = 10 and x0 = 12, reading starts at tip column 2.
    const std::uint8_t* in = tip + std::size_t(y - tipY) * tipRowBytes + std::size_t(x0 - tipX);
    if (lighten)
      lightenTipRow(out, in, count);
    else
      screenTipRow(out, in, count);
  });
}

void stampDabIntoCoverage(std::uint8_t* coverage, std::size_t rowBytes, int x0, int y0, int x1,
                          int y1, const DabShape& dab) {
  if (x1 <= x0 || y1 <= y0)
    return;
  // Only the kind in use has to bring its data; a disc needs neither a stamp nor a profile.
  if ((dab.kind == DabShape::Kind::stamp && (dab.stamp == nullptr || dab.stampSize <= 0)) ||
      (dab.kind == DabShape::Kind::falloff && dab.falloff == nullptr))
    return;
  forRegionRows(std::size_t(y1 - y0), std::size_t(x1 - x0), [&](std::size_t row) {
    const int y = y0 + int(row);
    dabRow(coverage + std::size_t(y) * rowBytes, dab, y, x0, x1);
  });
}

void compositeBrushTile(const BrushTileComposite& job) {
  if (!hasPixels(job.width, job.height) || job.base == nullptr || job.out == nullptr ||
      job.coverage == nullptr)
    return;
  // The row code reads the source unconditionally for these two effects, so without one the output
  // is left untouched.
  if ((job.effect == BrushTileEffect::sourceOver || job.effect == BrushTileEffect::sourceReplace) &&
      job.source == nullptr)
    return;
  // Both layouts share one implementation; the channel count fixed here sets the span's byte size
  // and whether the source has an alpha to read.
  if (job.grey)
    compositeWith<1>(job);
  else
    compositeWith<4>(job);
}

} // namespace velmora
