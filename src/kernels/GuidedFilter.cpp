#include "kernels/GuidedFilter.h"

#include "kernels/KernelError.h"
#include "kernels/PlaneMemory.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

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

/// Row box means of `count` planes at once: value(k, i) is plane k's value
/// at index i, the means go to out[k].
template <std::size_t count, typename Value>
static void fusedBoxRows(Value value, float* const (&out)[count], int width, int height,
                         int radius) {
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t r = radius;
  const float n = float(2 * r + 1);
  auto clampX = [w](std::ptrdiff_t x) {
    return std::size_t(std::clamp<std::ptrdiff_t>(x, 0, w - 1));
  };
  float* const* targets = out;
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::size_t start = y * std::size_t(w);
      float sum[count];
      for (std::size_t k = 0; k < count; ++k)
        sum[k] = 0;
      if (r < w) {
        for (std::ptrdiff_t i = -r; i <= r; ++i)
          for (std::size_t k = 0; k < count; ++k)
            sum[k] += value(k, start + clampX(i));
      } else {
        // A window wider than the row reads the first value r + 1 times, the
        // last r − w + 1 times and the rest once: its start costs one row.
        for (std::size_t k = 0; k < count; ++k) {
          sum[k] = float(r + 1) * value(k, start);
          for (std::ptrdiff_t i = 1; i < w; ++i)
            sum[k] += value(k, start + std::size_t(i));
          sum[k] += float(r - w + 1) * value(k, start + std::size_t(w - 1));
        }
      }
      for (std::ptrdiff_t x = 0; x < w; ++x) {
        const std::size_t leaving = start + clampX(x - r);
        const std::size_t entering = start + clampX(x + r + 1);
        for (std::size_t k = 0; k < count; ++k) {
          targets[k][start + std::size_t(x)] = sum[k] / n;
          sum[k] = sum[k] - value(k, leaving);
          sum[k] = sum[k] + value(k, entering);
        }
      }
    }
  });
}

/// Column box means of the planes `in`, in bands of columns, handed to
/// store(i, first, end, means) for the columns [first, end) of each value
/// index row start i: means[k][x] is plane k's mean at column x. `sums`
/// holds count × width floats.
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
  const float* in = plane.data();
  float* const targets[1] = {out.data()};
  fusedBoxRows<1>([in](std::size_t, std::size_t i) { return in[i]; }, targets, width, height,
                  radius);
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

    float* const firstRows[4] = {rowI, rowP, rowII, rowIP};
    fusedBoxRows<4>(
        [I, P](std::size_t k, std::size_t i) {
          return k == 0 ? I[i] : k == 1 ? P[i] : k == 2 ? I[i] * I[i] : I[i] * P[i];
        },
        firstRows, width, height, radius);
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

    float* const secondRows[2] = {rowI, rowP};
    fusedBoxRows<2>([a, b](std::size_t k, std::size_t i) { return k == 0 ? a[i] : b[i]; },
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
