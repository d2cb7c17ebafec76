#include "kernels/develop/PlaneSmoothing.h"

#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopScratch.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBandPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

/// One output row of the vertical pass over `count` columns: writes the
/// running sums' means, then slides them by one row.
VELMORA_WIDE_KERNEL_ROW void slideColumns(double* sums, float* out, const float* add,
                                          const float* sub, std::size_t count, Divisor d) {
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

/// Rows of a plane kept in a ring of `slots` rows: row y at slot y mod slots.
struct RowRing {
  float* rows;
  std::size_t slots, w;
  float* row(std::size_t y) const { return rows + (y % slots) * w; }
};

/// The horizontal pass over rows [first, end) of `count` planes into rings,
/// the rows split among the pool's threads; runs of up to 8 rows that are
/// contiguous in both source and ring go through boxRows together.
template <typename Source>
void acrossRing(const Source& source, const bool* square, const RowRing* rings, int count,
                std::size_t first, std::size_t end, int radius, Divisor d, double* sums,
                int bands) {
  const std::size_t w = rings[0].w;
  forEachBand(end - first, bands, [&](int band, std::size_t from, std::size_t to) {
    double* own = sums + std::size_t(band) * 8 * w;
    for (int k = 0; k < count; ++k)
      for (std::size_t y = first + from; y < first + to;) {
        const std::size_t left = first + to - y;
        const std::size_t untilWrap = rings[k].slots - y % rings[k].slots;
        const bool eight = left >= 8 && untilWrap >= 8 && source.contiguous(k, y, 8);
        const std::size_t step = eight ? 8 : 1;
        if (square[k])
          eight ? boxRows<8, true>(source.row(k, y), rings[k].row(y), w, radius, d, own)
                : boxRows<1, true>(source.row(k, y), rings[k].row(y), w, radius, d, own);
        else
          eight ? boxRows<8, false>(source.row(k, y), rings[k].row(y), w, radius, d, own)
                : boxRows<1, false>(source.row(k, y), rings[k].row(y), w, radius, d, own);
        y += step;
      }
  });
}

/// The vertical pass of `count` ringed planes over output rows [first,
/// end), continuing the running sums of earlier calls (started on the call
/// whose `first` is 0; `sums` holds count × w doubles), one band of columns
/// a thread. Plane k's means of row i, columns from …, go to `target(k, i,
/// from)`; then `finish(i, from, columns)` runs.
template <typename Target, typename Finish>
void downRing(const RowRing* rings, int count, std::size_t h, std::size_t first, std::size_t end,
              int radius, Divisor d, double* sums, int bands, const Target& target,
              const Finish& finish) {
  const std::size_t w = rings[0].w;
  const std::size_t last = h - 1;
  forEachBand(w, bands, [&](int, std::size_t from, std::size_t to) {
    if (from == to)
      return;
    const std::size_t columns = to - from;
    if (first == 0)
      for (int k = 0; k < count; ++k) {
        double* s = sums + std::size_t(k) * w + from;
        std::fill(s, s + columns, 0.0);
        for (int q = -radius; q <= radius; ++q)
          addColumns(s, rings[k].row(std::size_t(std::clamp(q, 0, int(last)))) + from, columns);
      }
    for (std::size_t i = first; i < end; ++i) {
      const std::size_t add = std::min(i + std::size_t(radius) + 1, last);
      const std::size_t sub = i >= std::size_t(radius) ? i - std::size_t(radius) : 0;
      for (int k = 0; k < count; ++k)
        slideColumns(sums + std::size_t(k) * w + from, target(k, i, from), rings[k].row(add) + from,
                     rings[k].row(sub) + from, columns, d);
      finish(i, from, columns);
    }
  });
}

/// The rows of a plane, for acrossRing.
struct PlaneRows {
  const float* plane;
  std::size_t w;
  const float* row(int, std::size_t y) const { return plane + y * w; }
  bool contiguous(int, std::size_t, std::size_t) const { return true; }
};

/// The pool's threads, one band each (at least one column of 16 a band).
int threadBands(std::size_t w) {
  return int(
      std::min<std::size_t>(std::size_t(RowBandPool::shared().workerCount()) + 1, (w + 15) / 16));
}

constexpr std::size_t smoothingBlockRows = 256;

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
  // Both passes run together down the picture a block of rows at a time,
  // the row sums kept in a ring of rows; every column's sum walks the rows
  // in the same order as pass by pass.
  const std::size_t reach = std::size_t(radius);
  const std::size_t ringRows = std::min(smoothingBlockRows + 2 * reach + 2, h);
  const int bands = threadBands(w);
  auto acrossBuffer = develop::tryScratch(ringRows * w * sizeof(float));
  auto sumsBuffer = develop::tryScratch((w + std::size_t(bands) * 8 * w) * sizeof(double));
  if (!acrossBuffer || !sumsBuffer)
    return 0;
  const RowRing ring{acrossBuffer->as<float>(), ringRows, w};
  double* columnSums = sumsBuffer->as<double>();
  double* rowSums = columnSums + w;
  const Divisor d = divisorOf(radius);
  const PlaneRows rows{source, w};
  const bool plain = false;
  std::size_t made = 0;
  for (std::size_t first = 0; first < h; first += smoothingBlockRows) {
    const std::size_t end = std::min(first + smoothingBlockRows, h);
    const std::size_t needed = std::min(end + reach, h - 1) + 1;
    if (needed > made) {
      acrossRing(rows, &plain, &ring, 1, made, needed, radius, d, rowSums, bands);
      made = needed;
    }
    downRing(
        &ring, 1, h, first, end, radius, d, columnSums, bands,
        [&](int, std::size_t i, std::size_t from) { return destination + i * w + from; },
        [](std::size_t, std::size_t, std::size_t) {});
  }
  return 1;
}

int guidedSmooth(const float* plane, float* destination, int width, int height, int radius) {
  if (width <= 0 || height <= 0)
    return 1;
  radius = std::max(radius, 0);
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  // The four passes run together down the picture, a block of rows at a
  // time, so the intermediate rows stay in rings of a few hundred rows
  // instead of whole planes. Every column's running sums walk the rows in
  // the same order as pass by pass, so the values are the same.
  constexpr std::size_t block = smoothingBlockRows;
  const std::size_t reach = std::size_t(radius);
  const std::size_t ringRows = std::min(block + 2 * reach + 2, h);
  const int bands = int(
      std::min<std::size_t>(std::size_t(RowBandPool::shared().workerCount()) + 1, (w + 15) / 16));
  auto acrossBuffer = develop::tryScratch(4 * ringRows * w * sizeof(float));
  auto coefficientBuffer = develop::tryScratch(2 * block * w * sizeof(float));
  auto sumsBuffer = develop::tryScratch((4 * w + std::size_t(bands) * 8 * w) * sizeof(double));
  auto meansBuffer = develop::tryScratch(4 * w * sizeof(float));
  if (!acrossBuffer || !coefficientBuffer || !sumsBuffer || !meansBuffer)
    return 0;
  float* across = acrossBuffer->as<float>();
  const RowRing moments[2] = {{across, ringRows, w}, {across + ringRows * w, ringRows, w}};
  const RowRing pairs[2] = {{across + 2 * ringRows * w, ringRows, w},
                            {across + 3 * ringRows * w, ringRows, w}};
  float* coefficients = coefficientBuffer->as<float>();
  const RowRing ab[2] = {{coefficients, block, w}, {coefficients + block * w, block, w}};
  double* momentSums = sumsBuffer->as<double>();
  double* pairSums = momentSums + 2 * w;
  double* rowSums = pairSums + 2 * w;
  float* momentMeans = meansBuffer->as<float>();
  float* pairMeans = momentMeans + 2 * w;
  const Divisor d = divisorOf(radius);
  const PlaneRows source{plane, w};
  struct RingRows {
    const RowRing* rings;
    const float* row(int k, std::size_t y) const { return rings[k].row(y); }
    bool contiguous(int k, std::size_t y, std::size_t n) const {
      return rings[k].slots - y % rings[k].slots >= n;
    }
  } const coefficientRows{ab};
  const bool momentSquares[2] = {false, true};
  const bool plain[2] = {false, false};
  std::size_t made = 0, output = 0;
  for (std::size_t first = 0; first < h; first += block) {
    const std::size_t end = std::min(first + block, h);
    // The box sums along rows of the plane and its squares, as far as the
    // column pass of this block reaches.
    const std::size_t needed = std::min(end + reach, h - 1) + 1;
    if (needed > made) {
      acrossRing(source, momentSquares, moments, 2, made, needed, radius, d, rowSums, bands);
      made = needed;
    }
    // Their means down the columns, and from them the coefficients.
    downRing(
        moments, 2, h, first, end, radius, d, momentSums, bands,
        [&](int k, std::size_t, std::size_t from) { return momentMeans + k * w + from; },
        [&](std::size_t i, std::size_t from, std::size_t columns) {
          coefficientRow(momentMeans + from, momentMeans + w + from, ab[0].row(i) + from,
                         ab[1].row(i) + from, columns);
        });
    // The coefficients' box sums along rows.
    acrossRing(coefficientRows, plain, pairs, 2, first, end, radius, d, rowSums, bands);
    // Their means down the columns as far as the rows made reach, and the
    // output.
    const std::size_t ready = end == h ? h : (end > reach + 1 ? end - reach - 1 : 0);
    if (ready > output) {
      downRing(
          pairs, 2, h, output, ready, radius, d, pairSums, bands,
          [&](int k, std::size_t, std::size_t from) { return pairMeans + k * w + from; },
          [&](std::size_t i, std::size_t from, std::size_t columns) {
            guidedOutputRow(pairMeans + from, pairMeans + w + from, plane + i * w + from,
                            destination + i * w + from, columns);
          });
      output = ready;
    }
  }
  return 1;
}

} // namespace velmora
