#include "kernels/resample/Resampler.h"

#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/resample/FixedPointRows.h"
#include "kernels/resample/LanczosKernel.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

/// The taps of every target position along one axis: target position o reads
/// `count[o]` source positions from `first[o]` with the weights at
/// o × `stride`, which sum to 1.
struct AxisWeights {
  std::vector<int> first;
  std::vector<int> count;
  int stride = 1;
  std::vector<float> weights;
};

AxisWeights makeAxisWeights(int in, int out) {
  AxisWeights axis;
  axis.first.resize(size_t(out));
  axis.count.resize(size_t(out));
  if (in == out) {
    // A kept axis copies: Lanczos is 1 at 0 and 0 at every other integer.
    axis.weights.assign(size_t(out), 1.0f);
    for (int o = 0; o < out; ++o) {
      axis.first[size_t(o)] = o;
      axis.count[size_t(o)] = 1;
    }
    return axis;
  }
  const double scale = double(out) / in;
  const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
  const double support = lanczosLobes * widen;
  axis.stride = int(std::ceil(2.0 * support)) + 1;
  axis.weights.assign(size_t(out) * size_t(axis.stride), 0.0f);
  // Each position's taps depend on it alone; large axes find them in bands.
  forEachRowBand(size_t(out), [&](size_t from, size_t to) {
    std::vector<double> taps(size_t(axis.stride));
    for (int o = int(from); o < int(to); ++o) {
      const double centre = (o + 0.5) / scale - 0.5;
      const int low = std::max(0, int(std::floor(centre - support)) + 1);
      const int high = std::min(in - 1, int(std::ceil(centre + support)) - 1);
      const int count = std::min(high - low + 1, axis.stride);
      double sum = 0.0;
      for (int k = 0; k < count; ++k) {
        taps[size_t(k)] = lanczos3((low + k - centre) / widen);
        sum += taps[size_t(k)];
      }
      axis.first[size_t(o)] = low;
      axis.count[size_t(o)] = count;
      float* weights = axis.weights.data() + size_t(o) * size_t(axis.stride);
      for (int k = 0; k < count; ++k)
        weights[k] = float(taps[size_t(k)] / sum);
    }
  });
  return axis;
}

/// The weights of an axis from `in` to `out` positions, made once for the
/// last few pairs asked for: a picture halved a window of rows at a time, or
/// reduced again a band of rows at a time, asks for the same ones again.
std::shared_ptr<const AxisWeights> axisWeights(int in, int out) {
  constexpr std::size_t kept = 8;
  static std::mutex lock;
  static std::deque<std::tuple<int, int, std::shared_ptr<const AxisWeights>>> recent;
  {
    std::lock_guard guard(lock);
    for (const auto& [from, to, weights] : recent)
      if (from == in && to == out)
        return weights;
  }
  auto made = std::make_shared<const AxisWeights>(makeAxisWeights(in, out));
  std::lock_guard guard(lock);
  recent.emplace_front(in, out, made);
  if (recent.size() > kept)
    recent.pop_back();
  return made;
}

/// Loading a row as floats and storing floats back, per layout.
template <typename Sample, int channels> struct IntegerPixels {
  static constexpr int channelCount = channels;
  static constexpr float maximum = float((1u << (8 * sizeof(Sample))) - 1u);
  static void load(const void* row, int width, float* out) {
    const auto* in = static_cast<const Sample*>(row);
    for (int i = 0; i < width * channels; ++i)
      out[i] = float(in[i]);
  }
  static void store(const float* in, int width, void* row);
  [[gnu::always_inline]] static void storeOf(const float* __restrict in, int width,
                                             void* __restrict row) {
    auto* __restrict out = static_cast<Sample*>(row);
    if constexpr (channels == 4) {
      // Alpha first, then each colour at most the alpha as stored; each
      // pixel is packed into one word and written at once (sample by sample
      // the stores were most of the cost).
      using Word = std::conditional_t<sizeof(Sample) == 1, std::uint32_t, std::uint64_t>;
      constexpr int bits = 8 * sizeof(Sample);
      for (int x = 0; x < width; ++x) {
        const float* pixel = in + x * 4;
        const float alpha = std::clamp(pixel[3], 0.0f, maximum);
        const std::int32_t a = std::int32_t(alpha + 0.5f);
        const float most = float(a);
        Word word = Word(a) << (3 * bits);
        for (int c = 0; c < 3; ++c)
          word |= Word(std::int32_t(std::clamp(pixel[c], 0.0f, most) + 0.5f)) << (c * bits);
        std::memcpy(out + x * 4, &word, sizeof word);
      }
    } else {
      for (int i = 0; i < width; ++i)
        out[i] = Sample(std::clamp(in[i], 0.0f, maximum) + 0.5f);
    }
  }
};

// The stores of the integer layouts, built for the baseline and for AVX2.
VELMORA_KERNEL_ROW void storeRGBA8Row(const float* in, int width, void* row) {
  IntegerPixels<std::uint8_t, 4>::storeOf(in, width, row);
}
VELMORA_KERNEL_ROW void storeRGBA16Row(const float* in, int width, void* row) {
  IntegerPixels<std::uint16_t, 4>::storeOf(in, width, row);
}
VELMORA_KERNEL_ROW void storeGrey8Row(const float* in, int width, void* row) {
  IntegerPixels<std::uint8_t, 1>::storeOf(in, width, row);
}
VELMORA_KERNEL_ROW void storeGrey16Row(const float* in, int width, void* row) {
  IntegerPixels<std::uint16_t, 1>::storeOf(in, width, row);
}

template <typename Sample, int channels>
void IntegerPixels<Sample, channels>::store(const float* in, int width, void* row) {
  if constexpr (sizeof(Sample) == 1)
    (channels == 4 ? storeRGBA8Row : storeGrey8Row)(in, width, row);
  else
    (channels == 4 ? storeRGBA16Row : storeGrey16Row)(in, width, row);
}

/// `v` limited to [low, high]; NaN becomes `low`.
inline float clampedToRange(float v, float low, float high) {
  return v > low ? (v < high ? v : high) : low;
}

struct HalfPixels {
  static constexpr int channelCount = 4;
  static void load(const void* row, int width, float* out) {
    const auto* in = static_cast<const std::uint16_t*>(row);
    for (int i = 0; i < width * 4; ++i)
      out[i] = halfToFloat(in[i]);
  }
  static void store(const float* in, int width, void* row) {
    auto* out = static_cast<std::uint16_t*>(row);
    for (int x = 0; x < width; ++x) {
      // As the integer layouts: alpha to [0, 1] first, then each colour to at
      // most the alpha as stored, so the kernel's negative lobes and overshoot
      // leave neither negative nor over-bright premultiplied values.
      const std::uint16_t a = floatToHalf(clampedToRange(in[x * 4 + 3], 0.0f, 1.0f));
      const float alpha = halfToFloat(a);
      for (int c = 0; c < 3; ++c)
        out[x * 4 + c] = floatToHalf(clampedToRange(in[x * 4 + c], 0.0f, alpha));
      out[x * 4 + 3] = a;
    }
  }
};

struct FloatGreyPixels {
  static constexpr int channelCount = 1;
  static void load(const void* row, int width, float* out) {
    const auto* in = static_cast<const float*>(row);
    std::copy(in, in + width, out);
  }
  static void store(const float* in, int width, void* row) {
    std::copy(in, in + width, static_cast<float*>(row));
  }
};

/// The taps of `axis` laid out with one count for every position: each
/// position reads `taps` source positions from its (shifted) first, the
/// extra weights 0, so a row filter walks a fixed number of taps per pixel.
/// The weights that are not 0 keep their order, so sums come out as with the
/// variable counts.
AxisWeights fixedTaps(const AxisWeights& axis, int in) {
  const int taps = std::min(axis.stride, in);
  const size_t out = axis.first.size();
  AxisWeights fixed;
  fixed.first.resize(out);
  fixed.count.assign(out, taps);
  fixed.stride = taps;
  fixed.weights.assign(out * size_t(taps), 0.0f);
  for (size_t o = 0; o < out; ++o) {
    const int first = std::clamp(axis.first[o], 0, in - taps);
    fixed.first[o] = first;
    const int shift = axis.first[o] - first;
    for (int k = 0; k < axis.count[o]; ++k)
      fixed.weights[o * size_t(taps) + size_t(shift + k)] =
          axis.weights[o * size_t(axis.stride) + size_t(k)];
  }
  return fixed;
}

/// out[x] = Σ weights · line[taps of x], for one row of grey floats; every
/// position has `axis.stride` taps (see fixedTaps).
[[gnu::always_inline]] inline void filterGreyRowOf(const float* __restrict line,
                                                   const AxisWeights& axis, int outWidth,
                                                   float* __restrict out) {
  const int taps = axis.stride;
  const float* __restrict weights = axis.weights.data();
  const int* __restrict firsts = axis.first.data();
  for (int x = 0; x < outWidth; ++x, weights += taps) {
    const float* __restrict pixels = line + firsts[x];
    float sum = 0;
    for (int k = 0; k < taps; ++k)
      sum += weights[k] * pixels[k];
    out[x] = sum;
  }
}

using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));

inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// The RGBA form: two target pixels at once, one in each half of an
/// eight-lane sum, each channel's taps added in the same order as one at a
/// time would.
[[gnu::always_inline]] inline void filterRGBARowOf(const float* __restrict line,
                                                   const AxisWeights& axis, int outWidth,
                                                   float* __restrict out) {
  const int taps = axis.stride;
  const float* __restrict weights = axis.weights.data();
  const int* __restrict firsts = axis.first.data();
  int x = 0;
  for (; x + 1 < outWidth; x += 2) {
    const float* __restrict a = line + size_t(firsts[x]) * 4;
    const float* __restrict b = line + size_t(firsts[x + 1]) * 4;
    const float* __restrict wa = weights + size_t(x) * size_t(taps);
    const float* __restrict wb = wa + taps;
    Float8 sum = {};
    for (int k = 0; k < taps; ++k) {
      const Float8 pixels =
          __builtin_shufflevector(load4(a + 4 * k), load4(b + 4 * k), 0, 1, 2, 3, 4, 5, 6, 7);
      const Float8 w = {wa[k], wa[k], wa[k], wa[k], wb[k], wb[k], wb[k], wb[k]};
      sum += w * pixels;
    }
    std::memcpy(out + size_t(x) * 4, &sum, sizeof sum);
  }
  for (; x < outWidth; ++x) {
    const float* __restrict a = line + size_t(firsts[x]) * 4;
    const float* __restrict wa = weights + size_t(x) * size_t(taps);
    Float4 sum = {};
    for (int k = 0; k < taps; ++k)
      sum += Float4{wa[k], wa[k], wa[k], wa[k]} * load4(a + 4 * k);
    std::memcpy(out + size_t(x) * 4, &sum, sizeof sum);
  }
}

VELMORA_KERNEL_ROW void filterGreyRow(const float* line, const AxisWeights& axis, int outWidth,
                                      float* out) {
  filterGreyRowOf(line, axis, outWidth, out);
}

VELMORA_WIDE_KERNEL_ROW void filterRGBARow(const float* line, const AxisWeights& axis, int outWidth,
                                           float* out) {
  filterRGBARowOf(line, axis, outWidth, out);
}

template <int channels>
void filterRow(const float* line, const AxisWeights& axis, int outWidth, float* out) {
  if constexpr (channels == 1)
    filterGreyRow(line, axis, outWidth, out);
  else
    filterRGBARow(line, axis, outWidth, out);
}

/// The most source rows one pass of a vertical sum reads.
constexpr int rowsPerPass = 4;

/// Up to `rowsPerPass` weighted source rows, added to a sum in their order.
template <typename Sample> struct WeightedRows {
  const Sample* rows[rowsPerPass];
  float weights[rowsPerPass];
};

/// acc[i] = Σ weights[j] · rows[j][i] over `n` rows (first, from 0) or
/// acc[i] + that sum, the rows added one after another as separate passes
/// would, over a row of `count` samples. Several rows a pass keep the sum in
/// registers instead of reading and writing it once a row.
template <int n, typename Sample>
[[gnu::always_inline]] inline void sumRowsOf(float* __restrict acc, const WeightedRows<Sample>& in,
                                             size_t count, bool first) {
  const Sample* __restrict r0 = in.rows[0];
  const Sample* __restrict r1 = in.rows[n > 1 ? 1 : 0];
  const Sample* __restrict r2 = in.rows[n > 2 ? 2 : 0];
  const Sample* __restrict r3 = in.rows[n > 3 ? 3 : 0];
  const float w0 = in.weights[0];
  const float w1 = in.weights[n > 1 ? 1 : 0];
  const float w2 = in.weights[n > 2 ? 2 : 0];
  const float w3 = in.weights[n > 3 ? 3 : 0];
  for (size_t i = 0; i < count; ++i) {
    float v = first ? w0 * float(r0[i]) : acc[i] + w0 * float(r0[i]);
    if constexpr (n > 1)
      v += w1 * float(r1[i]);
    if constexpr (n > 2)
      v += w2 * float(r2[i]);
    if constexpr (n > 3)
      v += w3 * float(r3[i]);
    acc[i] = v;
  }
}

template <typename Sample>
[[gnu::always_inline]] inline void sumRowsOf(float* acc, const WeightedRows<Sample>& in, int n,
                                             size_t count, bool first) {
  switch (n) {
  case 1:
    return first ? sumRowsOf<1>(acc, in, count, true) : sumRowsOf<1>(acc, in, count, false);
  case 2:
    return first ? sumRowsOf<2>(acc, in, count, true) : sumRowsOf<2>(acc, in, count, false);
  case 3:
    return first ? sumRowsOf<3>(acc, in, count, true) : sumRowsOf<3>(acc, in, count, false);
  default:
    return first ? sumRowsOf<4>(acc, in, count, true) : sumRowsOf<4>(acc, in, count, false);
  }
}

VELMORA_KERNEL_ROW void sumFloatRows(float* acc, const WeightedRows<float>& in, int n, size_t count,
                                     bool first) {
  sumRowsOf(acc, in, n, count, first);
}

VELMORA_WIDE_KERNEL_ROW void sumByteRows(float* acc, const WeightedRows<std::uint8_t>& in, int n,
                                         size_t count, bool first) {
  sumRowsOf(acc, in, n, count, first);
}

VELMORA_KERNEL_ROW void sumWordRows(float* acc, const WeightedRows<std::uint16_t>& in, int n,
                                    size_t count, bool first) {
  sumRowsOf(acc, in, n, count, first);
}

/// acc[i] = weight · in[i] (when `first`) or acc[i] + weight · in[i].
void accumulateRow(float* acc, const float* in, float weight, size_t count, bool first) {
  sumFloatRows(acc, WeightedRows<float>{{in}, {weight}}, 1, count, first);
}

/// acc = Σ weights[k] · source row (firstRow + k) for k < taps, the rows
/// added in order: integer samples straight from the rows, several a pass,
/// other layouts one at a time through `line` in floats.
template <typename Pixels>
void sumSourceRows(float* acc, const std::uint8_t* sourceBytes, size_t rowBytes, int firstRow,
                   const float* weights, int taps, int width, std::vector<float>& line) {
  constexpr size_t channels = Pixels::channelCount;
  const size_t count = size_t(width) * channels;
  const auto sumWith = [&](auto sample, auto sum) {
    using Sample = decltype(sample);
    for (int k = 0; k < taps; k += rowsPerPass) {
      const int n = std::min(rowsPerPass, taps - k);
      WeightedRows<Sample> in{};
      for (int j = 0; j < n; ++j) {
        in.rows[j] =
            reinterpret_cast<const Sample*>(sourceBytes + size_t(firstRow + k + j) * rowBytes);
        in.weights[j] = weights[k + j];
      }
      sum(acc, in, n, count, k == 0);
    }
  };
  if constexpr (std::is_same_v<Pixels, IntegerPixels<std::uint8_t, channels>>) {
    sumWith(std::uint8_t(), sumByteRows);
  } else if constexpr (std::is_same_v<Pixels, IntegerPixels<std::uint16_t, channels>>) {
    sumWith(std::uint16_t(), sumWordRows);
  } else {
    line.resize(count);
    for (int k = 0; k < taps; ++k) {
      Pixels::load(sourceBytes + size_t(firstRow + k) * rowBytes, width, line.data());
      accumulateRow(acc, line.data(), weights[k], count, k == 0);
    }
  }
}

/// `count` weights that sum to 1 as integers in units of 2^-14 that sum to
/// exactly 2^14: each rounded to nearest, then the few that rounding left
/// furthest from their value moved one unit each until the sum is right.
/// Returns the sum of the rounding errors' sizes, in units.
double quantiseWeights(const float* weights, int count, std::int16_t* out) {
  constexpr int one = 1 << fixedWeightBits;
  int sum = 0;
  for (int k = 0; k < count; ++k) {
    out[k] = std::int16_t(std::lround(double(weights[k]) * one));
    sum += out[k];
  }
  const auto error = [&](int k) { return double(out[k]) - double(weights[k]) * one; };
  for (; sum != one; sum += sum < one ? 1 : -1) {
    // Too small a sum: raise the weight rounded furthest down; too large:
    // lower the one rounded furthest up.
    int best = 0;
    for (int k = 1; k < count; ++k)
      if (sum < one ? error(k) < error(best) : error(k) > error(best))
        best = k;
    out[best] = std::int16_t(out[best] + (sum < one ? 1 : -1));
  }
  double size = 0;
  for (int k = 0; k < count; ++k)
    size += std::abs(error(k));
  return size;
}

/// The fixed-point form of an 8-bit reduction of rows (see resampleBytes).
struct FixedPointAxes {
  std::vector<std::int16_t> rowWeights; // rows.stride a target row
  std::vector<int> columnFirst;
  int columnTaps = 0;
  std::vector<std::int16_t> columnWeights;
};

/// The weights of both axes in fixed point, or nothing when their rounding
/// could move a result by a level or more from the float rule's: the
/// integer result then differs from it by at most one level on every
/// channel. Bounds, in levels: the line between the passes is off by at
/// most Σ|weight errors| · 255 + 2^-7 and lies within ±255 · Σ|weights|;
/// the result by at most Σ|column weights| · (the line's error) + Σ|column
/// weight errors| · (the line's size).
std::optional<FixedPointAxes> fixedPointAxes(const AxisWeights& rows, const AxisWeights& columns,
                                             int sourceWidth) {
  constexpr double unit = 1.0 / (1 << fixedWeightBits);
  FixedPointAxes axes;
  axes.rowWeights.assign(rows.weights.size(), 0);
  double lineError = 0;
  double lineSize = 0;
  for (size_t o = 0; o < rows.first.size(); ++o) {
    std::int16_t* weights = axes.rowWeights.data() + o * size_t(rows.stride);
    const double error =
        quantiseWeights(rows.weights.data() + o * size_t(rows.stride), rows.count[o], weights);
    double size = 0;
    for (int k = 0; k < rows.count[o]; ++k)
      size += std::abs(weights[k]);
    lineError = std::max(lineError, error * unit * 255 + 1.0 / 128);
    lineSize = std::max(lineSize, size * unit * 255 + 1.0 / 128);
  }
  // The line holds 16-bit values in units of 2^-6 of a level.
  if (lineSize * (1 << fixedLineBits) >= 32767)
    return std::nullopt;
  int taps = 0;
  for (int count : columns.count)
    taps = std::max(taps, count);
  taps = std::min(taps, sourceWidth);
  const size_t out = columns.first.size();
  axes.columnTaps = taps;
  axes.columnFirst.resize(out);
  axes.columnWeights.assign(out * size_t(taps), 0);
  double resultError = 0;
  for (size_t o = 0; o < out; ++o) {
    // As fixedTaps: the same taps from a first moved inside the source.
    const int first = std::clamp(columns.first[o], 0, sourceWidth - taps);
    axes.columnFirst[o] = first;
    std::int16_t* weights =
        axes.columnWeights.data() + o * size_t(taps) + size_t(columns.first[o] - first);
    const double error = quantiseWeights(columns.weights.data() + o * size_t(columns.stride),
                                         columns.count[o], weights);
    double size = 0;
    for (int k = 0; k < columns.count[o]; ++k)
      size += std::abs(weights[k]);
    resultError = std::max(resultError, size * unit * lineError + error * unit * lineSize);
  }
  if (resultError >= 0.75)
    return std::nullopt;
  return axes;
}

/// 8-bit grey or RGBA with fewer target rows than source rows, in integer
/// arithmetic: each target row sums its source rows with 14-bit weights
/// into a line of 16-bit values, then filters that line along x the same
/// way. Returns false, doing nothing, when the weights' rounding is too
/// coarse for the bound (strong reductions with many taps) and the float
/// rule must run.
bool resampleBytes(int channels, const ResampleSource& source, const ResampleTarget& target,
                   const AxisWeights& rows, size_t firstTargetRow, size_t endTargetRow) {
  const std::shared_ptr<const AxisWeights> columns = axisWeights(source.width, target.width);
  auto axes = fixedPointAxes(rows, *columns, source.width);
  if (!axes)
    return false;
  const FixedLineFilter filter(std::move(axes->columnFirst), axes->columnTaps,
                               std::move(axes->columnWeights), channels, source.width);
  const std::vector<std::int16_t>& rowWeights = axes->rowWeights;
  const size_t inValues = size_t(source.width) * size_t(channels);
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  auto* targetBytes = static_cast<std::uint8_t*>(target.pixels);
  constexpr int lineStretch = 256;
  forEachRowBand(endTargetRow - firstTargetRow, [&](size_t bandFirst, size_t bandEnd) {
    const size_t firstRow = firstTargetRow + bandFirst, endRow = firstTargetRow + bandEnd;
    std::vector<std::int16_t> line(filter.lineValues(), 0);
    std::vector<const std::uint8_t*> sourceRows(size_t(rows.stride));
    for (size_t o = firstRow; o < endRow; ++o) {
      for (int k = 0; k < rows.count[o]; ++k)
        sourceRows[size_t(k)] = sourceBytes + size_t(rows.first[o] + k) * source.rowBytes;
      const std::int16_t* weights = rowWeights.data() + o * size_t(rows.stride);
      // The rows the next target row reads and this one does not.
      const std::uint8_t* ahead[4];
      int aheadCount = 0;
      if (o + 1 < size_t(target.height))
        for (int y = std::max(rows.first[o] + rows.count[o], rows.first[o + 1]);
             y < rows.first[o + 1] + rows.count[o + 1] && aheadCount < 4; ++y)
          ahead[aheadCount++] = sourceBytes + size_t(y) * source.rowBytes;
      // A stretch of the row at a time, so the line is read along x while it
      // is still in the nearest cache.
      size_t summed = 0;
      for (int x = 0; x < target.width; x += lineStretch) {
        const int end = std::min(target.width, x + lineStretch);
        const size_t needed = std::min(inValues, (filter.valuesRead(end) + 127) / 128 * 128);
        if (needed > summed) {
          sumFixedRows(line.data(), sourceRows.data(), weights, rows.count[o], summed, needed,
                       ahead, aheadCount);
          summed = needed;
        }
        filter.filter(line.data(), x, end, targetBytes + o * target.rowBytes);
      }
    }
  });
  return true;
}

template <typename Pixels>
void resampleWith(const ResampleSource& source, const ResampleTarget& target, size_t firstTargetRow,
                  size_t endTargetRow) {
  constexpr int channels = Pixels::channelCount;
  const std::shared_ptr<const AxisWeights> rowWeights = axisWeights(source.height, target.height);
  const AxisWeights& rows = *rowWeights;
  if constexpr (std::is_same_v<Pixels, IntegerPixels<std::uint8_t, channels>>)
    if (target.height < source.height &&
        resampleBytes(channels, source, target, rows, firstTargetRow, endTargetRow))
      return;
  const AxisWeights columns = fixedTaps(*axisWeights(source.width, target.width), source.width);
  const size_t outValues = size_t(target.width) * channels;
  const size_t inValues = size_t(source.width) * channels;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  auto* targetBytes = static_cast<std::uint8_t*>(target.pixels);
  const auto sourceRow = [&](int y) { return sourceBytes + size_t(y) * source.rowBytes; };
  if (target.height < source.height) {
    // Reducing rows: each target row first sums its source rows at full
    // width, then that one row is filtered along x. Every source row is read
    // by the few target rows its taps reach, the sums run along whole rows,
    // and the filter along x runs only for the rows that are kept.
    forEachRowBand(endTargetRow - firstTargetRow, [&](size_t bandFirst, size_t bandEnd) {
      const size_t firstRow = firstTargetRow + bandFirst, endRow = firstTargetRow + bandEnd;
      std::vector<float> line;
      std::vector<float> column(inValues);
      std::vector<float> out(outValues);
      for (size_t o = firstRow; o < endRow; ++o) {
        sumSourceRows<Pixels>(column.data(), sourceBytes, source.rowBytes, rows.first[o],
                              rows.weights.data() + o * size_t(rows.stride), rows.count[o],
                              source.width, line);
        filterRow<channels>(column.data(), columns, target.width, out.data());
        Pixels::store(out.data(), target.width, targetBytes + o * target.rowBytes);
      }
    });
    return;
  }
  // Keeping or enlarging rows: each band walks its source rows in order,
  // filtering each along x once into a ring that holds as many filtered rows
  // as the vertical kernel has taps, and each target row sums them.
  const int ringRows = rows.stride;
  forEachRowBand(endTargetRow - firstTargetRow, [&](size_t bandFirst, size_t bandEnd) {
    const size_t firstRow = firstTargetRow + bandFirst, endRow = firstTargetRow + bandEnd;
    std::vector<float> line(inValues);
    std::vector<float> ring(size_t(ringRows) * outValues);
    std::vector<float> sum(outValues);
    int nextSourceRow = rows.first[firstRow];
    for (size_t o = firstRow; o < endRow; ++o) {
      const int first = rows.first[o];
      const int end = first + rows.count[o];
      nextSourceRow = std::max(nextSourceRow, first);
      for (; nextSourceRow < end; ++nextSourceRow) {
        Pixels::load(sourceRow(nextSourceRow), source.width, line.data());
        filterRow<channels>(line.data(), columns, target.width,
                            ring.data() + size_t(nextSourceRow % ringRows) * outValues);
      }
      const float* weights = rows.weights.data() + o * size_t(rows.stride);
      for (int k = 0; k < rows.count[o]; ++k)
        accumulateRow(sum.data(), ring.data() + size_t((first + k) % ringRows) * outValues,
                      weights[k], outValues, k == 0);
      Pixels::store(sum.data(), target.width, targetBytes + o * target.rowBytes);
    }
  });
}

} // namespace

void resample(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target) {
  resampleRows(layout, source, target, 0, target.height);
}

void resampleRows(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target,
                  int firstRow, int endRow) {
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, target.height);
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0 ||
      endRow <= firstRow)
    return;
  const size_t pixelBytes = resampleBytesPerPixel(layout);
  if (!source.pixels || !target.pixels || source.rowBytes < size_t(source.width) * pixelBytes ||
      target.rowBytes < size_t(target.width) * pixelBytes)
    throw KernelError::invalidInput();
  const size_t first = size_t(firstRow), end = size_t(endRow);
  try {
    switch (layout) {
    case ResampleLayout::rgba8:
      return resampleWith<IntegerPixels<std::uint8_t, 4>>(source, target, first, end);
    case ResampleLayout::rgba16:
      return resampleWith<IntegerPixels<std::uint16_t, 4>>(source, target, first, end);
    case ResampleLayout::rgbaHalf:
      return resampleWith<HalfPixels>(source, target, first, end);
    case ResampleLayout::grey8:
      return resampleWith<IntegerPixels<std::uint8_t, 1>>(source, target, first, end);
    case ResampleLayout::greyFloat:
      return resampleWith<FloatGreyPixels>(source, target, first, end);
    }
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
}

std::size_t resampleBytesPerPixel(ResampleLayout layout) {
  switch (layout) {
  case ResampleLayout::rgba8:
    return 4;
  case ResampleLayout::rgba16:
  case ResampleLayout::rgbaHalf:
    return 8;
  case ResampleLayout::grey8:
    return 1;
  case ResampleLayout::greyFloat:
    return 4;
  }
  return 0;
}

} // namespace velmora
