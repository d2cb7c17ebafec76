// Warping through a projective map with the resampler's Lanczos-3 kernel.
#include "kernels/HalfFloat.h"
#include "kernels/KernelError.h"
#include "kernels/LanczosKernel.h"
#include "kernels/RawRows.h"
#include "kernels/Resampler.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora {

namespace {

/// The largest widening of the kernel along one axis, and so the most taps
/// one axis of one pixel reads.
constexpr double maximumWidening = 8.0;
// With three lobes this is 2 × 3 × 8 + 2 = 50 weights an axis, the fixed size of the array in
// `AxisTaps`, so no pixel needs a heap allocation.
constexpr int maximumTaps = int(2 * lanczosLobes * maximumWidening) + 2;

/// The kernel sampled every 1/4096 of a source pixel over [0, 3]; entry 0 is
/// exactly 1 and the entries at whole distances are (within rounding) 0.
constexpr int tableSteps = 4096;
// Built on the first call and read-only afterwards; initialising a function-local static is
// thread-safe, so rows may ask for it concurrently.
const std::vector<float>& kernelTable() {
  static const std::vector<float> table = [] {
    // The two extra entries give room for rounding up: a distance just below 3 × 4096 = 12288
    // rounds to index 12288, which must still exist.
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

// Fills `taps` for one axis by table lookup. Source bounds are ignored here; the caller cuts the
// range, so the weights sum to 1 over all taps, including those that fall outside the source.
inline void axisTaps(const float* table, double position, double widen, AxisTaps& taps) {
  const double support = lanczosLobes * widen;
  // Moves from positions with pixel centres at i + 0.5 to plain indices. Position 10.75 becomes
  // 10.25, and unwidened taps then run from floor(7.25) + 1 = 8 to ceil(13.25) - 1 = 13, six in
  // all. Pixels exactly at the support distance are left out, as their weight is 0.
  const double centre = position - 0.5;
  const int first = int(std::floor(centre - support)) + 1;
  const int last = int(std::ceil(centre + support)) - 1;
  const int count = std::min(last - first + 1, maximumTaps);
  const double step = tableSteps / widen;
  float sum = 0;
  for (int k = 0; k < count; ++k) {
    const double distance = std::abs(double(first + k) - centre) * step;
    // Distances were scaled to table steps, with widening shrinking them, so a kernel twice as
    // wide uses the same table. The test before the lookup keeps the index inside the table.
    const float w = distance < lanczosLobes * tableSteps ? table[size_t(distance + 0.5)] : 0.0f;
    taps.weights[size_t(k)] = w;
    sum += w;
  }
  // Rounded table entries and a cut-off kernel do not sum to exactly 1, so dividing by the sum
  // keeps a constant area constant.
  const float scale = sum != 0 ? 1.0f / sum : 0.0f;
  for (int k = 0; k < count; ++k)
    taps.weights[size_t(k)] *= scale;
  taps.first = first;
  taps.count = std::max(count, 0);
}

/// Reading one pixel as floats and writing it back, per layout.
template <typename Sample, int channels> struct IntegerPixel {
  static constexpr int channelCount = channels;
  static constexpr float maximum = float((1u << (8 * sizeof(Sample))) - 1u);
  static void add(const std::uint8_t* row, int x, float weight, float* sum) {
    const Sample* pixel = reinterpret_cast<const Sample*>(row) + size_t(x) * channels;
    for (int c = 0; c < channels; ++c)
      sum[c] += weight * float(pixel[c]);
  }
  // Alpha is rounded before the colours because its stored value is their upper limit. The kernel
  // has negative lobes and can overshoot: alpha 99.7 is stored as 100, and a colour of 103.2
  // beside it is then stored as 100 too, which keeps the pixel validly premultiplied.
  static void store(const float* in, std::uint8_t* row, int x) {
    Sample* out = reinterpret_cast<Sample*>(row) + size_t(x) * channels;
    if constexpr (channels == 4) {
      const Sample a = Sample(std::clamp(in[3], 0.0f, maximum) + 0.5f);
      for (int c = 0; c < 3; ++c)
        out[c] = Sample(std::clamp(in[c], 0.0f, float(a)) + 0.5f);
      out[3] = a;
    } else {
      out[0] = Sample(std::clamp(in[0], 0.0f, maximum) + 0.5f);
    }
  }
};

struct HalfPixel {
  static constexpr int channelCount = 4;
  static void add(const std::uint8_t* row, int x, float weight, float* sum) {
    const auto* pixel = reinterpret_cast<const std::uint16_t*>(row) + size_t(x) * 4;
    for (int c = 0; c < 4; ++c)
      sum[c] += weight * halfToFloat(pixel[c]);
  }
  // Unlike the integer layouts, colours are neither clamped nor limited by alpha, so values above
  // 1 or below 0 pass on to the half conversion. Only alpha is held to 0 … 1.
  static void store(const float* in, std::uint8_t* row, int x) {
    auto* out = reinterpret_cast<std::uint16_t*>(row) + size_t(x) * 4;
    for (int c = 0; c < 3; ++c)
      out[c] = floatToHalf(in[c]);
    out[3] = floatToHalf(std::clamp(in[3], 0.0f, 1.0f));
  }
};

/// Whether the point lies inside or on the triangle, either winding.
bool insideTriangle(const double* t, double x, double y) {
  // The sign of the cross product tells on which side of edge a-b the point lies. Equal signs on
  // all three edges mean inside; 0 agrees with either sign, so triangles sharing an edge both
  // cover points on it and leave no gap.
  const auto edge = [&](int a, int b) {
    return (t[2 * b] - t[2 * a]) * (y - t[2 * a + 1]) -
           (t[2 * b + 1] - t[2 * a + 1]) * (x - t[2 * a]);
  };
  const double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Computes one target row by mapping each pixel centre back into the source and gathering a
// weighted neighbourhood there. Each pixel depends only on the source, the map and the options, so
// rows can be computed in any order, provided the target does not overlap the source.
template <typename Pixel>
void warpRow(const ResampleSource& source, std::uint8_t* targetRow, int targetWidth, int y,
             const WarpMap& map, const WarpOptions& options, float outside) {
  constexpr int channels = Pixel::channelCount;
  const float* table = kernelTable().data();
  const double* m = map.m;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  const double cy = y + 0.5;
  AxisTaps across;
  AxisTaps down;
  for (int x = 0; x < targetWidth; ++x) {
    const double cx = x + 0.5;
    // A clipped pixel is skipped, not filled, so the target keeps what it held there.
    if (options.clipTriangle && !insideTriangle(options.clipTriangle, cx, cy))
      continue;
    float value[channels];
    const double w = m[6] * cx + m[7] * cy + m[8];
    // A zero or negative denominator has no usable source position, and the pixel becomes pure
    // `outside`. The negated test also sends NaN this way.
    if (!(w > 0)) {
      std::fill(value, value + channels, outside);
      Pixel::store(value, targetRow, x);
      continue;
    }
    const double sx = (m[0] * cx + m[1] * cy + m[2]) / w;
    const double sy = (m[3] * cx + m[4] * cy + m[5]) / w;
    // The length of the gradient of `sx` over the target, by the quotient rule, is how many source
    // pixels one target step crosses. An affine map with m[0] = 2 and m[1] = 0 gives 2, so the
    // kernel spans 6 pixels each side. The lower limit 1 keeps plain interpolation when enlarging;
    // the upper limit 8 bounds the taps.
    const double widenX = std::clamp(std::hypot((m[0] - sx * m[6]) / w, (m[1] - sx * m[7]) / w),
                                     1.0, maximumWidening);
    const double widenY = std::clamp(std::hypot((m[3] - sy * m[6]) / w, (m[4] - sy * m[7]) / w),
                                     1.0, maximumWidening);
    const double reachX = lanczosLobes * widenX;
    const double reachY = lanczosLobes * widenY;
    // Beyond this reach no tap can touch the source. The test also has to precede `axisTaps`,
    // since it keeps NaN and huge positions away from the conversion to int.
    if (!(sx > -reachX && sx < source.width + reachX && sy > -reachY &&
          sy < source.height + reachY)) {
      std::fill(value, value + channels, outside);
      Pixel::store(value, targetRow, x);
      continue;
    }
    axisTaps(table, sx, widenX, across);
    axisTaps(table, sy, widenY, down);
    // Cuts the tap range to indices that exist in the source. With `first` = -2, six taps and a
    // width of 100, k runs from 2 to 5.
    const int kx0 = std::max(0, -across.first);
    const int kx1 = std::min(across.count, source.width - across.first);
    const int ky0 = std::max(0, -down.first);
    const int ky1 = std::min(down.count, source.height - down.first);
    // The horizontal share inside the source is the same for each row of taps, so it is summed
    // once and multiplied by each vertical weight below.
    float insideX = 0;
    for (int k = kx0; k < kx1; ++k)
      insideX += across.weights[size_t(k)];
    float sum[channels] = {};
    float inside = 0;
    for (int ky = ky0; ky < ky1; ++ky) {
      const float wy = down.weights[size_t(ky)];
      const std::uint8_t* row = sourceBytes + size_t(down.first + ky) * source.rowBytes;
      float line[channels] = {};
      for (int kx = kx0; kx < kx1; ++kx)
        Pixel::add(row, across.first + kx, across.weights[size_t(kx)], line);
      for (int c = 0; c < channels; ++c)
        sum[c] += wy * line[c];
      inside += wy * insideX;
    }
    // All weights together sum to 1, so what the cut taps would have contributed is `outside`
    // times the missing share. This fades edges smoothly into the outside value instead of
    // renormalising the remaining taps.
    const float rest = outside * (1.0f - inside);
    for (int c = 0; c < channels; ++c)
      value[c] = sum[c] + rest;
    Pixel::store(value, targetRow, x);
  }
}

template <typename Pixel>
void warpWith(const ResampleSource& source, const ResampleTarget& target, const WarpMap& map,
              const WarpOptions& options, float outside) {
  auto* targetBytes = static_cast<std::uint8_t*>(target.pixels);
  forEachRow(size_t(target.height), [&](size_t y) {
    warpRow<Pixel>(source, targetBytes + y * target.rowBytes, target.width, int(y), map, options,
                   outside);
  });
}

} // namespace

// Validates everything before a row is touched, then picks the pixel type once so the inner loops
// carry no layout switch. The map leads from target pixel centres to source positions, not the
// other way round. A map with a non-finite entry throws even when the target is empty.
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
  // Makes the denominator -1 for each pixel, so `warpRow` takes its outside branch before it reads
  // any source row. The clip triangle still applies.
  if (!hasSource)
    effective.m[8] = -1, effective.m[6] = effective.m[7] = 0;
  // Only grey takes the caller's outside value; the RGBA layouts fade to transparent black.
  const float outside = layout == ResampleLayout::grey8 ? options.outside : 0.0f;
  switch (layout) {
  case ResampleLayout::rgba8:
    return warpWith<IntegerPixel<std::uint8_t, 4>>(source, target, effective, options, outside);
  case ResampleLayout::rgba16:
    return warpWith<IntegerPixel<std::uint16_t, 4>>(source, target, effective, options, outside);
  case ResampleLayout::rgbaHalf:
    return warpWith<HalfPixel>(source, target, effective, options, outside);
  case ResampleLayout::grey8:
    return warpWith<IntegerPixel<std::uint8_t, 1>>(source, target, effective, options, outside);
  // Already rejected above through its pixel size of 0; the case keeps the switch complete.
  case ResampleLayout::greyFloat:
    break;
  }
}

} // namespace velmora
