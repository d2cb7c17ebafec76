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

namespace {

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

/// The vertical pass of two ringed planes over output rows [first, end),
/// continuing the running sums of earlier calls (started on the call whose
/// `first` is 0), one band of columns a thread. `finish(i, from, columns)`
/// runs after row i's means of both planes are in `means`.
template <typename Finish>
void downRing(const RowRing* rings, std::size_t h, std::size_t first, std::size_t end, int radius,
              Divisor d, double* sums, float* means, int bands, const Finish& finish) {
  const std::size_t w = rings[0].w;
  const std::size_t last = h - 1;
  forEachBand(w, bands, [&](int, std::size_t from, std::size_t to) {
    if (from == to)
      return;
    const std::size_t columns = to - from;
    if (first == 0)
      for (int k = 0; k < 2; ++k) {
        double* s = sums + std::size_t(k) * w + from;
        std::fill(s, s + columns, 0.0);
        for (int q = -radius; q <= radius; ++q)
          addColumns(
              s,
              rings[k].row(std::size_t(std::clamp<std::ptrdiff_t>(q, 0, std::ptrdiff_t(last)))) +
                  from,
              columns);
      }
    for (std::size_t i = first; i < end; ++i) {
      const std::size_t add = std::min(i + std::size_t(radius) + 1, last);
      const std::size_t sub = i >= std::size_t(radius) ? i - std::size_t(radius) : 0;
      for (int k = 0; k < 2; ++k)
        slideColumns(sums + std::size_t(k) * w + from, means + std::size_t(k) * w + from,
                     rings[k].row(add) + from, rings[k].row(sub) + from, columns, d);
      finish(i, from, columns);
    }
  });
}

} // namespace

int guidedSmooth(const float* plane, float* destination, int width, int height, int radius) {
  if (width <= 0 || height <= 0)
    return 1;
  radius = std::max(radius, 0);
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  // The four passes run together down the picture, a block of rows at a
  // time, so the intermediate rows stay in rings of a few hundred rows
  // instead of whole planes. Every column's running sums walk the rows in
  // the same order as pass by pass, so the values are the same.
  constexpr std::size_t block = 64;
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
  struct PlaneRows {
    const float* plane;
    std::size_t w;
    const float* row(int, std::size_t y) const { return plane + y * w; }
    bool contiguous(int, std::size_t, std::size_t) const { return true; }
  } const source{plane, w};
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
    downRing(moments, h, first, end, radius, d, momentSums, momentMeans, bands,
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
      downRing(pairs, h, output, ready, radius, d, pairSums, pairMeans, bands,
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
