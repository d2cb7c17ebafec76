#include "kernels/adjust/GuidedFilter.h"

#include "kernels/KernelError.h"
#include "kernels/planes/PlaneMemory.h"
#include "kernels/rows/LaneStrips.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBandPool.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora {

static void requirePlane(const GreyPlane& plane, int width, int height) {
  if (width <= 0 || height <= 0 || plane.size() != std::size_t(width) * std::size_t(height))
    throw KernelError::invalidInput();
}

/// Where one strip of rowLanes rows is box-filtered along its rows.
/// Its rows lie `width` floats apart in every plane.
struct RowStrip {
  const float* in[2]; // the first row of each source (the second may repeat the first)
  float* out[4];      // the first row of each plane of means
  std::size_t width;
  std::size_t radius; // below width
  float* scratch;     // stripScratch(width, radius) floats
};

constexpr std::size_t rowLanes = 8;

/// rowLanes values as one, so that the running sums stay in registers
/// (passed by reference: passing them by value is not the same on every
/// build).
using Lanes [[gnu::vector_size(rowLanes * sizeof(float))]] = float;

static std::size_t stripScratch(std::size_t width, std::size_t radius) {
  return 2 * (width + 2 * radius + 1) * rowLanes;
}

/// dst[t × rowLanes + j] = rows[j][t] for t, j in 0 … 3.
static inline void rowsToLanes(const float* const* rows, float* dst) {
#if defined(__SSE__)
  __m128 r0 = _mm_loadu_ps(rows[0]);
  __m128 r1 = _mm_loadu_ps(rows[1]);
  __m128 r2 = _mm_loadu_ps(rows[2]);
  __m128 r3 = _mm_loadu_ps(rows[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(dst, r0);
  _mm_storeu_ps(dst + rowLanes, r1);
  _mm_storeu_ps(dst + 2 * rowLanes, r2);
  _mm_storeu_ps(dst + 3 * rowLanes, r3);
#else
  for (std::size_t t = 0; t < 4; ++t)
    for (std::size_t j = 0; j < 4; ++j)
      dst[t * rowLanes + j] = rows[j][t];
#endif
}

/// The inverse: rows[j][t] = src[t × rowLanes + j].
static inline void lanesToRows(const float* src, float* const* rows) {
#if defined(__SSE__)
  __m128 r0 = _mm_loadu_ps(src);
  __m128 r1 = _mm_loadu_ps(src + rowLanes);
  __m128 r2 = _mm_loadu_ps(src + 2 * rowLanes);
  __m128 r3 = _mm_loadu_ps(src + 3 * rowLanes);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(rows[0], r0);
  _mm_storeu_ps(rows[1], r1);
  _mm_storeu_ps(rows[2], r2);
  _mm_storeu_ps(rows[3], r3);
#else
  for (std::size_t t = 0; t < 4; ++t)
    for (std::size_t j = 0; j < 4; ++j)
      rows[j][t] = src[t * rowLanes + j];
#endif
}

/// Row box means of rowLanes rows side by side: each source is put into lane
/// order (value x of row l at (x + r) × rowLanes + l, the edges repeated r
/// values outward), the running sums run across the lanes, and the means go
/// back into rows four columns at a time; value(k, u, v, out) sets `out` to
/// plane k's lanes from the sources' lanes u and v. Every lane forms its
/// means by the same operations, in the same order, as the row-at-a-time
/// loop.
template <std::size_t count, std::size_t sources, typename Value>
[[gnu::always_inline]] inline void boxRowStrip(const RowStrip& s, Value value) {
  constexpr std::size_t L = rowLanes;
  const std::size_t w = s.width;
  const std::size_t r = s.radius;
  const std::size_t padded = w + 2 * r + 1;
  const float n = float(2 * r + 1);
  float* lanes[2] = {s.scratch, s.scratch + padded * L};
  for (std::size_t j = 0; j < sources; ++j) {
    const float* row[L];
    for (std::size_t l = 0; l < L; ++l)
      row[l] = s.in[j] + l * w;
    float* into = lanes[j] + r * L;
    std::size_t x = 0;
    for (; x + 4 <= w; x += 4)
      for (std::size_t l = 0; l < L; l += 4) {
        const float* four[4] = {row[l] + x, row[l + 1] + x, row[l + 2] + x, row[l + 3] + x};
        rowsToLanes(four, into + x * L + l);
      }
    for (; x < w; ++x)
      for (std::size_t l = 0; l < L; ++l)
        into[x * L + l] = row[l][x];
    for (std::size_t p = 0; p < r; ++p)
      for (std::size_t l = 0; l < L; ++l) {
        lanes[j][p * L + l] = row[l][0];
        lanes[j][(r + w + 1 + p) * L + l] = row[l][w - 1];
      }
    for (std::size_t l = 0; l < L; ++l)
      lanes[j][(r + w) * L + l] = row[l][w - 1];
  }
  const float* a = lanes[0];
  const float* b = lanes[sources - 1];

  // The sums of each plane's lanes as one value, kept in registers.
  Lanes sum[count] = {};
  for (std::size_t i = 0; i <= 2 * r; ++i) {
    Lanes u;
    Lanes v;
    std::memcpy(&u, a + i * L, sizeof u);
    std::memcpy(&v, b + i * L, sizeof v);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < count; ++k) {
      Lanes t;
      value(k, u, v, t);
      sum[k] += t;
    }
  }
  float* outRow[count][L];
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t l = 0; l < L; ++l)
      outRow[k][l] = s.out[k] + l * w;
  float block[count][4 * L];
  for (std::size_t x0 = 0; x0 < w; x0 += 4) {
    const std::size_t columns = std::min<std::size_t>(4, w - x0);
    for (std::size_t t = 0; t < columns; ++t) {
      const std::size_t x = x0 + t;
      Lanes leavingA;
      Lanes leavingB;
      Lanes enteringA;
      Lanes enteringB;
      std::memcpy(&leavingA, a + x * L, sizeof leavingA);
      std::memcpy(&leavingB, b + x * L, sizeof leavingB);
      std::memcpy(&enteringA, a + (x + 2 * r + 1) * L, sizeof enteringA);
      std::memcpy(&enteringB, b + (x + 2 * r + 1) * L, sizeof enteringB);
#pragma GCC unroll 4
      for (std::size_t k = 0; k < count; ++k) {
        const Lanes mean = sum[k] / n;
        std::memcpy(block[k] + t * L, &mean, sizeof mean);
        Lanes leaving;
        Lanes entering;
        value(k, leavingA, leavingB, leaving);
        value(k, enteringA, enteringB, entering);
        sum[k] = sum[k] - leaving;
        sum[k] = sum[k] + entering;
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (columns < 4) {
        for (std::size_t t = 0; t < columns; ++t)
          for (std::size_t l = 0; l < L; ++l)
            outRow[k][l][x0 + t] = block[k][t * L + l];
        continue;
      }
      for (std::size_t l = 0; l < L; l += 4) {
        float* four[4] = {outRow[k][l] + x0, outRow[k][l + 1] + x0, outRow[k][l + 2] + x0,
                          outRow[k][l + 3] + x0};
        lanesToRows(block[k] + l, four);
      }
    }
  }
}

// The three kinds of row means, each built for the baseline and for AVX2.
VELMORA_KERNEL_ROW static void meanStrip(const RowStrip& s) {
  boxRowStrip<1, 1>(s, [](std::size_t, const Lanes& u, const Lanes&, Lanes& out) { out = u; });
}

static float moment(std::size_t k, float i, float p) {
  return k == 0 ? i : k == 1 ? p : k == 2 ? i * i : i * p;
}

VELMORA_KERNEL_ROW static void momentStrip(const RowStrip& s) {
  boxRowStrip<4, 2>(s, [](std::size_t k, const Lanes& i, const Lanes& p, Lanes& out) {
    out = k == 0 ? i : k == 1 ? p : k == 2 ? i * i : i * p;
  });
}

VELMORA_KERNEL_ROW static void pairStrip(const RowStrip& s) {
  boxRowStrip<2, 2>(
      s, [](std::size_t k, const Lanes& u, const Lanes& v, Lanes& out) { out = k == 0 ? u : v; });
}

/// Row box means of `count` planes at once, for one strip of up to rowLanes
/// rows lying `width` floats apart: value(k, s0, s1) is plane k's value from
/// the sources' values s0 and s1 at one place (one source is passed twice),
/// the means of row l go to out[k] + l × width. A full strip with a window
/// narrower than the row runs through `strip`; other rows take the
/// row-at-a-time loop, which gives the same values.
template <std::size_t count, std::size_t sources, typename Value> struct RowMeans {
  Value value;
  void (*strip)(const RowStrip&);
  std::ptrdiff_t width;
  std::ptrdiff_t radius;

  /// Scratch floats for one strip.
  std::size_t scratch() const {
    return radius < width ? stripScratch(std::size_t(width), std::size_t(radius)) : 0;
  }

  void operator()(const float* const (&in)[sources], float* const (&out)[count], std::size_t rows,
                  float* scratch) const {
    const std::size_t w = std::size_t(width);
    if (rows == rowLanes && radius < width) {
      RowStrip s{{in[0], in[sources - 1]}, {}, w, std::size_t(radius), scratch};
      for (std::size_t k = 0; k < count; ++k)
        s.out[k] = out[k];
      strip(s);
      return;
    }
    for (std::size_t l = 0; l < rows; ++l) {
      float* row[count];
      for (std::size_t k = 0; k < count; ++k)
        row[k] = out[k] + l * w;
      rowAtATime(in[0] + l * w, in[sources - 1] + l * w, row);
    }
  }

  void rowAtATime(const float* first, const float* second, float* const (&out)[count]) const {
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t r = radius;
    const float n = float(2 * r + 1);
    auto clampX = [w](std::ptrdiff_t x) {
      return std::size_t(std::clamp<std::ptrdiff_t>(x, 0, w - 1));
    };
    auto at = [&](std::size_t k, std::size_t i) { return value(k, first[i], second[i]); };
    float sum[count];
    for (std::size_t k = 0; k < count; ++k)
      sum[k] = 0;
    if (r < w) {
      for (std::ptrdiff_t i = -r; i <= r; ++i)
        for (std::size_t k = 0; k < count; ++k)
          sum[k] += at(k, clampX(i));
    } else {
      // A window wider than the row reads the first value r + 1 times, the
      // last r − w + 1 times and the rest once: its start costs one row.
      for (std::size_t k = 0; k < count; ++k) {
        sum[k] = float(r + 1) * at(k, 0);
        for (std::ptrdiff_t i = 1; i < w; ++i)
          sum[k] += at(k, std::size_t(i));
        sum[k] += float(r - w + 1) * at(k, std::size_t(w - 1));
      }
    }
    for (std::ptrdiff_t x = 0; x < w; ++x) {
      const std::size_t leaving = clampX(x - r);
      const std::size_t entering = clampX(x + r + 1);
      for (std::size_t k = 0; k < count; ++k) {
        out[k][x] = sum[k] / n;
        sum[k] = sum[k] - at(k, leaving);
        sum[k] = sum[k] + at(k, entering);
      }
    }
  }
};

template <std::size_t count, std::size_t sources, typename Value>
static RowMeans<count, sources, Value> rowMeans(Value value, void (*strip)(const RowStrip&),
                                                int width, int radius) {
  return {value, strip, width, radius};
}

/// Row box means of whole planes, in strips of rowLanes rows.
template <std::size_t count, std::size_t sources, typename Value>
static void boxRows(const RowMeans<count, sources, Value>& means, const float* const (&in)[sources],
                    float* const (&out)[count], int height) {
  const std::size_t w = std::size_t(means.width);
  LaneStrips<float> strips(std::size_t(height), rowLanes, means.scratch());
  strips.run([&](std::size_t y0, std::size_t rows, float* scratch) {
    const float* source[sources];
    float* target[count];
    for (std::size_t j = 0; j < sources; ++j)
      source[j] = in[j] + y0 * w;
    for (std::size_t k = 0; k < count; ++k)
      target[k] = out[k] + y0 * w;
    means(source, target, rows, scratch);
  });
}

constexpr std::ptrdiff_t prefetchRows = 8;

/// One row of a column pass over n columns: the means, then the sums moved
/// down one row.
VELMORA_KERNEL_ROW static void columnStep(float* __restrict sum, const float* __restrict leaving,
                                          const float* __restrict entering, float* __restrict mean,
                                          std::size_t n, float divisor) {
  for (std::size_t x = 0; x < n; ++x) {
    mean[x] = sum[x] / divisor;
    sum[x] = sum[x] - leaving[x];
    sum[x] = sum[x] + entering[x];
  }
}

/// Column box means of `count` planes over the rows [yBegin, yEnd) of the
/// columns [first, end), continuing the running sums `sum[k][x]` (started
/// here when yBegin is 0). rowOf(k, y) is row y of plane k (0 ≤ y < height).
/// For each row y, step(y, leaving, entering, divisor) forms the means of
/// row y as sum[k][x] / divisor and moves the sums down one row, subtracting
/// leaving[k][x] and adding entering[k][x], in that order, for x in
/// [first, end).
template <std::size_t count, typename RowOf, typename Step>
static void boxColumns(const RowOf& rowOf, float* const (&sum)[count], std::size_t first,
                       std::size_t end, int height, int radius, std::ptrdiff_t yBegin,
                       std::ptrdiff_t yEnd, const Step& step) {
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::ptrdiff_t h = height;
  const std::ptrdiff_t r = radius;
  const float n = float(2 * r + 1);
  auto row = [&](std::size_t k, std::ptrdiff_t y) {
    return rowOf(k, std::size_t(std::clamp<std::ptrdiff_t>(y, 0, h - 1)));
  };
  if (yBegin == 0) {
    for (std::size_t k = 0; k < count; ++k)
      std::fill(sum[k] + first, sum[k] + end, 0.0f);
    const auto add = [&](std::ptrdiff_t y, float times) {
      for (std::size_t k = 0; k < count; ++k) {
        const float* values = row(k, y);
        for (std::size_t x = first; x < end; ++x)
          sum[k][x] += times * values[x];
      }
    };
    if (r < h) {
      for (std::ptrdiff_t i = -r; i <= r; ++i)
        add(i, 1.0f);
    } else {
      // As along rows: a window taller than the plane starts in one pass.
      add(0, float(r + 1));
      for (std::ptrdiff_t i = 1; i < h; ++i)
        add(i, 1.0f);
      add(h - 1, float(r - h + 1));
    }
  }
  for (std::ptrdiff_t y = yBegin; y < yEnd; ++y) {
    // The entering rows are far apart in memory, too far for the hardware
    // to see them coming: ask for them several rows early.
    for (std::size_t k = 0; k < count; ++k) {
      const float* ahead = row(k, y + r + 1 + prefetchRows);
      for (std::size_t x = first; x < end; x += 16)
        __builtin_prefetch(ahead + x);
    }
    const float* leaving[count];
    const float* entering[count];
    for (std::size_t k = 0; k < count; ++k) {
      leaving[k] = row(k, y - r);
      entering[k] = row(k, y + r + 1);
    }
    step(std::size_t(y), leaving, entering, n);
  }
}

/// One row of the column pass over the moments, fused with the coefficients
/// a and b it gives, over n columns: each mean and each coefficient is
/// formed by the same operations, in the same order, as a column step
/// followed by the coefficient formula.
VELMORA_KERNEL_ROW static void
coefficientStep(float* __restrict sumI, float* __restrict sumP, float* __restrict sumII,
                float* __restrict sumIP, const float* __restrict leavingI,
                const float* __restrict leavingP, const float* __restrict leavingII,
                const float* __restrict leavingIP, const float* __restrict enteringI,
                const float* __restrict enteringP, const float* __restrict enteringII,
                const float* __restrict enteringIP, float divisor, float epsilon,
                float* __restrict a, float* __restrict b, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    const float mI = sumI[x] / divisor;
    sumI[x] = sumI[x] - leavingI[x];
    sumI[x] = sumI[x] + enteringI[x];
    const float mP = sumP[x] / divisor;
    sumP[x] = sumP[x] - leavingP[x];
    sumP[x] = sumP[x] + enteringP[x];
    const float mII = sumII[x] / divisor;
    sumII[x] = sumII[x] - leavingII[x];
    sumII[x] = sumII[x] + enteringII[x];
    const float mIP = sumIP[x] / divisor;
    sumIP[x] = sumIP[x] - leavingIP[x];
    sumIP[x] = sumIP[x] + enteringIP[x];
    const float varI = mII - mI * mI;
    const float covIp = mIP - mI * mP;
    const float slope = covIp / (varI + epsilon);
    a[x] = slope;
    b[x] = mP - slope * mI;
  }
}

/// One row of the column pass over the row means of a and b, fused with the
/// output it gives with the guide, clamped to 0 … 1.
VELMORA_KERNEL_ROW static void
outputStep(float* __restrict sumA, float* __restrict sumB, const float* __restrict leavingA,
           const float* __restrict leavingB, const float* __restrict enteringA,
           const float* __restrict enteringB, const float* __restrict guide, float* __restrict out,
           float divisor, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    const float meanA = sumA[x] / divisor;
    sumA[x] = sumA[x] - leavingA[x];
    sumA[x] = sumA[x] + enteringA[x];
    const float meanB = sumB[x] / divisor;
    sumB[x] = sumB[x] - leavingB[x];
    sumB[x] = sumB[x] + enteringB[x];
    const float value = meanA * guide[x] + meanB;
    out[x] = std::min(std::max(0.0f, value), 1.0f);
  }
}

/// The column pass over the moments of rows [yBegin, yEnd), columns
/// [first, end): a and b of row y go to aRow(y) and bRow(y).
template <typename RowOf, typename ARow, typename BRow>
static void coefficientColumns(const RowOf& rowOf, float* const (&sum)[4], std::size_t first,
                               std::size_t end, int height, int radius, std::ptrdiff_t yBegin,
                               std::ptrdiff_t yEnd, float epsilon, const ARow& aRow,
                               const BRow& bRow) {
  boxColumns<4>(
      rowOf, sum, first, end, height, radius, yBegin, yEnd,
      [&](std::size_t y, const float* const* leaving, const float* const* entering, float n) {
        coefficientStep(sum[0] + first, sum[1] + first, sum[2] + first, sum[3] + first,
                        leaving[0] + first, leaving[1] + first, leaving[2] + first,
                        leaving[3] + first, entering[0] + first, entering[1] + first,
                        entering[2] + first, entering[3] + first, n, epsilon, aRow(y) + first,
                        bRow(y) + first, end - first);
      });
}

/// The column pass over the row means of a and b of rows [yBegin, yEnd),
/// columns [first, end), into the output rows of `out` with the guide `I`
/// (both `w` floats a row).
template <typename RowOf>
static void outputColumns(const RowOf& rowOf, float* const (&sum)[2], std::size_t first,
                          std::size_t end, int height, int radius, std::ptrdiff_t yBegin,
                          std::ptrdiff_t yEnd, const float* I, float* out, std::size_t w) {
  boxColumns<2>(
      rowOf, sum, first, end, height, radius, yBegin, yEnd,
      [&](std::size_t y, const float* const* leaving, const float* const* entering, float n) {
        outputStep(sum[0] + first, sum[1] + first, leaving[0] + first, leaving[1] + first,
                   entering[0] + first, entering[1] + first, I + y * w + first, out + y * w + first,
                   n, end - first);
      });
}

static auto momentMeans(int width, int radius) {
  return rowMeans<4, 2>([](std::size_t k, float i, float p) { return moment(k, i, p); },
                        momentStrip, width, radius);
}

static auto pairMeans(int width, int radius) {
  return rowMeans<2, 2>([](std::size_t k, float u, float v) { return k == 0 ? u : v; }, pairStrip,
                        width, radius);
}

GreyPlane boxFilterRows(const GreyPlane& plane, int width, int height, int radius) {
  requirePlane(plane, width, height);
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  GreyPlane out = makeGreyPlane(width, height);
  const float* const in[1] = {plane.data()};
  float* const targets[1] = {out.data()};
  try {
    boxRows(rowMeans<1, 1>([](std::size_t, float v, float) { return v; }, meanStrip, width, radius),
            in, targets, height);
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
  return out;
}

GreyPlane boxFilterColumns(const GreyPlane& plane, int width, int height, int radius) {
  requirePlane(plane, width, height);
  GreyPlane out = makeGreyPlane(width, height);
  GreyPlane sums = makeGreyPlane(width, 1);
  const std::size_t w = std::size_t(width);
  const float* values = plane.data();
  float* target = out.data();
  float* const sum[1] = {sums.data()};
  forEachRowBand(w, [&](std::size_t first, std::size_t end) {
    boxColumns<1>(
        [&](std::size_t, std::size_t y) { return values + y * w; }, sum, first, end, height, radius,
        0, height,
        [&](std::size_t y, const float* const* leaving, const float* const* entering, float n) {
          columnStep(sum[0] + first, leaving[0] + first, entering[0] + first,
                     target + y * w + first, end - first, n);
        });
  });
  return out;
}

// The guided filter takes four box means of the moments I, p, I·I and I·p
// (rows, then columns), forms a and b from them, takes the box means of a
// and b and combines them with the guide. The passes are fused: one row pass
// reads the guide and the input once and writes the row means of all four
// moments, one column pass turns those into a and b, and so on; each mean
// is formed by the same operations as boxFilterColumns(boxFilterRows(…)).

/// The filter with whole planes between the passes; `scratch` holds
/// 6 × width × height + 6 × width floats.
static void guidedFilterByPlanes(const float* I, const float* P, float* out, int width, int height,
                                 int radius, float epsilon, float* scratch) {
  const std::size_t w = std::size_t(width);
  const std::size_t size = w * std::size_t(height);
  float* rowI = scratch;
  float* rowP = scratch + size;
  float* rowII = scratch + 2 * size;
  float* rowIP = scratch + 3 * size;
  float* a = scratch + 4 * size;
  float* b = scratch + 5 * size;
  float* sums = scratch + 6 * size;

  const float* const sources[2] = {I, P};
  float* const moments[4] = {rowI, rowP, rowII, rowIP};
  boxRows(momentMeans(width, radius), sources, moments, height);
  float* const firstSums[4] = {sums, sums + w, sums + 2 * w, sums + 3 * w};
  forEachRowBand(w, [&](std::size_t first, std::size_t end) {
    coefficientColumns([&](std::size_t k, std::size_t y) { return moments[k] + y * w; }, firstSums,
                       first, end, height, radius, 0, height, epsilon,
                       [&](std::size_t y) { return a + y * w; },
                       [&](std::size_t y) { return b + y * w; });
  });

  // The row means of a and b reuse the first two planes.
  const float* const coefficients[2] = {a, b};
  float* const pairs[2] = {rowI, rowP};
  boxRows(pairMeans(width, radius), coefficients, pairs, height);
  float* const secondSums[2] = {sums + 4 * w, sums + 5 * w};
  forEachRowBand(w, [&](std::size_t first, std::size_t end) {
    outputColumns([&](std::size_t k, std::size_t y) { return pairs[k] + y * w; }, secondSums, first,
                  end, height, radius, 0, height, I, out, w);
  });
}

/// The most rows a block of the pipelined filter may have.
constexpr std::size_t maxBlockRows = 64;

/// The filter with the passes pipelined over blocks of rows, for radii below
/// maxBlockRows and planes taller than the radius: the intermediate planes
/// are rings of a few blocks, each block taller than the radius, that stay
/// in the caches. Step j takes, in order, the row means of the moments of
/// block j and of a and b of block j − 2 (in strips of rows, in parallel),
/// then a and b of block j − 1 and the output of block j − 3 (in bands of
/// columns, in parallel, each band carrying its column sums from block to
/// block). A block's column means
/// read at most `radius` + 1 rows beyond it, so the row means they need are
/// always in place, and the rings (three blocks of row means, two of a and
/// b) hold every row still to be read.
class PipelinedGuidedFilter {
public:
  static std::size_t scratchFloats(int width, int radius) {
    const std::size_t rows = blockRowsFor(width, radius);
    return std::size_t(width) * (4 * 3 * rows + 2 * 2 * rows + 2 * 3 * rows + 6) +
           stripBandsOf(rows) * stripScratch(std::size_t(width), rows);
  }

  static bool fits(int height, int radius) {
    return std::size_t(radius) < maxBlockRows && radius < height;
  }

  /// Rows per block for a radius below maxBlockRows and rows `width` floats
  /// long: a multiple of rowLanes above the radius, up to maxBlockRows, as
  /// many as keep the rings (22 blocks of rows in all) within about 20 MB.
  /// Wide planes take shorter blocks: at 6,000 wide and radius 16, blocks of
  /// 32 rows ran a quarter faster than blocks of 64 on one and on two cores.
  static std::size_t blockRowsFor(int width, int radius) {
    constexpr std::size_t ringBytes = std::size_t(20) << 20;
    const std::size_t fitting =
        ringBytes / (22 * sizeof(float) * std::size_t(width)) / rowLanes * rowLanes;
    const std::size_t least = (std::size_t(radius) / rowLanes + 1) * rowLanes;
    return std::clamp(fitting, least, maxBlockRows);
  }

  PipelinedGuidedFilter(const float* I, const float* P, float* out, int width, int height,
                        int radius, float epsilon, float* scratch)
      : I_(I), P_(P), out_(out), height_(height), radius_(radius), epsilon_(epsilon),
        w_(std::size_t(width)), blockRows_(blockRowsFor(width, radius)),
        momentRing_(3 * blockRows_), coefficientRing_(2 * blockRows_),
        stripBands_(stripBandsOf(blockRows_)),
        blocks_((std::size_t(height) + blockRows_ - 1) / blockRows_),
        momentMeans_(momentMeans(width, radius)), pairMeans_(pairMeans(width, radius)) {
    float* next = scratch;
    auto take = [&](std::size_t floats) {
      float* taken = next;
      next += floats;
      return taken;
    };
    for (float*& plane : moments_)
      plane = take(momentRing_ * w_);
    for (float*& plane : coefficients_)
      plane = take(coefficientRing_ * w_);
    for (float*& plane : pairs_)
      plane = take(momentRing_ * w_);
    for (float*& s : firstSums_)
      s = take(w_);
    for (float*& s : secondSums_)
      s = take(w_);
    stripScratch_ = next;
  }

  void run() {
    // One band of columns a thread: each walks rows in long runs, which the
    // processor fetches ahead well (more, narrower bands ran slower).
    const int bands = int(std::min<std::size_t>(
        std::size_t(RowBandPool::shared().workerCount()) + 1, (w_ + 15) / 16));
    for (std::size_t j = 0; j < blocks_ + 3; ++j) {
      const bool moments = j < blocks_;
      const bool pairs = j >= 2 && j - 2 < blocks_;
      const std::size_t momentStrips = moments ? stripsOf(j) : 0;
      const std::size_t pairStrips = pairs ? stripsOf(j - 2) : 0;
      const std::size_t strips = momentStrips + pairStrips;
      if (strips > 0)
        forEachBand(strips, int(std::min<std::size_t>(strips, stripBands_)),
                    [&](int band, std::size_t first, std::size_t end) {
                      float* scratch =
                          stripScratch_ + std::size_t(band) * stripScratch(w_, blockRows_);
                      for (std::size_t s = first; s < end; ++s) {
                        if (s < momentStrips)
                          momentRows(j, s, scratch);
                        else
                          pairRows(j - 2, s - momentStrips, scratch);
                      }
                    });
      const bool coefficients = j >= 1 && j - 1 < blocks_;
      const bool output = j >= 3 && j - 3 < blocks_;
      if (!coefficients && !output)
        continue;
      forEachBand(w_, bands, [&](int, std::size_t first, std::size_t end) {
        if (first == end)
          return;
        if (coefficients)
          coefficientRows(j - 1, first, end);
        if (output)
          outputRows(j - 3, first, end);
      });
    }
  }

private:
  /// Two blocks of strips.
  static std::size_t stripBandsOf(std::size_t blockRows) { return 2 * blockRows / rowLanes; }

  std::size_t blockBegin(std::size_t block) const { return block * blockRows_; }
  std::size_t blockEnd(std::size_t block) const {
    return std::min(std::size_t(height_), (block + 1) * blockRows_);
  }
  std::size_t stripsOf(std::size_t block) const {
    return (blockEnd(block) - blockBegin(block) + rowLanes - 1) / rowLanes;
  }

  /// Row y of a ring of `rows` rows.
  float* ringRow(float* ring, std::size_t rows, std::size_t y) const {
    return ring + (y % rows) * w_;
  }

  void momentRows(std::size_t block, std::size_t strip, float* scratch) const {
    const std::size_t y0 = blockBegin(block) + strip * rowLanes;
    const std::size_t rows = std::min(rowLanes, blockEnd(block) - y0);
    const float* const in[2] = {I_ + y0 * w_, P_ + y0 * w_};
    float* const out[4] = {
        ringRow(moments_[0], momentRing_, y0), ringRow(moments_[1], momentRing_, y0),
        ringRow(moments_[2], momentRing_, y0), ringRow(moments_[3], momentRing_, y0)};
    momentMeans_(in, out, rows, scratch);
  }

  void pairRows(std::size_t block, std::size_t strip, float* scratch) const {
    const std::size_t y0 = blockBegin(block) + strip * rowLanes;
    const std::size_t rows = std::min(rowLanes, blockEnd(block) - y0);
    const float* const in[2] = {ringRow(coefficients_[0], coefficientRing_, y0),
                                ringRow(coefficients_[1], coefficientRing_, y0)};
    float* const out[2] = {ringRow(pairs_[0], momentRing_, y0),
                           ringRow(pairs_[1], momentRing_, y0)};
    pairMeans_(in, out, rows, scratch);
  }

  void coefficientRows(std::size_t block, std::size_t first, std::size_t end) const {
    coefficientColumns(
        [&](std::size_t k, std::size_t y) { return ringRow(moments_[k], momentRing_, y); },
        firstSums_, first, end, height_, radius_, std::ptrdiff_t(blockBegin(block)),
        std::ptrdiff_t(blockEnd(block)), epsilon_,
        [&](std::size_t y) { return ringRow(coefficients_[0], coefficientRing_, y); },
        [&](std::size_t y) { return ringRow(coefficients_[1], coefficientRing_, y); });
  }

  void outputRows(std::size_t block, std::size_t first, std::size_t end) const {
    outputColumns([&](std::size_t k, std::size_t y) { return ringRow(pairs_[k], momentRing_, y); },
                  secondSums_, first, end, height_, radius_, std::ptrdiff_t(blockBegin(block)),
                  std::ptrdiff_t(blockEnd(block)), I_, out_, w_);
  }

  const float* I_;
  const float* P_;
  float* out_;
  int height_;
  int radius_;
  float epsilon_;
  std::size_t w_;
  std::size_t blockRows_;       // a multiple of rowLanes above the radius
  std::size_t momentRing_;      // rows of the rings of row means: three blocks
  std::size_t coefficientRing_; // rows of the rings of a and b: two blocks
  std::size_t stripBands_;
  std::size_t blocks_;
  decltype(momentMeans(0, 0)) momentMeans_;
  decltype(pairMeans(0, 0)) pairMeans_;
  float* moments_[4];      // rings of the row means of I, p, I·I, I·p
  float* coefficients_[2]; // rings of a and b
  float* pairs_[2];        // rings of the row means of a and b
  float* firstSums_[4];    // the column sums of the moments
  float* secondSums_[2];   // the column sums of a and b
  float* stripScratch_;
};

GreyPlane guidedFilter(const GreyPlane& p, const GreyPlane& guide, int width, int height,
                       int radius, float epsilon) {
  requirePlane(p, width, height);
  requirePlane(guide, width, height);
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::size_t size = std::size_t(width) * std::size_t(height);
  try {
    // Every value is written once by the last pass, so the plane is not
    // filled first: its pages are mapped by the bands that write them.
    GreyPlane q(size);
    if (PipelinedGuidedFilter::fits(height, radius)) {
      ScratchBuffer scratch(sizeof(float) * PipelinedGuidedFilter::scratchFloats(width, radius));
      PipelinedGuidedFilter(guide.data(), p.data(), q.data(), width, height, radius, epsilon,
                            scratch.as<float>())
          .run();
    } else {
      ScratchBuffer scratch(sizeof(float) * (6 * size + 6 * std::size_t(width)));
      guidedFilterByPlanes(guide.data(), p.data(), q.data(), width, height, radius, epsilon,
                           scratch.as<float>());
    }
    return q;
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
}

} // namespace velmora
