#include "kernels/GuidedFilter.h"

#include "kernels/KernelError.h"
#include "kernels/LaneStrips.h"
#include "kernels/PlaneMemory.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora {

static void requirePlane(const GreyPlane& plane, int width, int height) {
  if (width <= 0 || height <= 0 || plane.size() != std::size_t(width) * std::size_t(height))
    throw KernelError::invalidInput();
}

// Box means are taken several planes at a time: one row pass of the guided
// filter reads the guide and the input once and writes the row means of all
// four products, one column pass turns those into the coefficients a and b,
// and so on. A single plane is the case of one, so every mean is formed by the
// same operations and the filter equals the one taken pass by pass.

/// Where one strip of rowLanes rows is box-filtered along its rows.
struct RowStrip {
  const float* in[2]; // the source planes (the second may repeat the first)
  float* out[4];      // the planes of means
  std::size_t width;
  std::size_t radius; // below width
  std::size_t y0;     // the strip's first row
  float* scratch;     // stripScratch(width, radius) floats
};

constexpr std::size_t rowLanes = 8;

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
/// back into rows four columns at a time. Every lane forms its means by the
/// same operations, in the same order, as the row-at-a-time loop.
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
      row[l] = s.in[j] + (s.y0 + l) * w;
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

  float sum[count][L] = {};
  for (std::size_t i = 0; i <= 2 * r; ++i)
    for (std::size_t k = 0; k < count; ++k)
      for (std::size_t l = 0; l < L; ++l)
        sum[k][l] += value(k, a[i * L + l], b[i * L + l]);
  float* outRow[count][L];
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t l = 0; l < L; ++l)
      outRow[k][l] = s.out[k] + (s.y0 + l) * w;
  float block[count][4 * L];
  for (std::size_t x0 = 0; x0 < w; x0 += 4) {
    const std::size_t columns = std::min<std::size_t>(4, w - x0);
    for (std::size_t t = 0; t < columns; ++t) {
      const std::size_t x = x0 + t;
      const std::size_t leaving = x * L;
      const std::size_t entering = (x + 2 * r + 1) * L;
      for (std::size_t k = 0; k < count; ++k)
        for (std::size_t l = 0; l < L; ++l) {
          block[k][t * L + l] = sum[k][l] / n;
          sum[k][l] = sum[k][l] - value(k, a[leaving + l], b[leaving + l]);
          sum[k][l] = sum[k][l] + value(k, a[entering + l], b[entering + l]);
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
  boxRowStrip<1, 1>(s, [](std::size_t, float v, float) { return v; });
}

static float moment(std::size_t k, float i, float p) {
  return k == 0 ? i : k == 1 ? p : k == 2 ? i * i : i * p;
}

VELMORA_KERNEL_ROW static void momentStrip(const RowStrip& s) {
  boxRowStrip<4, 2>(s, [](std::size_t k, float i, float p) { return moment(k, i, p); });
}

VELMORA_KERNEL_ROW static void pairStrip(const RowStrip& s) {
  boxRowStrip<2, 2>(s, [](std::size_t k, float u, float v) { return k == 0 ? u : v; });
}

/// Row box means of `count` planes at once: value(k, s0, s1) is plane k's
/// value from the sources' values s0 and s1 at one index (sources == 1
/// passes the one source twice), the means go to out[k]. Strips of rowLanes
/// rows run through `strip`; the rows left over, and windows wider than the
/// row, take the row-at-a-time loop, which gives the same values.
template <std::size_t count, std::size_t sources, typename Value>
static void fusedBoxRows(const float* const (&in)[sources], Value value,
                         void (*strip)(const RowStrip&), float* const (&out)[count], int width,
                         int height, int radius) {
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t r = radius;
  const float n = float(2 * r + 1);
  auto clampX = [w](std::ptrdiff_t x) {
    return std::size_t(std::clamp<std::ptrdiff_t>(x, 0, w - 1));
  };
  const float* first = in[0];
  const float* second = in[sources - 1];
  float* const* targets = out;
  auto rowAtATime = [=](std::size_t y) {
    const std::size_t start = y * std::size_t(w);
    float sum[count];
    for (std::size_t k = 0; k < count; ++k)
      sum[k] = 0;
    auto at = [&](std::size_t k, std::size_t i) { return value(k, first[i], second[i]); };
    if (r < w) {
      for (std::ptrdiff_t i = -r; i <= r; ++i)
        for (std::size_t k = 0; k < count; ++k)
          sum[k] += at(k, start + clampX(i));
    } else {
      // A window wider than the row reads the first value r + 1 times, the
      // last r − w + 1 times and the rest once: its start costs one row.
      for (std::size_t k = 0; k < count; ++k) {
        sum[k] = float(r + 1) * at(k, start);
        for (std::ptrdiff_t i = 1; i < w; ++i)
          sum[k] += at(k, start + std::size_t(i));
        sum[k] += float(r - w + 1) * at(k, start + std::size_t(w - 1));
      }
    }
    for (std::ptrdiff_t x = 0; x < w; ++x) {
      const std::size_t leaving = start + clampX(x - r);
      const std::size_t entering = start + clampX(x + r + 1);
      for (std::size_t k = 0; k < count; ++k) {
        targets[k][start + std::size_t(x)] = sum[k] / n;
        sum[k] = sum[k] - at(k, leaving);
        sum[k] = sum[k] + at(k, entering);
      }
    }
  };
  if (r >= w) {
    forEachRow(std::size_t(height), rowAtATime);
    return;
  }
  LaneStrips<float> strips(std::size_t(height), rowLanes,
                           stripScratch(std::size_t(w), std::size_t(r)));
  strips.run([&](std::size_t y0, std::size_t rows, float* scratch) {
    if (rows < rowLanes) {
      for (std::size_t y = y0; y < y0 + rows; ++y)
        rowAtATime(y);
      return;
    }
    RowStrip s{{first, second}, {}, std::size_t(w), std::size_t(r), y0, scratch};
    for (std::size_t k = 0; k < count; ++k)
      s.out[k] = out[k];
    strip(s);
  });
}

constexpr std::ptrdiff_t prefetchRows = 8;

template <std::size_t count, typename Store>
static void fusedBoxColumns(const float* const (&in)[count], float* sums, int width, int height,
                            int radius, Store store) {
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::size_t w = std::size_t(width);
  const std::ptrdiff_t h = height;
  const std::ptrdiff_t r = radius;
  const float n = float(2 * r + 1);
  const float* const* planes = in;
  forEachRowBand(w, [=](std::size_t first, std::size_t end) {
    auto row = [&](std::ptrdiff_t y) {
      return std::size_t(std::clamp<std::ptrdiff_t>(y, 0, h - 1)) * w;
    };
    float* sum[count];
    float means[count][256];
    for (std::size_t k = 0; k < count; ++k) {
      sum[k] = sums + k * w;
      std::fill(sum[k] + first, sum[k] + end, 0.0f);
    }
    const auto add = [&](std::size_t at, float times) {
      for (std::size_t k = 0; k < count; ++k)
        for (std::size_t x = first; x < end; ++x)
          sum[k][x] += times * planes[k][at + x];
    };
    if (r < h) {
      for (std::ptrdiff_t i = -r; i <= r; ++i)
        add(row(i), 1.0f);
    } else {
      // As along rows: a window taller than the plane starts in one pass.
      add(row(0), float(r + 1));
      for (std::ptrdiff_t i = 1; i < h; ++i)
        add(row(i), 1.0f);
      add(row(h - 1), float(r - h + 1));
    }
    for (std::ptrdiff_t y = 0; y < h; ++y) {
      const std::size_t leaving = row(y - r);
      const std::size_t entering = row(y + r + 1);
      // The entering rows are far apart in memory, too far for the
      // hardware to see them coming: ask for them several rows early.
      const std::size_t ahead = row(y + r + 1 + prefetchRows);
      for (std::size_t k = 0; k < count; ++k)
        for (std::size_t x = first; x < end; x += 16)
          __builtin_prefetch(planes[k] + ahead + x);
      for (std::size_t from = first; from < end; from += 256) {
        const std::size_t to = std::min(end, from + 256);
        for (std::size_t k = 0; k < count; ++k) {
          float* s = sum[k];
          const float* plane = planes[k];
          float* mean = means[k] - from;
          for (std::size_t x = from; x < to; ++x) {
            mean[x] = s[x] / n;
            s[x] = s[x] - plane[leaving + x];
            s[x] = s[x] + plane[entering + x];
          }
        }
        const float* view[count];
        for (std::size_t k = 0; k < count; ++k)
          view[k] = means[k] - from;
        store(std::size_t(y) * w, from, to, view);
      }
    }
  });
}

GreyPlane boxFilterRows(const GreyPlane& plane, int width, int height, int radius) {
  requirePlane(plane, width, height);
  GreyPlane out = makeGreyPlane(width, height);
  const float* const in[1] = {plane.data()};
  float* const targets[1] = {out.data()};
  fusedBoxRows<1, 1>(
      in, [](std::size_t, float v, float) { return v; }, meanStrip, targets, width, height, radius);
  return out;
}

GreyPlane boxFilterColumns(const GreyPlane& plane, int width, int height, int radius) {
  requirePlane(plane, width, height);
  GreyPlane out = makeGreyPlane(width, height);
  GreyPlane sums = makeGreyPlane(width, 1);
  const float* const planes[1] = {plane.data()};
  float* target = out.data();
  fusedBoxColumns<1>(
      planes, sums.data(), width, height, radius,
      [target](std::size_t i, std::size_t first, std::size_t end, const float* const* mean) {
        std::copy(mean[0] + first, mean[0] + end, target + i + first);
      });
  return out;
}

GreyPlane guidedFilter(const GreyPlane& p, const GreyPlane& guide, int width, int height,
                       int radius, float epsilon) {
  requirePlane(p, width, height);
  requirePlane(guide, width, height);
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::size_t size = std::size_t(width) * std::size_t(height);
  GreyPlane q = makeGreyPlane(width, height);
  try {
    // Six planes of scratch: the four row means, then a and b; the row
    // means of a and b reuse the first two.
    ScratchBuffer scratch(sizeof(float) * (6 * size + 4 * std::size_t(width)));
    float* planes = scratch.as<float>();
    float* rowI = planes;
    float* rowP = planes + size;
    float* rowII = planes + 2 * size;
    float* rowIP = planes + 3 * size;
    float* a = planes + 4 * size;
    float* b = planes + 5 * size;
    float* sums = planes + 6 * size;
    const float* I = guide.data();
    const float* P = p.data();

    const float* const sources[2] = {I, P};
    float* const firstRows[4] = {rowI, rowP, rowII, rowIP};
    fusedBoxRows<4, 2>(sources, moment, momentStrip, firstRows, width, height, radius);
    const float* const firstColumns[4] = {rowI, rowP, rowII, rowIP};
    fusedBoxColumns<4>(
        firstColumns, sums, width, height, radius,
        [=](std::size_t i, std::size_t first, std::size_t end, const float* const* mean) {
          for (std::size_t x = first; x < end; ++x) {
            const float mI = mean[0][x];
            const float mP = mean[1][x];
            const float varI = mean[2][x] - mI * mI;
            const float covIp = mean[3][x] - mI * mP;
            const float slope = covIp / (varI + epsilon);
            a[i + x] = slope;
            b[i + x] = mP - slope * mI;
          }
        });

    const float* const coefficients[2] = {a, b};
    float* const secondRows[2] = {rowI, rowP};
    fusedBoxRows<2, 2>(
        coefficients, [](std::size_t k, float u, float v) { return k == 0 ? u : v; }, pairStrip,
        secondRows, width, height, radius);
    const float* const secondColumns[2] = {rowI, rowP};
    float* out = q.data();
    fusedBoxColumns<2>(
        secondColumns, sums, width, height, radius,
        [=](std::size_t i, std::size_t first, std::size_t end, const float* const* mean) {
          for (std::size_t x = first; x < end; ++x) {
            const float value = mean[0][x] * I[i + x] + mean[1][x];
            out[i + x] = std::min(std::max(0.0f, value), 1.0f);
          }
        });
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
  return q;
}

} // namespace velmora
