#include "kernels/develop/PlaneSmoothing.h"

#include "kernels/RawRows.h"
#include "kernels/develop/DevelopScratch.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

/// `Rows` rows of the horizontal pass side by side (rows `w` floats apart),
/// each with its own running sum, so the sums' chains of additions overlap.
template <int Rows>
VELMORA_KERNEL_ROW void boxRows(const float* in, float* out, std::size_t w, int r) {
  const double n = 2 * r + 1;
  const int last = int(w) - 1;
  double sum[Rows];
  for (int q = 0; q < Rows; ++q) {
    sum[q] = 0;
    for (int k = -r; k <= r; ++k)
      sum[q] += double(in[std::size_t(q) * w + std::size_t(std::clamp(k, 0, last))]);
  }
  for (int j = 0; j <= last; ++j) {
    const std::size_t add = std::size_t(std::min(j + r + 1, last));
    const std::size_t sub = std::size_t(std::max(j - r, 0));
    for (int q = 0; q < Rows; ++q) {
      const float* row = in + std::size_t(q) * w;
      out[std::size_t(q) * w + std::size_t(j)] = float(sum[q] / n);
      sum[q] += double(row[add]);
      sum[q] -= double(row[sub]);
    }
  }
}

/// One output row of the vertical pass over `count` columns: writes the
/// running sums, then slides them by one row.
VELMORA_KERNEL_ROW void slideColumns(double* sums, float* out, const float* add, const float* sub,
                                     std::size_t count, double n) {
  for (std::size_t j = 0; j < count; ++j) {
    out[j] = float(sums[j] / n);
    sums[j] += double(add[j]);
    sums[j] -= double(sub[j]);
  }
}

VELMORA_KERNEL_ROW void addColumns(double* sums, const float* row, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j)
    sums[j] += double(row[j]);
}

} // namespace

int boxBlurPlane(const float* source, float* destination, int width, int height, int radius) {
  if (width <= 0 || height <= 0)
    return 1;
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  if (radius <= 0) {
    if (source != destination)
      std::memmove(destination, source, w * h * sizeof(float));
    return 1;
  }
  auto across = develop::tryScratch(w * h * sizeof(float));
  auto sumsBuffer = develop::tryScratch(w * sizeof(double));
  if (!across || !sumsBuffer)
    return 0;
  float* rows = across->as<float>();
  double* sums = sumsBuffer->as<double>();
  forEachRowBand(h, [&](std::size_t first, std::size_t end) {
    std::size_t y = first;
    for (; y + 4 <= end; y += 4)
      boxRows<4>(source + y * w, rows + y * w, w, radius);
    for (; y < end; ++y)
      boxRows<1>(source + y * w, rows + y * w, w, radius);
  });
  const double n = 2 * radius + 1;
  const int last = height - 1;
  forEachRowBand(w, [&](std::size_t first, std::size_t end) {
    const std::size_t count = end - first;
    double* s = sums + first;
    std::fill(s, s + count, 0.0);
    for (int k = -radius; k <= radius; ++k)
      addColumns(s, rows + std::size_t(std::clamp(k, 0, last)) * w + first, count);
    for (int i = 0; i < height; ++i) {
      const float* add = rows + std::size_t(std::min(i + radius + 1, last)) * w + first;
      const float* sub = rows + std::size_t(std::max(i - radius, 0)) * w + first;
      slideColumns(s, destination + std::size_t(i) * w + first, add, sub, count, n);
    }
  });
  return 1;
}

int guidedSmooth(const float* plane, float* destination, int width, int height, int radius) {
  if (width <= 0 || height <= 0)
    return 1;
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  const std::size_t bytes = w * h * sizeof(float);
  auto first = develop::tryScratch(bytes);
  auto second = develop::tryScratch(bytes);
  auto third = develop::tryScratch(bytes);
  if (!first || !second || !third)
    return 0;
  float* squares = first->as<float>();
  float* mean = second->as<float>();
  float* meanSq = third->as<float>();
  forEachRow(h, [&](std::size_t y) {
    const float* in = plane + y * w;
    float* out = squares + y * w;
    for (std::size_t x = 0; x < w; ++x)
      out[x] = in[x] * in[x];
  });
  if (!boxBlurPlane(plane, mean, width, height, radius) ||
      !boxBlurPlane(squares, meanSq, width, height, radius))
    return 0;
  // a goes to the squares' plane, b over the mean.
  forEachRow(h, [&](std::size_t y) {
    float* m = mean + y * w;
    const float* sq = meanSq + y * w;
    float* a = squares + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      const float var = sq[x] - m[x] * m[x];
      a[x] = var / (var + 0.01f);
      m[x] = m[x] - a[x] * m[x];
    }
  });
  if (!boxBlurPlane(squares, meanSq, width, height, radius) ||
      !boxBlurPlane(mean, mean, width, height, radius))
    return 0;
  forEachRow(h, [&](std::size_t y) {
    const float* in = plane + y * w;
    const float* a = meanSq + y * w;
    const float* b = mean + y * w;
    float* out = destination + y * w;
    for (std::size_t x = 0; x < w; ++x)
      out[x] = a[x] * in[x] + b[x];
  });
  return 1;
}

} // namespace velmora
