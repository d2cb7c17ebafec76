// Warping through a projective map with the resampler's Lanczos-3 kernel.
#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/resample/LanczosKernel.h"
#include "kernels/resample/Resampler.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

/// The largest widening of the kernel along one axis, and so the most taps
/// one axis of one pixel reads.
constexpr double maximumWidening = 8.0;
constexpr int maximumTaps = int(2 * lanczosLobes * maximumWidening) + 2;

/// The kernel sampled every 1/4096 of a source pixel over [0, 3]; entry 0 is
/// exactly 1 and the entries at whole distances are (within rounding) 0.
constexpr int tableSteps = 4096;
const std::vector<float>& kernelTable() {
  static const std::vector<float> table = [] {
    std::vector<float> values(size_t(lanczosLobes * tableSteps) + 2, 0.0f);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = float(lanczos3(double(i) / tableSteps));
    return values;
  }();
  return table;
}

/// The normalised taps of one axis at source position `centre` (in pixel
/// units, centres at i + 0.5), widened by `widen`: `first` is the first
/// source index (it may lie outside the source), `count` taps follow.
struct AxisTaps {
  int first = 0;
  int count = 0;
  std::array<float, maximumTaps> weights{};
};

[[gnu::always_inline]] inline void axisTaps(const float* table, double position, double widen,
                                            AxisTaps& taps) {
  const double support = lanczosLobes * widen;
  const double centre = position - 0.5;
  const int first = int(std::floor(centre - support)) + 1;
  const int last = int(std::ceil(centre + support)) - 1;
  const int count = std::min(last - first + 1, maximumTaps);
  const double step = tableSteps / widen;
  float sum = 0;
  for (int k = 0; k < count; ++k) {
    const double distance = std::abs(double(first + k) - centre) * step;
    const float w = distance < lanczosLobes * tableSteps ? table[size_t(distance + 0.5)] : 0.0f;
    taps.weights[size_t(k)] = w;
    sum += w;
  }
  const float scale = sum != 0 ? 1.0f / sum : 0.0f;
  for (int k = 0; k < count; ++k)
    taps.weights[size_t(k)] *= scale;
  taps.first = first;
  taps.count = std::max(count, 0);
}

/// The taps of a run of target pixels along one source axis, side by side
/// (weight k of pixel i at weights[k][i]), for maps whose widening is the
/// same for every pixel: each found as axisTaps finds it, by the same
/// operations in the same order.
struct TapRun {
  static constexpr int pixels = 64;
  int first[pixels];
  int count[pixels];
  float weights[maximumTaps][pixels];
  std::int32_t entries[maximumTaps][pixels]; ///< the table entry of each weight, −1 for none
};

/// The weights of a run whose first taps, counts and centres are found:
/// the table entries (a loop the compiler vectorises), then the entries read
/// one by one (gathered reads are slow on many processors), normalised to
/// sum 1. `stepOf(i)` is pixel i's table steps a source pixel.
template <typename StepOf>
[[gnu::always_inline]] inline void weighTapRun(const float* __restrict table,
                                               const double* __restrict centre, StepOf stepOf,
                                               int n, int most, TapRun& __restrict run) {
  float sum[TapRun::pixels];
  constexpr double reach = lanczosLobes * tableSteps;
  for (int k = 0; k < most; ++k)
    for (int i = 0; i < n; ++i) {
      const double distance = std::abs(double(run.first[i] + k) - centre[i]) * stepOf(i);
      const bool used = k < run.count[i] && distance < reach;
      run.entries[k][i] = used ? std::int32_t(distance + 0.5) : -1;
    }
  for (int i = 0; i < n; ++i) {
    float total = 0;
    for (int k = 0; k < most; ++k) {
      const std::int32_t entry = run.entries[k][i];
      // Read whatever the entry (entry 0 for none), then a tap left out
      // weighs 0 and adds nothing to the sum.
      const float looked = table[std::max(entry, 0)];
      const float w = entry >= 0 ? looked : 0.0f;
      run.weights[k][i] = w;
      total += w;
    }
    sum[i] = total;
  }
  for (int i = 0; i < n; ++i)
    sum[i] = sum[i] != 0 ? 1.0f / sum[i] : 0.0f;
  for (int k = 0; k < most; ++k)
    for (int i = 0; i < n; ++i)
      run.weights[k][i] *= sum[i];
  for (int i = 0; i < n; ++i)
    run.count[i] = std::max(run.count[i], 0);
}

/// The taps of the `n` positions (n ≤ TapRun::pixels) widened by `widen`.
/// Positions far outside the source (whose taps are not used) are held
/// within `low` … `high` so every value stays in range.
VELMORA_KERNEL_ROW void findTapRun(const float* __restrict table, const double* __restrict position,
                                   int n, double widen, double low, double high,
                                   TapRun& __restrict run) {
  const double support = lanczosLobes * widen;
  const double step = tableSteps / widen;
  // The most taps a position can have at this widening.
  const int most = std::min(int(std::ceil(2.0 * support)) + 1, maximumTaps);
  double centre[TapRun::pixels];
  for (int i = 0; i < n; ++i) {
    centre[i] = std::clamp(position[i], low, high) - 0.5;
    const int first = int(std::floor(centre[i] - support)) + 1;
    const int last = int(std::ceil(centre[i] + support)) - 1;
    run.first[i] = first;
    run.count[i] = std::min(last - first + 1, maximumTaps);
  }
  weighTapRun(
      table, centre, [step](int) { return step; }, n, most, run);
}

/// The taps of the `n` positions (n ≤ TapRun::pixels), each widened by its
/// own `widen[i]`, found as axisTaps finds them, by the same operations in
/// the same order (see findTapRun). Returns the most taps of any position.
VELMORA_WIDE_KERNEL_ROW int findTapRunWidened(const float* __restrict table,
                                              const double* __restrict position,
                                              const double* __restrict widen, int n, double low,
                                              double high, TapRun& __restrict run) {
  double centre[TapRun::pixels];
  double step[TapRun::pixels];
  int most = 0;
  for (int i = 0; i < n; ++i) {
    const double support = lanczosLobes * widen[i];
    step[i] = tableSteps / widen[i];
    centre[i] = std::clamp(position[i], low, high) - 0.5;
    const int first = int(std::floor(centre[i] - support)) + 1;
    const int last = int(std::ceil(centre[i] + support)) - 1;
    run.first[i] = first;
    run.count[i] = std::min(last - first + 1, maximumTaps);
    most = std::max(most, run.count[i]);
  }
  weighTapRun(
      table, centre, [&step](int i) { return step[i]; }, n, most, run);
  return most;
}

/// Pixel i's taps of `run`, as axisTaps gives them.
[[gnu::always_inline]] inline void tapsOfRun(const TapRun& run, int i, AxisTaps& taps) {
  taps.first = run.first[i];
  taps.count = run.count[i];
  for (int k = 0; k < taps.count; ++k)
    taps.weights[size_t(k)] = run.weights[k][i];
}

/// Four channels of one pixel, added and scaled lane by lane; each lane
/// rounds exactly as a lone float does. Pixels are read as whole words, the
/// first channel in the low bits.
static_assert(std::endian::native == std::endian::little);
typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

/// Reading one pixel as floats and writing it back, per layout. `Value` is
/// what a pixel reads as: a float for grey, four lanes for RGBA.
template <typename Sample, int channels> struct IntegerPixel {
  static constexpr float maximum = float((1u << (8 * sizeof(Sample))) - 1u);
  using Value = std::conditional_t<channels == 4, Float4, float>;
  static Value load(const std::uint8_t* row, int x) {
    const std::uint8_t* pixel = row + size_t(x) * channels * sizeof(Sample);
    if constexpr (channels == 1) {
      return float(*reinterpret_cast<const Sample*>(pixel));
    } else {
      // The channels spread from whole words into four lanes by a shift per
      // lane, which vectorises where a lane-by-lane convert does not.
      Int4 lanes;
      if constexpr (sizeof(Sample) == 1) {
        std::int32_t word;
        std::memcpy(&word, pixel, 4);
        lanes = (Int4{} + word) >> Int4{0, 8, 16, 24};
      } else {
        std::int32_t words[2];
        std::memcpy(words, pixel, 8);
        lanes = Int4{words[0], words[0], words[1], words[1]} >> Int4{0, 16, 0, 16};
      }
      // Signed lanes convert in one step; the mask drops the sign bits.
      return __builtin_convertvector(lanes & (Int4{} + std::int32_t(maximum)), Float4);
    }
  }
  static void store(Value value, std::uint8_t* row, int x) {
    Sample* out = reinterpret_cast<Sample*>(row) + size_t(x) * channels;
    if constexpr (channels == 4) {
      const Sample a = Sample(std::clamp(value[3], 0.0f, maximum) + 0.5f);
      for (int c = 0; c < 3; ++c)
        out[c] = Sample(std::clamp(value[c], 0.0f, float(a)) + 0.5f);
      out[3] = a;
    } else {
      out[0] = Sample(std::clamp(value, 0.0f, maximum) + 0.5f);
    }
  }
};

struct HalfPixel {
  using Value = Float4;
  static Value load(const std::uint8_t* row, int x) {
    const auto* pixel = reinterpret_cast<const std::uint16_t*>(row) + size_t(x) * 4;
    return Float4{halfToFloat(pixel[0]), halfToFloat(pixel[1]), halfToFloat(pixel[2]),
                  halfToFloat(pixel[3])};
  }
  static void store(Value value, std::uint8_t* row, int x) {
    auto* out = reinterpret_cast<std::uint16_t*>(row) + size_t(x) * 4;
    for (int c = 0; c < 3; ++c)
      out[c] = floatToHalf(value[c]);
    out[3] = floatToHalf(std::clamp(value[3], 0.0f, 1.0f));
  }
};

/// Whether the point lies inside or on the triangle, either winding.
bool insideTriangle(const double* t, double x, double y) {
  const auto edge = [&](int a, int b) {
    return (t[2 * b] - t[2 * a]) * (y - t[2 * a + 1]) -
           (t[2 * b + 1] - t[2 * a + 1]) * (x - t[2 * a]);
  };
  const double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

/// The widening of the kernel along a source axis whose coordinate changes
/// by (a, b) per target pixel: the gradient's length within 1 … 8. Only
/// lengths that may lie strictly inside that range need the exact length.
inline double widening(double a, double b) {
  // Below 1 − 2⁻⁴⁰ the square (within 2 ulps of a² + b²) puts the length
  // surely under 1, where hypot (within an ulp) is at most 1.
  const double square = a * a + b * b;
  if (square < 1.0 - 0x1p-40)
    return 1.0;
  if (square > 64.5)
    return maximumWidening;
  return std::clamp(std::hypot(a, b), 1.0, maximumWidening);
}

/// The weighted sum of the taps `[kx0, kx1) × [ky0, ky1)`: each row's taps
/// left to right, then the rows top to bottom. Four rows are summed side by
/// side, each in its own order, so their additions overlap. `Fixed` taps a
/// side (or the given counts when 0) let the loops unroll.
template <typename Pixel, int Fixed>
[[gnu::always_inline]] inline typename Pixel::Value
sumTaps(const std::uint8_t* sourceBytes, std::size_t rowBytes, const AxisTaps& across,
        const AxisTaps& down, int kx0, int kx1, int ky0, int ky1) {
  using Value = typename Pixel::Value;
  if constexpr (Fixed > 0) {
    kx0 = ky0 = 0;
    kx1 = ky1 = Fixed;
  }
  const float* wx = across.weights.data();
  const float* wy = down.weights.data();
  const auto rowOf = [&](int ky) { return sourceBytes + size_t(down.first + ky) * rowBytes; };
  Value sum{};
  int ky = ky0;
  for (; ky + 4 <= ky1; ky += 4) {
    const std::uint8_t* r0 = rowOf(ky);
    const std::uint8_t* r1 = rowOf(ky + 1);
    const std::uint8_t* r2 = rowOf(ky + 2);
    const std::uint8_t* r3 = rowOf(ky + 3);
    Value l0{}, l1{}, l2{}, l3{};
    for (int kx = kx0; kx < kx1; ++kx) {
      const float w = wx[kx];
      const int x = across.first + kx;
      l0 += w * Pixel::load(r0, x);
      l1 += w * Pixel::load(r1, x);
      l2 += w * Pixel::load(r2, x);
      l3 += w * Pixel::load(r3, x);
    }
    sum += wy[ky] * l0;
    sum += wy[ky + 1] * l1;
    sum += wy[ky + 2] * l2;
    sum += wy[ky + 3] * l3;
  }
  for (; ky < ky1; ++ky) {
    const std::uint8_t* row = rowOf(ky);
    Value line{};
    for (int kx = kx0; kx < kx1; ++kx)
      line += wx[kx] * Pixel::load(row, across.first + kx);
    sum += wy[ky] * line;
  }
  return sum;
}

/// One target row. `affine` maps have w = 1 everywhere and one widening per
/// axis, worked out once.
template <typename Pixel, bool affine>
[[gnu::always_inline]] inline void
warpRowWith(const ResampleSource& source, std::uint8_t* targetRow, int xBegin, int xEnd, int y,
            const WarpMap& map, const WarpOptions& options, float outside) {
  using Value = typename Pixel::Value;
  const float* table = kernelTable().data();
  const double* m = map.m;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  const double cy = y + 0.5;
  const Value outsideValue = Value{} + outside;
  const bool nearest = options.nearest;
  double widenX = 1, widenY = 1;
  if constexpr (affine) {
    widenX = widening(m[0], m[1]);
    widenY = widening(m[3], m[4]);
  }
  AxisTaps across;
  AxisTaps down;
  // Affine maps that widen the kernel little find the taps of a run of
  // pixels at a time (with wider kernels the sums outweigh the taps, and
  // copying the run's taps out costs more than it saves).
  const bool runs = affine && !nearest && widenX <= 2 && widenY <= 2;
  TapRun runX;
  TapRun runY;
  double runSx[TapRun::pixels];
  double runSy[TapRun::pixels];
  int runStart = 0;
  int runEnd = 0;
  for (int x = xBegin; x < xEnd; ++x) {
    const double cx = x + 0.5;
    if (runs && x >= runEnd) {
      runStart = x;
      runEnd = std::min(xEnd, x + TapRun::pixels);
      for (int i = 0; i < runEnd - runStart; ++i) {
        const double px = (runStart + i) + 0.5;
        runSx[i] = m[0] * px + m[1] * cy + m[2];
        runSy[i] = m[3] * px + m[4] * cy + m[5];
      }
      const double holdX = lanczosLobes * widenX + 1;
      const double holdY = lanczosLobes * widenY + 1;
      findTapRun(table, runSx, runEnd - runStart, widenX, -holdX, source.width + holdX, runX);
      findTapRun(table, runSy, runEnd - runStart, widenY, -holdY, source.height + holdY, runY);
    }
    if (options.clipTriangle && !insideTriangle(options.clipTriangle, cx, cy))
      continue;
    double sx, sy;
    if constexpr (affine) {
      sx = m[0] * cx + m[1] * cy + m[2];
      sy = m[3] * cx + m[4] * cy + m[5];
    } else {
      const double w = m[6] * cx + m[7] * cy + m[8];
      if (!(w > 0)) {
        Pixel::store(outsideValue, targetRow, x);
        continue;
      }
      sx = (m[0] * cx + m[1] * cy + m[2]) / w;
      sy = (m[3] * cx + m[4] * cy + m[5]) / w;
      if (!nearest) {
        widenX = widening((m[0] - sx * m[6]) / w, (m[1] - sx * m[7]) / w);
        widenY = widening((m[3] - sy * m[6]) / w, (m[4] - sy * m[7]) / w);
      }
    }
    if (nearest) {
      // The source pixel that holds the mapped centre, or the outside.
      if (!(sx >= 0 && sx < source.width && sy >= 0 && sy < source.height)) {
        Pixel::store(outsideValue, targetRow, x);
        continue;
      }
      const std::uint8_t* row = sourceBytes + size_t(sy) * source.rowBytes;
      Pixel::store(Pixel::load(row, int(sx)), targetRow, x);
      continue;
    }
    const double reachX = lanczosLobes * widenX;
    const double reachY = lanczosLobes * widenY;
    if (!(sx > -reachX && sx < source.width + reachX && sy > -reachY &&
          sy < source.height + reachY)) {
      Pixel::store(outsideValue, targetRow, x);
      continue;
    }
    if (runs) {
      tapsOfRun(runX, x - runStart, across);
      tapsOfRun(runY, x - runStart, down);
    } else {
      axisTaps(table, sx, widenX, across);
      axisTaps(table, sy, widenY, down);
    }
    const int kx0 = std::max(0, -across.first);
    const int kx1 = std::min(across.count, source.width - across.first);
    const int ky0 = std::max(0, -down.first);
    const int ky1 = std::min(down.count, source.height - down.first);
    // The whole footprint inside the source, six taps a side: the common
    // case of turns and mild perspective, with loops of fixed length.
    constexpr int unscaledTaps = int(2 * lanczosLobes);
    const bool interior = kx0 == 0 && ky0 == 0 && kx1 == across.count && ky1 == down.count;
    const Value sum =
        interior && across.count == unscaledTaps && down.count == unscaledTaps
            ? sumTaps<Pixel, unscaledTaps>(sourceBytes, source.rowBytes, across, down, 0, 0, 0, 0)
            : sumTaps<Pixel, 0>(sourceBytes, source.rowBytes, across, down, kx0, kx1, ky0, ky1);
    if (outside == 0) {
      // Adding the outside's share would add a zero.
      Pixel::store(sum, targetRow, x);
      continue;
    }
    float insideX = 0;
    for (int k = kx0; k < kx1; ++k)
      insideX += across.weights[size_t(k)];
    float inside = 0;
    for (int ky = ky0; ky < ky1; ++ky)
      inside += down.weights[size_t(ky)] * insideX;
    Pixel::store(sum + outside * (1.0f - inside), targetRow, x);
  }
}

/// The row walkers, built for the baseline and for AVX2 machines.
#define VELMORA_WARP_ROWS(name, Pixel)                                                             \
  VELMORA_KERNEL_ROW void name##Affine(const ResampleSource& source, std::uint8_t* row,            \
                                       int xBegin, int xEnd, int y, const WarpMap& map,            \
                                       const WarpOptions& options, float outside) {                \
    warpRowWith<Pixel, true>(source, row, xBegin, xEnd, y, map, options, outside);                 \
  }                                                                                                \
  VELMORA_KERNEL_ROW void name##Projective(const ResampleSource& source, std::uint8_t* row,        \
                                           int xBegin, int xEnd, int y, const WarpMap& map,        \
                                           const WarpOptions& options, float outside) {            \
    warpRowWith<Pixel, false>(source, row, xBegin, xEnd, y, map, options, outside);                \
  }

using RGBA8Pixel = IntegerPixel<std::uint8_t, 4>;
using RGBA16Pixel = IntegerPixel<std::uint16_t, 4>;
using Grey8Pixel = IntegerPixel<std::uint8_t, 1>;
VELMORA_WARP_ROWS(warpRowRGBA8, RGBA8Pixel)
VELMORA_WARP_ROWS(warpRowRGBA16, RGBA16Pixel)
VELMORA_WARP_ROWS(warpRowHalf, HalfPixel)
VELMORA_WARP_ROWS(warpRowGrey8, Grey8Pixel)
#undef VELMORA_WARP_ROWS

bool isAffine(const WarpMap& map) {
  return map.m[6] == 0 && map.m[7] == 0 && map.m[8] == 1;
}

/// The quick form of grey masks warped by affine maps that do not widen the
/// kernel (turns, shifts): six taps an axis whose weights, for the common
/// pattern of table entries, come normalised from a table made by the rule's
/// own operations, and a sum of the 6 × 6 taps eight lanes at a time. That
/// sum is added in another order than the rule's and leaves out the outside's
/// share (which inside the source is within rounding of nothing); both stay
/// within 1e-3 of the rule's value, so where the value plus ½ lies farther
/// than `nearEdge` from a whole number it rounds as the rule's does. The
/// pixels nearer, and those whose taps are not all inside the source or
/// whose entries leave the pattern, are worked out by the rule's row.
constexpr float nearEdge = 1.0f / 256.0f;

/// The normalised weights of six taps whose table entries are e + 2, e + 1,
/// e (in steps of tableSteps) and 1 − e + d, 2 − e + d, 3 − e + d (d = 0 or
/// 1: e and its mirror round apart at halves), for e in 0 … tableSteps,
/// padded to eight; index 2e + d.
struct PhaseWeights {
  alignas(32) float w[8];
};

const std::vector<PhaseWeights>& phaseWeights() {
  static const std::vector<PhaseWeights> sets = [] {
    const float* table = kernelTable().data();
    std::vector<PhaseWeights> made(2 * size_t(tableSteps + 1));
    for (int e = 0; e <= tableSteps; ++e)
      for (int d = 0; d < 2; ++d) {
        const int mirror = tableSteps - e + d;
        const int entries[6] = {e + 2 * tableSteps,  e + tableSteps,         e, mirror,
                                mirror + tableSteps, mirror + 2 * tableSteps};
        PhaseWeights& set = made[size_t(2 * e + d)];
        // As findTapRun: the entries' values summed in order, then scaled by
        // the sum's reciprocal.
        float total = 0;
        for (int k = 0; k < 6; ++k)
          total += set.w[k] = table[entries[k]];
        const float scale = total != 0 ? 1.0f / total : 0.0f;
        for (int k = 0; k < 6; ++k)
          set.w[k] *= scale;
        set.w[6] = set.w[7] = 0;
      }
    return made;
  }();
  return sets;
}

/// For `n` positions (n ≤ TapRun::pixels) along an axis widened by
/// `widen`: the first tap and the index of the phase weights, or −1 where
/// the taps are not six in the common pattern, found by the operations of
/// findTapRun.
VELMORA_KERNEL_ROW void findPhaseRun(const double* __restrict position, int n, double widen,
                                     double low, double high, std::int32_t* __restrict first,
                                     std::int32_t* __restrict phase) {
  const double support = lanczosLobes * widen;
  const double step = tableSteps / widen;
  constexpr double reach = lanczosLobes * tableSteps;
  double centre[TapRun::pixels];
  std::int32_t count[TapRun::pixels];
  std::int32_t entries[6][TapRun::pixels];
  for (int i = 0; i < n; ++i) {
    centre[i] = std::clamp(position[i], low, high) - 0.5;
    const int start = int(std::floor(centre[i] - support)) + 1;
    const int last = int(std::ceil(centre[i] + support)) - 1;
    first[i] = start;
    count[i] = std::min(last - start + 1, maximumTaps);
  }
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < n; ++i) {
      const double distance = std::abs(double(first[i] + k) - centre[i]) * step;
      entries[k][i] = distance < reach ? std::int32_t(distance + 0.5) : -1;
    }
  for (int i = 0; i < n; ++i) {
    const std::int32_t e = entries[2][i];
    const std::int32_t d = entries[3][i] + e - tableSteps;
    const bool common = count[i] == 6 && e >= 0 && entries[0][i] == e + 2 * tableSteps &&
                        entries[1][i] == e + tableSteps && (d == 0 || d == 1) &&
                        entries[4][i] == entries[3][i] + tableSteps &&
                        entries[5][i] == entries[3][i] + 2 * tableSteps;
    phase[i] = common ? 2 * e + d : -1;
  }
}

typedef float Float8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));

/// Row y of a grey mask under an affine map that widens neither axis.
VELMORA_KERNEL_ROW void warpRowGrey8Unwidened(const ResampleSource& source, std::uint8_t* row,
                                              int xBegin, int xEnd, int y, const WarpMap& map,
                                              const WarpOptions& options, float outside) {
  const PhaseWeights* sets = phaseWeights().data();
  const double* m = map.m;
  const double widenX = widening(m[0], m[1]);
  const double widenY = widening(m[3], m[4]);
  const double holdX = lanczosLobes * widenX + 1;
  const double holdY = lanczosLobes * widenY + 1;
  const double reachX = lanczosLobes * widenX;
  const double reachY = lanczosLobes * widenY;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  const double cy = y + 0.5;
  double sx[TapRun::pixels], sy[TapRun::pixels];
  std::int32_t firstX[TapRun::pixels], firstY[TapRun::pixels];
  std::int32_t phaseX[TapRun::pixels], phaseY[TapRun::pixels];
  std::uint8_t doubtful[TapRun::pixels];
  for (int start = xBegin; start < xEnd; start += TapRun::pixels) {
    const int n = std::min(TapRun::pixels, xEnd - start);
    for (int i = 0; i < n; ++i) {
      const double px = (start + i) + 0.5;
      sx[i] = m[0] * px + m[1] * cy + m[2];
      sy[i] = m[3] * px + m[4] * cy + m[5];
    }
    findPhaseRun(sx, n, widenX, -holdX, source.width + holdX, firstX, phaseX);
    findPhaseRun(sy, n, widenY, -holdY, source.height + holdY, firstY, phaseY);
    for (int i = 0; i < n; ++i) {
      // Eight bytes are read a row: the taps and two more, inside the row.
      const bool quick = phaseX[i] >= 0 && phaseY[i] >= 0 && firstX[i] >= 0 &&
                         firstX[i] + 8 <= source.width && firstY[i] >= 0 &&
                         firstY[i] + 6 <= source.height;
      doubtful[i] = 1;
      if (!quick) {
        // Wholly outside: the outside value, as the rule's row writes it.
        if (!(sx[i] > -reachX && sx[i] < source.width + reachX && sy[i] > -reachY &&
              sy[i] < source.height + reachY)) {
          Grey8Pixel::store(outside, row, start + i);
          doubtful[i] = 0;
        }
        continue;
      }
      Float8 wx;
      std::memcpy(&wx, sets[phaseX[i]].w, sizeof wx);
      const float* wy = sets[phaseY[i]].w;
      const std::uint8_t* taps = sourceBytes + size_t(firstY[i]) * source.rowBytes + firstX[i];
      Float8 sum{};
      for (int ky = 0; ky < 6; ++ky) {
        // The bytes spread from two words into eight lanes by a shift per
        // lane, which vectorises where a lane-by-lane widening does not.
        std::uint32_t words[2];
        std::memcpy(words, taps + size_t(ky) * source.rowBytes, 8);
        const auto low = std::int32_t(words[0]), high = std::int32_t(words[1]);
        const Int8 lanes =
            Int8{low, low, low, low, high, high, high, high} >> Int8{0, 8, 16, 24, 0, 8, 16, 24};
        const Float8 values = __builtin_convertvector(lanes & 0xff, Float8);
        sum += (wx * values) * wy[ky];
      }
      const float value =
          ((sum[0] + sum[4]) + (sum[2] + sum[6])) + ((sum[1] + sum[5]) + (sum[3] + sum[7]));
      const float held = std::clamp(value, 0.0f, 255.0f) + 0.5f;
      const auto whole = std::int32_t(held);
      const float part = held - float(whole);
      row[start + i] = std::uint8_t(whole);
      doubtful[i] = part < nearEdge || part > 1.0f - nearEdge;
    }
    // The doubtful pixels, in runs, by the rule's row.
    for (int i = 0; i < n;) {
      if (!doubtful[i]) {
        ++i;
        continue;
      }
      int end = i + 1;
      while (end < n && doubtful[end])
        ++end;
      warpRowGrey8Affine(source, row, start + i, start + end, y, map, options, outside);
      i = end;
    }
  }
}

/// The quick form of RGBA8 rows under projective maps with m3 = m6 = 0
/// (keystones: w, the source row and its taps are the same along a target
/// row). The rule sums each source row's taps across, then the rows down;
/// here the row's taps are summed down first, once for every source column
/// the run of pixels reads, then each pixel sums its taps across those
/// columns. The taps and weights are the rule's own (found as axisTaps finds
/// them); only the order of the additions differs. Each of the two sums is
/// within (nx + ny + 1)·u·255·Sx·Sy of the exact value (u = 2⁻²⁴, nx and ny
/// the taps inside the source, Sx and Sy their weights' absolute sums), so
/// where a channel plus ½ lies farther from a whole number than twice that
/// (and the rounding of the ½), it rounds as the rule's does. Pixels nearer
/// to a rounding edge are worked out by the rule's row.
constexpr int keystoneSpan = 1024; ///< the most source columns one run reads here

VELMORA_WIDE_KERNEL_ROW void warpRowRGBA8Keystone(const ResampleSource& source, std::uint8_t* row,
                                                  int xBegin, int xEnd, int y, const WarpMap& map,
                                                  const WarpOptions& options, float outside) {
  const float* table = kernelTable().data();
  const double* m = map.m;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  const double cy = y + 0.5;
  const Float4 outsideValue = Float4{} + outside;
  // The row's w, source row and widening, by the rule's operations (the
  // same at every pixel: m3 · cx and m6 · cx are zeros).
  const double cx0 = xBegin + 0.5;
  const double w = m[6] * cx0 + m[7] * cy + m[8];
  const double sy = (m[3] * cx0 + m[4] * cy + m[5]) / w;
  const double widenY = widening((m[3] - sy * m[6]) / w, (m[4] - sy * m[7]) / w);
  const double reachY = lanczosLobes * widenY;
  if (!(w > 0) || !(sy > -reachY && sy < source.height + reachY)) {
    for (int x = xBegin; x < xEnd; ++x)
      RGBA8Pixel::store(outsideValue, row, x);
    return;
  }
  AxisTaps down;
  axisTaps(table, sy, widenY, down);
  const int ky0 = std::max(0, -down.first);
  const int ky1 = std::min(down.count, source.height - down.first);
  float sumY = 0;
  for (int ky = ky0; ky < ky1; ++ky)
    sumY += std::abs(down.weights[size_t(ky)]);
  const int ny = std::max(ky1 - ky0, 0);
  // The held positions keep every tap index in range (see findTapRun).
  const double hold = lanczosLobes * maximumWidening + 1;
  TapRun runX;
  double sx[TapRun::pixels], a[TapRun::pixels], b[TapRun::pixels];
  double widenX[TapRun::pixels];
  std::uint8_t state[TapRun::pixels]; // 0 done, 1 outside, 2 doubtful
  alignas(64) float columns[keystoneSpan * 4];
  alignas(64) float sums[TapRun::pixels * 4];
  float bound[TapRun::pixels];
  std::uint32_t words[TapRun::pixels];
  for (int start = xBegin; start < xEnd; start += TapRun::pixels) {
    const int n = std::min(TapRun::pixels, xEnd - start);
    for (int i = 0; i < n; ++i) {
      const double cx = (start + i) + 0.5;
      sx[i] = (m[0] * cx + m[1] * cy + m[2]) / w;
      a[i] = (m[0] - sx[i] * m[6]) / w;
      b[i] = (m[1] - sx[i] * m[7]) / w;
    }
    for (int i = 0; i < n; ++i)
      widenX[i] = widening(a[i], b[i]);
    findTapRunWidened(table, sx, widenX, n, -hold, source.width + hold, runX);
    // The source columns the pixels inside read.
    int lo = source.width, hi = 0;
    for (int i = 0; i < n; ++i) {
      const double reachX = lanczosLobes * widenX[i];
      const bool in = sx[i] > -reachX && sx[i] < source.width + reachX;
      state[i] = in ? 0 : 1;
      if (in) {
        lo = std::min(lo, std::max(runX.first[i], 0));
        hi = std::max(hi, std::min(runX.first[i] + runX.count[i], source.width));
      }
    }
    if (hi - lo > keystoneSpan) {
      // A reduction too steep for the column sums: the rule's row.
      warpRowRGBA8Projective(source, row, start, start + n, y, map, options, outside);
      continue;
    }
    // The columns summed down, channel by channel, two source rows a step.
    const int length = std::max(hi - lo, 0) * 4;
    const auto rowOf = [&](int ky) {
      return sourceBytes + size_t(down.first + ky) * source.rowBytes + size_t(lo) * 4;
    };
    for (int j = 0; j < length; ++j)
      columns[j] = 0.0f;
    int ky = ky0;
    for (; ky + 2 <= ky1; ky += 2) {
      const std::uint8_t* __restrict r0 = rowOf(ky);
      const std::uint8_t* __restrict r1 = rowOf(ky + 1);
      const float w0 = down.weights[size_t(ky)], w1 = down.weights[size_t(ky + 1)];
      for (int j = 0; j < length; ++j)
        columns[j] += w0 * float(r0[j]) + w1 * float(r1[j]);
    }
    if (ky < ky1) {
      const std::uint8_t* __restrict r0 = rowOf(ky);
      const float w0 = down.weights[size_t(ky)];
      for (int j = 0; j < length; ++j)
        columns[j] += w0 * float(r0[j]);
    }
    // Each pixel's taps across the column sums (two sums side by side,
    // any order keeps the bound), and its bound; the outside sums nothing.
    for (int i = 0; i < n; ++i) {
      Float4 even{}, odd{};
      float sumX = 0;
      int nx = 0;
      if (state[i] == 0) {
        const int first = runX.first[i];
        const int kx0 = std::max(0, -first);
        const int kx1 = std::min(runX.count[i], source.width - first);
        const float* at = columns + ptrdiff_t(first - lo) * 4;
        int k = kx0;
        for (; k + 2 <= kx1; k += 2) {
          const float w0 = runX.weights[k][i], w1 = runX.weights[k + 1][i];
          Float4 c0, c1;
          std::memcpy(&c0, at + size_t(k) * 4, sizeof c0);
          std::memcpy(&c1, at + size_t(k + 1) * 4, sizeof c1);
          even += w0 * c0;
          odd += w1 * c1;
          sumX += std::abs(w0) + std::abs(w1);
        }
        if (k < kx1) {
          const float w0 = runX.weights[k][i];
          Float4 c0;
          std::memcpy(&c0, at + size_t(k) * 4, sizeof c0);
          even += w0 * c0;
          sumX += std::abs(w0);
        }
        nx = std::max(kx1 - kx0, 0);
      }
      const Float4 sum = even + odd;
      std::memcpy(sums + size_t(i) * 4, &sum, sizeof sum);
      bound[i] = float(nx + ny + 2) * (sumX * sumY) * (256.0f * 0x1p-23f) + 0x1p-14f;
    }
    // The rule's store: alpha held within 0 … 255, the colours within
    // 0 … alpha's byte, each plus ½ and truncated; a channel within the
    // bound of a rounding edge marks its pixel doubtful.
    for (int i = 0; i < n; ++i) {
      const float alpha = std::clamp(sums[4 * i + 3], 0.0f, 255.0f) + 0.5f;
      const std::int32_t a = std::int32_t(alpha);
      const float top = float(a);
      std::uint32_t word = std::uint32_t(a) << 24;
      float nearest = std::min(alpha - top, 1.0f - (alpha - top));
      for (int c = 0; c < 3; ++c) {
        const float held = std::clamp(sums[4 * i + c], 0.0f, top) + 0.5f;
        const std::int32_t whole = std::int32_t(held);
        const float part = held - float(whole);
        nearest = std::min(nearest, std::min(part, 1.0f - part));
        word |= std::uint32_t(whole) << (8 * c);
      }
      words[i] = word;
      state[i] = nearest < bound[i] ? 2 : 0;
    }
    std::memcpy(row + size_t(start) * 4, words, size_t(n) * 4);
    // The doubtful pixels, in runs, by the rule's row.
    for (int i = 0; i < n;) {
      if (state[i] != 2) {
        ++i;
        continue;
      }
      int end = i + 1;
      while (end < n && state[end] == 2)
        ++end;
      warpRowRGBA8Projective(source, row, start + i, start + end, y, map, options, outside);
      i = end;
    }
  }
}

/// The straight form: affine maps that keep the axes (m1 = m3 = 0: shifts,
/// scales and flips, as the canvas shows a layer), filtered and unclipped.
/// There a pixel's taps across depend on its column alone and its taps down
/// on its row alone, so each source row's sum across (the rule's `line`) is
/// the same for every target row that reads it. A tile of the target sums
/// each source row it reads across once per column, then each pixel sums
/// those down: the rule's taps, weights, operations and order, so the pixels
/// are the rule's bit for bit, at a cost of the taps across plus the taps
/// down instead of their product.
constexpr int straightTileColumns = 256;
/// The most source rows one tile sums across: big reductions take fewer rows a tile.
constexpr int straightTileSourceRows = 192;

/// What a band of the straight form keeps between its tiles.
template <typename Value> struct StraightScratch {
  std::vector<AxisTaps> across;
  std::vector<std::uint8_t> inX;
  std::vector<Value> lines; ///< the tile's source rows summed across, a row of columns each
  std::vector<Value> sums;  ///< one target row being summed down
  std::vector<float> insideX;
};

/// Target rows [y0, y1) by columns [x0, x1) of the straight form.
template <typename Pixel>
[[gnu::always_inline]] inline void
warpTileStraight(const ResampleSource& source, std::uint8_t* targetBytes, std::size_t rowBytes,
                 int y0, int y1, int x0, int x1, const WarpMap& map, float outside,
                 StraightScratch<typename Pixel::Value>& scratch) {
  using Value = typename Pixel::Value;
  const float* table = kernelTable().data();
  const double* m = map.m;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  const Value outsideValue = Value{} + outside;
  const double widenX = widening(m[0], m[1]);
  const double widenY = widening(m[3], m[4]);
  const double reachX = lanczosLobes * widenX;
  const double reachY = lanczosLobes * widenY;
  const int columns = x1 - x0;
  // The columns' taps across, found as the rule finds them (m1 · cy adds a zero).
  const double firstCy = y0 + 0.5;
  for (int i = 0; i < columns; ++i) {
    const double cx = (x0 + i) + 0.5;
    const double sx = m[0] * cx + m[1] * firstCy + m[2];
    const bool in = sx > -reachX && sx < source.width + reachX;
    scratch.inX[size_t(i)] = in;
    AxisTaps& taps = scratch.across[size_t(i)];
    if (in) {
      axisTaps(table, sx, widenX, taps);
      float inside = 0;
      for (int k = std::max(0, -taps.first); k < std::min(taps.count, source.width - taps.first);
           ++k)
        inside += taps.weights[size_t(k)];
      scratch.insideX[size_t(i)] = inside;
    }
  }
  // The rows' taps down (m3 · cx adds a zero) and the source rows they read.
  const double firstCx = x0 + 0.5;
  AxisTaps down;
  int low = source.height, high = 0;
  for (int y = y0; y < y1; ++y) {
    const double sy = m[3] * firstCx + m[4] * (y + 0.5) + m[5];
    if (!(sy > -reachY && sy < source.height + reachY))
      continue;
    axisTaps(table, sy, widenY, down);
    low = std::min(low, std::max(down.first, 0));
    high = std::max(high, std::min(down.first + down.count, source.height));
  }
  // Each source row read, summed across for every column inside.
  const int lineCount = std::max(high - low, 0);
  if (scratch.lines.size() < size_t(lineCount) * size_t(columns))
    scratch.lines.resize(size_t(lineCount) * size_t(columns));
  Value* lines = scratch.lines.data();
  for (int r = 0; r < lineCount; ++r) {
    const std::uint8_t* row = sourceBytes + size_t(low + r) * source.rowBytes;
    Value* line = lines + size_t(r) * size_t(columns);
    for (int i = 0; i < columns; ++i) {
      if (!scratch.inX[size_t(i)])
        continue;
      const AxisTaps& taps = scratch.across[size_t(i)];
      const int kx0 = std::max(0, -taps.first);
      const int kx1 = std::min(taps.count, source.width - taps.first);
      Value sum{};
      for (int kx = kx0; kx < kx1; ++kx)
        sum += taps.weights[size_t(kx)] * Pixel::load(row, taps.first + kx);
      line[i] = sum;
    }
  }
  // Each target row: the lines summed down, top to bottom.
  Value* sums = scratch.sums.data();
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* targetRow = targetBytes + size_t(y) * rowBytes;
    const double sy = m[3] * firstCx + m[4] * (y + 0.5) + m[5];
    if (!(sy > -reachY && sy < source.height + reachY)) {
      for (int i = 0; i < columns; ++i)
        Pixel::store(outsideValue, targetRow, x0 + i);
      continue;
    }
    axisTaps(table, sy, widenY, down);
    const int ky0 = std::max(0, -down.first);
    const int ky1 = std::min(down.count, source.height - down.first);
    for (int i = 0; i < columns; ++i)
      sums[i] = Value{};
    for (int ky = ky0; ky < ky1; ++ky) {
      const float w = down.weights[size_t(ky)];
      const Value* line = lines + size_t(down.first + ky - low) * size_t(columns);
      for (int i = 0; i < columns; ++i)
        sums[i] += w * line[i];
    }
    for (int i = 0; i < columns; ++i) {
      if (!scratch.inX[size_t(i)]) {
        Pixel::store(outsideValue, targetRow, x0 + i);
      } else if (outside == 0) {
        Pixel::store(sums[i], targetRow, x0 + i);
      } else {
        // The outside's share, as the rule adds it.
        const float insideX = scratch.insideX[size_t(i)];
        float inside = 0;
        for (int ky = ky0; ky < ky1; ++ky)
          inside += down.weights[size_t(ky)] * insideX;
        Pixel::store(sums[i] + outside * (1.0f - inside), targetRow, x0 + i);
      }
    }
  }
}

/// The target rows of the straight form a tile takes: as many as keep the
/// source rows it reads within straightTileSourceRows.
int straightTileRows(const WarpMap& map) {
  const double reduction = std::max(1.0, std::abs(map.m[4]));
  return std::clamp(int((straightTileSourceRows - 2 * lanczosLobes * maximumWidening) / reduction),
                    1, 32);
}

#define VELMORA_WARP_STRAIGHT(name, Pixel)                                                         \
  VELMORA_KERNEL_ROW void name(const ResampleSource& source, std::uint8_t* targetBytes,            \
                               std::size_t rowBytes, int y0, int y1, int x0, int x1,               \
                               const WarpMap& map, float outside,                                  \
                               StraightScratch<Pixel::Value>& scratch) {                           \
    warpTileStraight<Pixel>(source, targetBytes, rowBytes, y0, y1, x0, x1, map, outside, scratch); \
  }

VELMORA_WARP_STRAIGHT(warpTileStraightRGBA8, RGBA8Pixel)
VELMORA_WARP_STRAIGHT(warpTileStraightRGBA16, RGBA16Pixel)
VELMORA_WARP_STRAIGHT(warpTileStraightHalf, HalfPixel)
VELMORA_WARP_STRAIGHT(warpTileStraightGrey8, Grey8Pixel)
#undef VELMORA_WARP_STRAIGHT

/// Whether the straight form applies: an affine map that keeps the axes,
/// filtered, unclipped, from a source with pixels.
bool straightMap(const ResampleSource& source, const WarpMap& map, const WarpOptions& options) {
  return isAffine(map) && map.m[1] == 0 && map.m[3] == 0 && !options.nearest &&
         !options.clipTriangle && source.width > 0 && source.height > 0;
}

/// The straight form over the whole target, in bands of rows (a few dozen
/// rows each, so a band's source rows are summed across for many target
/// rows), each walked in tiles.
template <typename Value, typename Tile>
void warpStraight(Tile tile, const ResampleSource& source, const ResampleTarget& target,
                  const WarpMap& map, float outside) {
  const std::size_t rows = std::size_t(target.height);
  const int tileRows = straightTileRows(map);
  const int bands = int(std::clamp<std::size_t>(rows / 16, 1, 32));
  auto* targetBytes = static_cast<std::uint8_t*>(target.pixels);
  forEachBand(rows, bands, [&](int, std::size_t first, std::size_t end) {
    if (first >= end)
      return;
    const int columns = std::min(target.width, straightTileColumns);
    StraightScratch<Value> scratch;
    scratch.across.resize(std::size_t(columns));
    scratch.inX.resize(std::size_t(columns));
    scratch.insideX.resize(std::size_t(columns));
    scratch.sums.resize(std::size_t(columns));
    for (std::size_t top = first; top < end; top += std::size_t(tileRows)) {
      const int bottom = int(std::min(end, top + std::size_t(tileRows)));
      for (int x = 0; x < target.width; x += straightTileColumns)
        tile(source, targetBytes, target.rowBytes, int(top), bottom, x,
             std::min(target.width, x + straightTileColumns), map, outside, scratch);
    }
  });
}

/// The tile the quick grey form walks the target in (see warpWith); its width
/// a whole number of tap runs.
constexpr size_t warpTileRows = 32;
constexpr int warpTileColumns = 4 * TapRun::pixels;

/// Whether the quick grey form applies: an affine map widening neither
/// axis (within a hair), filtered, unclipped, from a source with pixels.
bool unwidenedGrey(const ResampleSource& source, const WarpMap& map, const WarpOptions& options) {
  const double* m = map.m;
  return isAffine(map) && !options.nearest && !options.clipTriangle && source.width > 0 &&
         source.height > 0 && widening(m[0], m[1]) < 1.0001 && widening(m[3], m[4]) < 1.0001;
}

/// Whether the quick keystone form applies: RGBA8 under a projective map
/// with m3 = m6 = 0, filtered, unclipped, from a source with pixels.
bool keystoneRGBA8(ResampleLayout layout, const ResampleSource& source, const WarpMap& map,
                   const WarpOptions& options) {
  return layout == ResampleLayout::rgba8 && !isAffine(map) && map.m[3] == 0 && map.m[6] == 0 &&
         !options.nearest && !options.clipTriangle && source.width > 0 && source.height > 0;
}

template <typename Row>
void warpWith(ResampleLayout layout, Row affineRow, Row projectiveRow, const ResampleSource& source,
              const ResampleTarget& target, const WarpMap& map, const WarpOptions& options,
              float outside) {
  auto* targetBytes = static_cast<std::uint8_t*>(target.pixels);
  const Row row = isAffine(map) ? affineRow : projectiveRow;
  if (layout == ResampleLayout::grey8 && unwidenedGrey(source, map, options)) {
    // Turns and shifts of masks without scaling: the quick form (see
    // warpRowGrey8Unwidened), which hands its doubtful pixels to `affineRow`.
    // In tiles of warpTileRows rows by warpTileColumns: a target row crosses
    // the source along the map's slant, so the source lines one row reads
    // are near at hand for the next row only when the rows are short.
    forEachRowBand(size_t(target.height), [&](size_t first, size_t end) {
      for (size_t top = first; top < end; top += warpTileRows) {
        const size_t bottom = std::min(end, top + warpTileRows);
        for (int x = 0; x < target.width; x += warpTileColumns) {
          const int xEnd = std::min(target.width, x + warpTileColumns);
          for (size_t y = top; y < bottom; ++y)
            warpRowGrey8Unwidened(source, targetBytes + y * target.rowBytes, x, xEnd, int(y), map,
                                  options, outside);
        }
      }
    });
    return;
  }
  const Row rows = keystoneRGBA8(layout, source, map, options) ? Row(warpRowRGBA8Keystone) : row;
  forEachRow(size_t(target.height), [&](size_t y) {
    rows(source, targetBytes + y * target.rowBytes, 0, target.width, int(y), map, options, outside);
  });
}

} // namespace

void warp(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target,
          const WarpMap& map, const WarpOptions& options) {
  // The warp has no float grey form.
  const size_t pixelBytes = layout == ResampleLayout::greyFloat ? 0 : resampleBytesPerPixel(layout);
  if (pixelBytes == 0 ||
      !std::all_of(std::begin(map.m), std::end(map.m), [](double v) { return std::isfinite(v); }))
    throw KernelError::invalidInput();
  if (target.width <= 0 || target.height <= 0)
    return;
  if (!target.pixels || target.rowBytes < size_t(target.width) * pixelBytes)
    throw KernelError::invalidInput();
  const bool hasSource = source.width > 0 && source.height > 0;
  if (hasSource && (!source.pixels || source.rowBytes < size_t(source.width) * pixelBytes))
    throw KernelError::invalidInput();
  // An empty source is read as all outside: a map far off it does the same.
  WarpMap effective = map;
  if (!hasSource)
    effective.m[8] = -1, effective.m[6] = effective.m[7] = 0;
  const float outside = layout == ResampleLayout::grey8 ? options.outside : 0.0f;
  if (straightMap(source, effective, options) &&
      !(layout == ResampleLayout::grey8 && unwidenedGrey(source, effective, options))) {
    switch (layout) {
    case ResampleLayout::rgba8:
      return warpStraight<RGBA8Pixel::Value>(warpTileStraightRGBA8, source, target, effective,
                                             outside);
    case ResampleLayout::rgba16:
      return warpStraight<RGBA16Pixel::Value>(warpTileStraightRGBA16, source, target, effective,
                                              outside);
    case ResampleLayout::rgbaHalf:
      return warpStraight<HalfPixel::Value>(warpTileStraightHalf, source, target, effective,
                                            outside);
    case ResampleLayout::grey8:
      return warpStraight<Grey8Pixel::Value>(warpTileStraightGrey8, source, target, effective,
                                             outside);
    case ResampleLayout::greyFloat:
      break;
    }
  }
  switch (layout) {
  case ResampleLayout::rgba8:
    return warpWith(layout, warpRowRGBA8Affine, warpRowRGBA8Projective, source, target, effective,
                    options, outside);
  case ResampleLayout::rgba16:
    return warpWith(layout, warpRowRGBA16Affine, warpRowRGBA16Projective, source, target, effective,
                    options, outside);
  case ResampleLayout::rgbaHalf:
    return warpWith(layout, warpRowHalfAffine, warpRowHalfProjective, source, target, effective,
                    options, outside);
  case ResampleLayout::grey8:
    return warpWith(layout, warpRowGrey8Affine, warpRowGrey8Projective, source, target, effective,
                    options, outside);
  case ResampleLayout::greyFloat:
    break;
  }
}

} // namespace velmora
