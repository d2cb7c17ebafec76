#include "kernels/adjust/PremultipliedBlur.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/GaussianBlur.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

namespace velmora {

namespace {

/// Sigmas up to this use the sampled Gaussian.
constexpr double sampledLimit = 2;
/// Sigma is kept below this (pixels), so every box fits an int.
constexpr double largestBlurSigma = 4096;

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

/// Rounds a pass's output to whole levels for integer layouts, so that the
/// next pass sums exactly.
inline float level(double value, bool integral) {
  return integral ? float(std::nearbyint(value)) : float(value);
}

void boxRows(const float* in, float* out, int width, int height, int boxWidth, bool integral) {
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
        target[4 * x + c] = level(sum[c] / divisor, integral);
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

void boxColumns(const float* in, float* out, int width, int height, int boxWidth, bool integral) {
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
        target[i] = level(sum[i] / divisor, integral);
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

/// The blurred pixels as floats in the layout's units; `scratch` is a second plane.
void blurPlane(std::vector<float>& plane, std::vector<float>& scratch, int width, int height,
               double sigma, bool integral) {
  if (sigma < sampledLimit) {
    const std::vector<float> taps = sampledTaps(sigma);
    tapRows(plane.data(), scratch.data(), width, height, taps);
    tapColumns(scratch.data(), plane.data(), width, height, taps);
    return;
  }
  const std::array<int, 3> widths = gaussianBoxWidths(sigma);
  float* a = plane.data();
  float* b = scratch.data();
  for (const int w : widths) {
    boxRows(a, b, width, height, w, integral);
    std::swap(a, b);
  }
  for (const int w : widths) {
    boxColumns(a, b, width, height, w, integral);
    std::swap(a, b);
  }
  // Six passes end where they began.
}

/// Stores `value` (the layout's units) into the pixels: integers rounded
/// and clamped, colour at most alpha.
void storePlane(ResampleLayout layout, const float* plane, void* pixels, std::size_t rowBytes,
                int width, int height, double intensity) {
  const float top = float(channelScale(layout));
  const bool sharpen = intensity > 0;
  const float k = float(intensity);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const float* blurred = plane + y * w * 4;
    auto* base = static_cast<std::uint8_t*>(pixels) + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      float v[4];
      for (int c = 0; c < 4; ++c) {
        float original;
        if (layout == ResampleLayout::rgba8)
          original = float(base[4 * x + std::size_t(c)]);
        else if (layout == ResampleLayout::rgba16)
          original = float(reinterpret_cast<const std::uint16_t*>(base)[4 * x + std::size_t(c)]);
        else
          original =
              halfToFloat(reinterpret_cast<const std::uint16_t*>(base)[4 * x + std::size_t(c)]);
        const float b = blurred[4 * x + std::size_t(c)];
        v[c] = sharpen ? original + (original - b) * k : b;
      }
      if (layout == ResampleLayout::rgbaHalf) {
        auto* out = reinterpret_cast<std::uint16_t*>(base) + 4 * x;
        const float alpha = std::clamp(v[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
          out[c] = floatToHalf(std::max(v[c], 0.0f));
        out[3] = floatToHalf(alpha);
        continue;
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
  });
}

void blurAndStore(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height,
                  double sigma, double intensity) {
  if (!hasPixels(width, height) || !(sigma > 0) || !std::isfinite(sigma))
    return;
  sigma = std::min(sigma, largestBlurSigma);
  std::vector<float> plane, scratch;
  try {
    const std::size_t values = std::size_t(width) * std::size_t(height) * 4;
    plane.resize(values);
    scratch.resize(values);
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    throw KernelError::outOfMemory();
  }
  loadBlurPlane(layout, pixels, rowBytes, width, height, plane.data());
  blurPlane(plane, scratch, width, height, sigma, layout != ResampleLayout::rgbaHalf);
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
