#include "kernels/adjust/PremultipliedBlur.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/GaussianBlur.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/planes/PlaneMemory.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace velmora {

namespace {

/// Sigmas up to this use the sampled Gaussian.
constexpr double sampledLimit = 2;
/// Sigma is kept below this (pixels), so every box fits an int.
constexpr double largestBlurSigma = 4096;

/// The blur's planes: pooled memory on huge pages (a repeated blur of the same size finds its
/// pages mapped), left unwritten until a pass fills them.
template <typename T> using BlurPlane = std::vector<T, PlaneAllocator<T>>;

template <typename T> BlurPlane<T> blurPlaneOf(std::size_t values) {
  try {
    return BlurPlane<T>(values);
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    throw KernelError::outOfMemory();
  }
}

std::vector<float> sampledTaps(double sigma) {
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> weights(std::size_t(2 * radius + 1));
  double total = 0;
  for (int k = -radius; k <= radius; ++k)
    total += weights[std::size_t(k + radius)] = std::exp(-double(k) * k / (2 * sigma * sigma));
  std::vector<float> taps(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i)
    taps[i] = float(weights[i] / total);
  return taps;
}

double channelScale(ResampleLayout layout) {
  switch (layout) {
  case ResampleLayout::rgba16:
    return 65535;
  case ResampleLayout::rgbaHalf:
    return 1;
  default:
    return 255;
  }
}

/// The pixels as floats: 8- and 16-bit values as their integers, half floats
/// as their values.
void loadBlurPlane(ResampleLayout layout, const void* pixels, std::size_t rowBytes, int width,
                   int height, float* plane) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    float* out = plane + y * w * 4;
    const auto* base = static_cast<const std::uint8_t*>(pixels) + y * rowBytes;
    if (layout == ResampleLayout::rgba8) {
      for (std::size_t i = 0; i < 4 * w; ++i)
        out[i] = float(base[i]);
    } else if (layout == ResampleLayout::rgba16) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(base);
      for (std::size_t i = 0; i < 4 * w; ++i)
        out[i] = float(row[i]);
    } else {
      const auto* row = reinterpret_cast<const std::uint16_t*>(base);
      for (std::size_t i = 0; i < 4 * w; ++i)
        out[i] = halfToFloat(row[i]);
    }
  });
}

void boxRows(const float* in, float* out, int width, int height, int boxWidth) {
  const int radius = boxWidth / 2;
  const double divisor = boxWidth;
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const float* row = in + y * w * 4;
    float* target = out + y * w * 4;
    const long n = long(w);
    double sum[4] = {0, 0, 0, 0};
    for (long i = 0; i <= std::min<long>(radius, n - 1); ++i)
      for (int c = 0; c < 4; ++c)
        sum[c] += row[4 * i + c];
    for (long x = 0; x < n; ++x) {
      for (int c = 0; c < 4; ++c)
        target[4 * x + c] = float(sum[c] / divisor);
      const long enter = x + radius + 1, leave = x - radius;
      for (int c = 0; c < 4; ++c) {
        if (enter < n)
          sum[c] += row[4 * enter + c];
        if (leave >= 0)
          sum[c] -= row[4 * leave + c];
      }
    }
  });
}

void boxColumns(const float* in, float* out, int width, int height, int boxWidth) {
  const int radius = boxWidth / 2;
  const double divisor = boxWidth;
  const std::size_t values = std::size_t(width) * 4;
  const long rows = height;
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    std::vector<double> sum(values, 0.0);
    for (long j = std::max<long>(long(first) - radius, 0);
         j <= std::min<long>(long(first) + radius, rows - 1); ++j) {
      const float* row = in + std::size_t(j) * values;
      for (std::size_t i = 0; i < values; ++i)
        sum[i] += row[i];
    }
    for (long y = long(first); y < long(end); ++y) {
      float* target = out + std::size_t(y) * values;
      for (std::size_t i = 0; i < values; ++i)
        target[i] = float(sum[i] / divisor);
      const long enter = y + radius + 1, leave = y - radius;
      if (enter < rows) {
        const float* row = in + std::size_t(enter) * values;
        for (std::size_t i = 0; i < values; ++i)
          sum[i] += row[i];
      }
      if (leave >= 0) {
        const float* row = in + std::size_t(leave) * values;
        for (std::size_t i = 0; i < values; ++i)
          sum[i] -= row[i];
      }
    }
  });
}

void tapRows(const float* in, float* out, int width, int height, const std::vector<float>& taps) {
  const long radius = long(taps.size() / 2);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const float* row = in + y * w * 4;
    float* target = out + y * w * 4;
    const long n = long(w);
    for (long x = 0; x < n; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (long k = -radius; k <= radius; ++k) {
        const long at = x + k;
        if (at < 0 || at >= n)
          continue;
        const float t = taps[std::size_t(k + radius)];
        for (int c = 0; c < 4; ++c)
          sum[c] += t * row[4 * at + c];
      }
      for (int c = 0; c < 4; ++c)
        target[4 * x + c] = sum[c];
    }
  });
}

void tapColumns(const float* in, float* out, int width, int height,
                const std::vector<float>& taps) {
  const long radius = long(taps.size() / 2);
  const std::size_t values = std::size_t(width) * 4;
  const long rows = height;
  forEachRow(std::size_t(height), [&](std::size_t y) {
    float* target = out + y * values;
    std::fill(target, target + values, 0.0f);
    for (long k = -radius; k <= radius; ++k) {
      const long at = long(y) + k;
      if (at < 0 || at >= rows)
        continue;
      const float t = taps[std::size_t(k + radius)];
      const float* row = in + std::size_t(at) * values;
      for (std::size_t i = 0; i < values; ++i)
        target[i] += t * row[i];
    }
  });
}

/// The blurred pixels as floats in the layout's units; `scratch` is a second plane. Half-float
/// pixels, and the sampled Gaussian of every layout.
void blurPlane(float* plane, float* scratch, int width, int height, double sigma) {
  if (sigma < sampledLimit) {
    const std::vector<float> taps = sampledTaps(sigma);
    tapRows(plane, scratch, width, height, taps);
    tapColumns(scratch, plane, width, height, taps);
    return;
  }
  const std::array<int, 3> widths = gaussianBoxWidths(sigma);
  float* a = plane;
  float* b = scratch;
  for (const int w : widths) {
    boxRows(a, b, width, height, w);
    std::swap(a, b);
  }
  for (const int w : widths) {
    boxColumns(a, b, width, height, w);
    std::swap(a, b);
  }
  // Six passes end where they began.
}

/// One pixel of `w` in row `base` given its blurred value `blurred`
/// (the layout's units): integers rounded and clamped, colour at most alpha;
/// sharpened by `k` when `sharpen`.
template <typename Blurred>
inline void storeBlurredPixel(ResampleLayout layout, const Blurred* blurred, std::uint8_t* base,
                              std::size_t x, bool sharpen, float k, float top) {
  float v[4];
  for (int c = 0; c < 4; ++c) {
    float original;
    if (layout == ResampleLayout::rgba8)
      original = float(base[4 * x + std::size_t(c)]);
    else if (layout == ResampleLayout::rgba16)
      original = float(reinterpret_cast<const std::uint16_t*>(base)[4 * x + std::size_t(c)]);
    else
      original = halfToFloat(reinterpret_cast<const std::uint16_t*>(base)[4 * x + std::size_t(c)]);
    const float b = float(blurred[4 * x + std::size_t(c)]);
    v[c] = sharpen ? original + (original - b) * k : b;
  }
  if (layout == ResampleLayout::rgbaHalf) {
    auto* out = reinterpret_cast<std::uint16_t*>(base) + 4 * x;
    const float alpha = std::clamp(v[3], 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c)
      out[c] = floatToHalf(std::max(v[c], 0.0f));
    out[3] = floatToHalf(alpha);
    return;
  }
  const float alpha = std::nearbyint(std::clamp(v[3], 0.0f, top));
  float stored[4];
  for (int c = 0; c < 3; ++c)
    stored[c] = std::min(std::nearbyint(std::clamp(v[c], 0.0f, top)), alpha);
  stored[3] = alpha;
  for (int c = 0; c < 4; ++c) {
    if (layout == ResampleLayout::rgba8)
      base[4 * x + std::size_t(c)] = std::uint8_t(stored[c]);
    else
      reinterpret_cast<std::uint16_t*>(base)[4 * x + std::size_t(c)] = std::uint16_t(stored[c]);
  }
}

/// Stores the blurred float plane into the pixels (storeBlurredPixel).
void storePlane(ResampleLayout layout, const float* plane, void* pixels, std::size_t rowBytes,
                int width, int height, double intensity) {
  const float top = float(channelScale(layout));
  const bool sharpen = intensity > 0;
  const float k = float(intensity);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const float* blurred = plane + y * w * 4;
    auto* base = static_cast<std::uint8_t*>(pixels) + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x)
      storeBlurredPixel(layout, blurred, base, x, sharpen, k, top);
  });
}

// ---- The box cascade of 8- and 16-bit pixels ----
//
// Each box pass of an integer layout rounds its output to whole levels, so
// the next one sums exactly: every intermediate value is a level of the
// layout (a box average never leaves 0 … top), and the passes run on planes
// of the pixels' own type with integer sums. A sum divided by an odd box
// width never lies on a half, and lies at least 1 / (2 × width) from one;
// its product with the width's reciprocal lies within 2^-35 of it, so adding
// a half and truncating rounds exactly as nearbyint(sum / width).

inline std::int32_t roundedBoxLevel(std::int32_t sum, double inverse) {
  return std::int32_t(double(sum) * inverse + 0.5);
}

/// One box pass along a row of `n` pixels: `in` and `out` hold `pad` zero
/// pixels before and after the row (pad > the box's radius).
void boxLevelsAlongRow(const std::int32_t* in, std::int32_t* out, long n, int boxWidth) {
  const long radius = boxWidth / 2;
  const double inverse = 1.0 / boxWidth;
  std::int32_t sum[4] = {0, 0, 0, 0};
  for (long i = -radius; i <= radius; ++i)
    for (int c = 0; c < 4; ++c)
      sum[c] += in[4 * i + c];
  for (long x = 0; x < n; ++x) {
    const std::int32_t* enter = in + 4 * (x + radius + 1);
    const std::int32_t* leave = in + 4 * (x - radius);
    for (int c = 0; c < 4; ++c) {
      out[4 * x + c] = roundedBoxLevel(sum[c], inverse);
      sum[c] += enter[c] - leave[c];
    }
  }
}

/// The three box passes along every row of the pixels into `plane` (the
/// pixels' type, rows of 4 × width values).
template <typename Level>
void boxLevelsAlongRows(const void* pixels, std::size_t rowBytes, int width, int height,
                        const std::array<int, 3>& widths, Level* plane) {
  const long n = width;
  const long pad = widths[2] / 2 + 1; // the widest box comes last
  const std::size_t padded = std::size_t(4 * (n + 2 * pad));
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    std::vector<std::int32_t> a(padded, 0), b(padded, 0);
    std::int32_t* const aRow = a.data() + 4 * pad;
    std::int32_t* const bRow = b.data() + 4 * pad;
    for (std::size_t y = first; y < end; ++y) {
      const auto* row =
          reinterpret_cast<const Level*>(static_cast<const std::uint8_t*>(pixels) + y * rowBytes);
      std::copy(row, row + 4 * n, aRow);
      boxLevelsAlongRow(aRow, bRow, n, widths[0]);
      boxLevelsAlongRow(bRow, aRow, n, widths[1]);
      boxLevelsAlongRow(aRow, bRow, n, widths[2]);
      std::copy(bRow, bRow + 4 * n, plane + y * std::size_t(4 * n));
    }
  });
}

template <typename Level>
VELMORA_KERNEL_ROW void addLevelRow(std::int32_t* __restrict sum, const Level* __restrict row,
                                    std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    sum[i] += row[i];
}

template <typename Level>
VELMORA_KERNEL_ROW void subtractLevelRow(std::int32_t* __restrict sum, const Level* __restrict row,
                                         std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    sum[i] -= row[i];
}

template <typename Level>
VELMORA_KERNEL_ROW void levelsOfSums(const std::int32_t* __restrict sum, double inverse,
                                     Level* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = Level(roundedBoxLevel(sum[i], inverse));
}

/// One box pass down the columns of `in` (rows of `values` levels, rows
/// beyond the ends transparent); `emit(y, row)` receives each output row.
template <typename Level, typename Emit>
void boxLevelsDownColumns(const Level* in, std::size_t values, int height, int boxWidth,
                          const Emit& emit) {
  const long radius = boxWidth / 2;
  const double inverse = 1.0 / boxWidth;
  const long rows = height;
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    std::vector<std::int32_t> sum(values, 0);
    std::vector<Level> out(values);
    for (long j = std::max<long>(long(first) - radius, 0);
         j <= std::min<long>(long(first) + radius, rows - 1); ++j)
      addLevelRow(sum.data(), in + std::size_t(j) * values, values);
    for (long y = long(first); y < long(end); ++y) {
      levelsOfSums(sum.data(), inverse, out.data(), values);
      emit(std::size_t(y), out.data());
      const long enter = y + radius + 1, leave = y - radius;
      if (enter < rows)
        addLevelRow(sum.data(), in + std::size_t(enter) * values, values);
      if (leave >= 0)
        subtractLevelRow(sum.data(), in + std::size_t(leave) * values, values);
    }
  });
}

/// The box cascade of 8-bit (Level std::uint8_t) or 16-bit pixels, stored
/// into them as storeBlurredPixel does, without float planes.
template <typename Level>
void blurLevelsAndStore(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height, double sigma, double intensity) {
  const std::array<int, 3> widths = gaussianBoxWidths(sigma);
  const std::size_t values = std::size_t(width) * 4;
  BlurPlane<Level> a = blurPlaneOf<Level>(values * std::size_t(height));
  BlurPlane<Level> b = blurPlaneOf<Level>(values * std::size_t(height));
  boxLevelsAlongRows(pixels, rowBytes, width, height, widths, a.data());
  const auto into = [values](Level* plane) {
    return [plane, values](std::size_t y, const Level* row) {
      std::copy(row, row + values, plane + y * values);
    };
  };
  boxLevelsDownColumns(a.data(), values, height, widths[0], into(b.data()));
  boxLevelsDownColumns(b.data(), values, height, widths[1], into(a.data()));
  const bool sharpen = intensity > 0;
  const float k = float(intensity);
  const float top = float(channelScale(layout));
  boxLevelsDownColumns(a.data(), values, height, widths[2], [&](std::size_t y, const Level* row) {
    auto* base = static_cast<std::uint8_t*>(pixels) + y * rowBytes;
    auto* out = reinterpret_cast<Level*>(base);
    if (sharpen) {
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        storeBlurredPixel(layout, row, base, x, true, k, top);
      return;
    }
    // A blurred level is whole and within range already.
    for (std::size_t i = 0; i < values; i += 4) {
      const Level alpha = row[i + 3];
      for (std::size_t c = 0; c < 3; ++c)
        out[i + c] = std::min(row[i + c], alpha);
      out[i + 3] = alpha;
    }
  });
}

void blurAndStore(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height,
                  double sigma, double intensity) {
  if (!hasPixels(width, height) || !(sigma > 0) || !std::isfinite(sigma))
    return;
  sigma = std::min(sigma, largestBlurSigma);
  if (sigma >= sampledLimit && layout == ResampleLayout::rgba8) {
    blurLevelsAndStore<std::uint8_t>(layout, pixels, rowBytes, width, height, sigma, intensity);
    return;
  }
  if (sigma >= sampledLimit && layout == ResampleLayout::rgba16) {
    blurLevelsAndStore<std::uint16_t>(layout, pixels, rowBytes, width, height, sigma, intensity);
    return;
  }
  const std::size_t values = std::size_t(width) * std::size_t(height) * 4;
  BlurPlane<float> plane = blurPlaneOf<float>(values);
  BlurPlane<float> scratch = blurPlaneOf<float>(values);
  loadBlurPlane(layout, pixels, rowBytes, width, height, plane.data());
  blurPlane(plane.data(), scratch.data(), width, height, sigma);
  storePlane(layout, plane.data(), pixels, rowBytes, width, height, intensity);
}

} // namespace

int gaussianBlurReach(double sigma) {
  if (!(sigma > 0) || !std::isfinite(sigma))
    return 0;
  sigma = std::min(sigma, largestBlurSigma);
  if (sigma < sampledLimit)
    return int(std::ceil(3 * sigma));
  int reach = 0;
  for (const int w : gaussianBoxWidths(sigma))
    reach += w / 2;
  return reach;
}

void gaussianBlurPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height, double sigma) {
  blurAndStore(layout, pixels, rowBytes, width, height, sigma, 0);
}

void unsharpMaskPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                       int height, double sigma, double intensity) {
  if (!(intensity > 0) || !std::isfinite(intensity))
    return;
  blurAndStore(layout, pixels, rowBytes, width, height, sigma, intensity);
}

} // namespace velmora
