#include "kernels/develop/PlaneSmoothing.h"

#include "kernels/RawRows.h"
#include "kernels/RowBandPool.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopScratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

/// The box's sample count n and its reciprocal rounded to nearest.
struct Divisor {
  double n;
  double reciprocal;
};

Divisor divisorOf(int radius) {
  const double n = 2 * radius + 1;
  return {n, 1 / n};
}

/// sum / n without a division, the same bits (develop::quotientOf).
inline double quotient(double sum, const Divisor& d) {
  return develop::quotientOf(sum, d.n, d.reciprocal);
}

/// The sample of a source plane: the value, or its float square.
template <bool Square> inline double sampleOf(float v) {
  if constexpr (Square)
    return double(v * v);
  else
    return double(v);
}

/// `Rows` rows of the horizontal pass side by side (rows `w` floats apart),
/// each with its own running sum, so the sums' chains of additions overlap.
/// The sums go to `sums` (rows `w` doubles apart); their means are made
/// after, in a loop that vectorises.
template <int Rows, bool Square>
VELMORA_WIDE_KERNEL_ROW void boxRows(const float* __restrict in, float* __restrict out,
                                     std::size_t w, int r, Divisor d, double* __restrict sums) {
  const int last = int(w) - 1;
  double sum[Rows];
  for (int q = 0; q < Rows; ++q) {
    sum[q] = 0;
    for (int k = -r; k <= r; ++k)
      sum[q] += sampleOf<Square>(in[std::size_t(q) * w + std::size_t(std::clamp(k, 0, last))]);
  }
  for (int j = 0; j <= last; ++j) {
    const std::size_t add = std::size_t(std::min(j + r + 1, last));
    const std::size_t sub = std::size_t(std::max(j - r, 0));
    for (int q = 0; q < Rows; ++q) {
      const float* row = in + std::size_t(q) * w;
      sums[std::size_t(q) * w + std::size_t(j)] = sum[q];
      sum[q] += sampleOf<Square>(row[add]);
      sum[q] -= sampleOf<Square>(row[sub]);
    }
  }
  const Divisor divisor = d;
  for (std::size_t i = 0; i < std::size_t(Rows) * w; ++i)
    out[i] = float(quotient(sums[i], divisor));
}

template <bool Square>
void boxRowBand(const float* source, float* across, std::size_t w, std::size_t first,
                std::size_t end, int r, Divisor d, double* sums) {
  std::size_t y = first;
  for (; y + 8 <= end; y += 8)
    boxRows<8, Square>(source + y * w, across + y * w, w, r, d, sums);
  for (; y < end; ++y)
    boxRows<1, Square>(source + y * w, across + y * w, w, r, d, sums);
}

/// One output row of the vertical pass over `count` columns: writes the
/// running sums' means, then slides them by one row.
VELMORA_KERNEL_ROW void slideColumns(double* sums, float* out, const float* add, const float* sub,
                                     std::size_t count, Divisor d) {
  for (std::size_t j = 0; j < count; ++j) {
    out[j] = float(quotient(sums[j], d));
    sums[j] += double(add[j]);
    sums[j] -= double(sub[j]);
  }
}

VELMORA_KERNEL_ROW void addColumns(double* sums, const float* row, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j)
    sums[j] += double(row[j]);
}

/// The guided filter's coefficients from a row of means and mean squares:
/// a = var / (var + ε), b = mean − a × mean.
VELMORA_WIDE_KERNEL_ROW void coefficientRow(const float* mean, const float* meanSq, float* a,
                                            float* b, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const float var = meanSq[x] - mean[x] * mean[x];
    a[x] = var / (var + 0.01f);
    b[x] = mean[x] - a[x] * mean[x];
  }
}

VELMORA_WIDE_KERNEL_ROW void guidedOutputRow(const float* a, const float* b, const float* in,
                                             float* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x)
    out[x] = a[x] * in[x] + b[x];
}

/// The horizontal pass of `count` planes in row bands: plane k's samples
/// (squared when `square[k]`) into `across[k]`.
void acrossRows(const float* const* sources, const bool* square, float* const* across, int count,
                std::size_t w, std::size_t h, int radius) {
  const Divisor d = divisorOf(radius);
  forEachRowBand(h, [&](std::size_t first, std::size_t end) {
    std::vector<double> sums(8 * w);
    for (int k = 0; k < count; ++k) {
      if (square[k])
        boxRowBand<true>(sources[k], across[k], w, first, end, radius, d, sums.data());
      else
        boxRowBand<false>(sources[k], across[k], w, first, end, radius, d, sums.data());
    }
  });
}

/// The vertical pass of `count` planes, one band of columns a pool thread so
/// each walks its rows in long runs (more, narrower bands wait on memory).
/// For every row i, band by band: `target(k, i, first)` is where plane k's
/// means of columns first … go, then `finish(i, first, columns)` runs.
/// `sums` holds count × w doubles.
template <typename Target, typename Finish>
void downColumns(float* const* across, int count, std::size_t w, std::size_t h, int radius,
                 double* sums, const Target& target, const Finish& finish) {
  const Divisor d = divisorOf(radius);
  const int last = int(h) - 1;
  const int bands = int(
      std::min<std::size_t>(std::size_t(RowBandPool::shared().workerCount()) + 1, (w + 15) / 16));
  forEachBand(w, bands, [&](int, std::size_t first, std::size_t end) {
    if (first == end)
      return;
    const std::size_t columns = end - first;
    for (int k = 0; k < count; ++k) {
      double* s = sums + std::size_t(k) * w + first;
      std::fill(s, s + columns, 0.0);
      for (int q = -radius; q <= radius; ++q)
        addColumns(s, across[k] + std::size_t(std::clamp(q, 0, last)) * w + first, columns);
    }
    for (int i = 0; i <= last; ++i) {
      const std::size_t add = std::size_t(std::min(i + radius + 1, last)) * w + first;
      const std::size_t sub = std::size_t(std::max(i - radius, 0)) * w + first;
      for (int k = 0; k < count; ++k)
        slideColumns(sums + std::size_t(k) * w + first, target(k, std::size_t(i), first),
                     across[k] + add, across[k] + sub, columns, d);
      finish(std::size_t(i), first, columns);
    }
  });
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
  auto acrossPlane = develop::tryScratch(w * h * sizeof(float));
  auto sumsBuffer = develop::tryScratch(w * sizeof(double));
  if (!acrossPlane || !sumsBuffer)
    return 0;
  float* across = acrossPlane->as<float>();
  const bool plain = false;
  acrossRows(&source, &plain, &across, 1, w, h, radius);
  downColumns(
      &across, 1, w, h, radius, sumsBuffer->as<double>(),
      [&](int, std::size_t i, std::size_t first) { return destination + i * w + first; },
      [](std::size_t, std::size_t, std::size_t) {});
  return 1;
}

int guidedSmooth(const float* plane, float* destination, int width, int height, int radius) {
  if (width <= 0 || height <= 0)
    return 1;
  radius = std::max(radius, 0);
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  const std::size_t bytes = w * h * sizeof(float);
  auto firstPlane = develop::tryScratch(bytes);
  auto secondPlane = develop::tryScratch(bytes);
  auto thirdPlane = develop::tryScratch(bytes);
  auto fourthPlane = develop::tryScratch(bytes);
  auto sumsBuffer = develop::tryScratch(2 * w * sizeof(double));
  auto meansBuffer = develop::tryScratch(2 * w * sizeof(float));
  if (!firstPlane || !secondPlane || !thirdPlane || !fourthPlane || !sumsBuffer || !meansBuffer)
    return 0;
  float* across[2] = {firstPlane->as<float>(), secondPlane->as<float>()};
  float* a = thirdPlane->as<float>();
  float* b = fourthPlane->as<float>();
  double* sums = sumsBuffer->as<double>();
  float* means[2] = {meansBuffer->as<float>(), meansBuffer->as<float>() + w};
  const auto meanRow = [&](int k, std::size_t, std::size_t first) { return means[k] + first; };
  // The box means of the plane and of its squares, and from them the
  // coefficients, row by row as the vertical pass makes the means.
  const float* sources[2] = {plane, plane};
  const bool squares[2] = {false, true};
  acrossRows(sources, squares, across, 2, w, h, radius);
  downColumns(across, 2, w, h, radius, sums, meanRow,
              [&](std::size_t i, std::size_t first, std::size_t columns) {
                coefficientRow(means[0] + first, means[1] + first, a + i * w + first,
                               b + i * w + first, columns);
              });
  // The box means of the coefficients, and the output.
  const float* coefficients[2] = {a, b};
  const bool plain[2] = {false, false};
  acrossRows(coefficients, plain, across, 2, w, h, radius);
  downColumns(across, 2, w, h, radius, sums, meanRow,
              [&](std::size_t i, std::size_t first, std::size_t columns) {
                guidedOutputRow(means[0] + first, means[1] + first, plane + i * w + first,
                                destination + i * w + first, columns);
              });
  return 1;
}

} // namespace velmora
