#include "kernels/Resampler.h"

#include "kernels/HalfFloat.h"
#include "kernels/KernelError.h"
#include "kernels/LanczosKernel.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <cmath>
#include <new>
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

AxisWeights axisWeights(int in, int out) {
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
  std::vector<double> taps(size_t(axis.stride));
  for (int o = 0; o < out; ++o) {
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
  return axis;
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
  static void store(const float* in, int width, void* row) {
    auto* out = static_cast<Sample*>(row);
    if constexpr (channels == 4) {
      for (int x = 0; x < width; ++x) {
        const float* pixel = in + x * 4;
        const float alpha = std::clamp(pixel[3], 0.0f, maximum);
        const Sample a = Sample(alpha + 0.5f);
        for (int c = 0; c < 3; ++c)
          out[x * 4 + c] = Sample(std::clamp(pixel[c], 0.0f, float(a)) + 0.5f);
        out[x * 4 + 3] = a;
      }
    } else {
      for (int i = 0; i < width; ++i)
        out[i] = Sample(std::clamp(in[i], 0.0f, maximum) + 0.5f);
    }
  }
};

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

/// out[x] = Σ weights · line[taps of x], for one source row already in floats.
template <int channels>
[[gnu::always_inline]] inline void filterRowOf(const float* __restrict line,
                                               const AxisWeights& axis, int outWidth,
                                               float* __restrict out) {
  for (int x = 0; x < outWidth; ++x) {
    const float* weights = axis.weights.data() + size_t(x) * size_t(axis.stride);
    const float* taps = line + size_t(axis.first[size_t(x)]) * channels;
    float sum[channels] = {};
    const int count = axis.count[size_t(x)];
    for (int k = 0; k < count; ++k)
      for (int c = 0; c < channels; ++c)
        sum[c] += weights[k] * taps[k * channels + c];
    for (int c = 0; c < channels; ++c)
      out[x * channels + c] = sum[c];
  }
}

VELMORA_KERNEL_ROW void filterGreyRow(const float* line, const AxisWeights& axis, int outWidth,
                                      float* out) {
  filterRowOf<1>(line, axis, outWidth, out);
}

VELMORA_KERNEL_ROW void filterRGBARow(const float* line, const AxisWeights& axis, int outWidth,
                                      float* out) {
  filterRowOf<4>(line, axis, outWidth, out);
}

template <int channels>
void filterRow(const float* line, const AxisWeights& axis, int outWidth, float* out) {
  if constexpr (channels == 1)
    filterGreyRow(line, axis, outWidth, out);
  else
    filterRGBARow(line, axis, outWidth, out);
}

/// acc[i] += weight · in[i] over one filtered row.
VELMORA_KERNEL_ROW void accumulateRow(float* __restrict acc, const float* __restrict in,
                                      float weight, size_t count) {
  for (size_t i = 0; i < count; ++i)
    acc[i] += weight * in[i];
}

/// The most target positions whose taps span one source position at once:
/// the positions open while a band streams its source rows.
int mostOpenPositions(const AxisWeights& axis) {
  // Tap ranges start and end in order, so the open positions are a run.
  const size_t out = axis.first.size();
  size_t most = 1;
  size_t done = 0;
  for (size_t o = 0; o < out; ++o) {
    while (axis.first[done] + axis.count[done] <= axis.first[o])
      ++done;
    most = std::max(most, o - done + 1);
  }
  return int(most);
}

template <typename Pixels>
void resampleWith(const ResampleSource& source, const ResampleTarget& target) {
  constexpr int channels = Pixels::channelCount;
  const AxisWeights columns = axisWeights(source.width, target.width);
  const AxisWeights rows = axisWeights(source.height, target.height);
  const size_t outValues = size_t(target.width) * channels;
  const auto* sourceBytes = static_cast<const std::uint8_t*>(source.pixels);
  auto* targetBytes = static_cast<std::uint8_t*>(target.pixels);
  const auto filterSourceRow = [&](int y, std::vector<float>& line, float* out) {
    Pixels::load(sourceBytes + size_t(y) * source.rowBytes, source.width, line.data());
    filterRow<channels>(line.data(), columns, target.width, out);
  };
  // Each band walks its source rows in order, filtering each along x once.
  // When enlarging, a ring keeps as many filtered rows as the vertical kernel
  // has taps and each target row sums them; when reducing, that kernel widens
  // with the ratio, so each filtered row is instead added straight into the
  // few target rows it reaches. Either way a band holds whichever is fewer
  // rows, and every target row adds its taps in the same order.
  const int openRows = mostOpenPositions(rows);
  if (rows.stride <= openRows) {
    const int ringRows = rows.stride;
    forEachRowBand(size_t(target.height), [&](size_t firstRow, size_t endRow) {
      std::vector<float> line(size_t(source.width) * channels);
      std::vector<float> ring(size_t(ringRows) * outValues);
      std::vector<float> sum(outValues);
      int nextSourceRow = rows.first[firstRow];
      for (size_t o = firstRow; o < endRow; ++o) {
        const int first = rows.first[o];
        const int end = first + rows.count[o];
        nextSourceRow = std::max(nextSourceRow, first);
        for (; nextSourceRow < end; ++nextSourceRow)
          filterSourceRow(nextSourceRow, line,
                          ring.data() + size_t(nextSourceRow % ringRows) * outValues);
        const float* weights = rows.weights.data() + o * size_t(rows.stride);
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < rows.count[o]; ++k)
          accumulateRow(sum.data(), ring.data() + size_t((first + k) % ringRows) * outValues,
                        weights[k], outValues);
        Pixels::store(sum.data(), target.width, targetBytes + o * target.rowBytes);
      }
    });
    return;
  }
  forEachRowBand(size_t(target.height), [&](size_t firstRow, size_t endRow) {
    std::vector<float> line(size_t(source.width) * channels);
    std::vector<float> filtered(outValues);
    std::vector<float> sums(size_t(openRows) * outValues);
    const auto sumOf = [&](size_t o) { return sums.data() + (o % size_t(openRows)) * outValues; };
    // Target rows [done, opened) are collecting their taps.
    size_t opened = firstRow;
    size_t done = firstRow;
    const int end = rows.first[endRow - 1] + rows.count[endRow - 1];
    for (int y = rows.first[firstRow]; y < end; ++y) {
      for (; opened < endRow && rows.first[opened] <= y; ++opened)
        std::fill_n(sumOf(opened), outValues, 0.0f);
      filterSourceRow(y, line, filtered.data());
      for (size_t o = done; o < opened; ++o) {
        const int k = y - rows.first[o];
        if (k < rows.count[o])
          accumulateRow(sumOf(o), filtered.data(),
                        rows.weights[o * size_t(rows.stride) + size_t(k)], outValues);
      }
      for (; done < opened && rows.first[done] + rows.count[done] <= y + 1; ++done)
        Pixels::store(sumOf(done), target.width, targetBytes + done * target.rowBytes);
    }
  });
}

} // namespace

void resample(ResampleLayout layout, const ResampleSource& source, const ResampleTarget& target) {
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0)
    return;
  const size_t pixelBytes = resampleBytesPerPixel(layout);
  if (!source.pixels || !target.pixels || source.rowBytes < size_t(source.width) * pixelBytes ||
      target.rowBytes < size_t(target.width) * pixelBytes)
    throw KernelError::invalidInput();
  try {
    switch (layout) {
    case ResampleLayout::rgba8:
      return resampleWith<IntegerPixels<std::uint8_t, 4>>(source, target);
    case ResampleLayout::rgba16:
      return resampleWith<IntegerPixels<std::uint16_t, 4>>(source, target);
    case ResampleLayout::rgbaHalf:
      return resampleWith<HalfPixels>(source, target);
    case ResampleLayout::grey8:
      return resampleWith<IntegerPixels<std::uint8_t, 1>>(source, target);
    case ResampleLayout::greyFloat:
      return resampleWith<FloatGreyPixels>(source, target);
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
