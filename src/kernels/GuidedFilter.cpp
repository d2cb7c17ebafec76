#include "kernels/GuidedFilter.h"

#include "kernels/KernelError.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

namespace velmora {

static void requirePlane(const GreyPlane& plane, int width, int height) {
  if (width <= 0 || height <= 0 || plane.size() != std::size_t(width) * std::size_t(height))
    throw KernelError::invalidInput();
}

/// Row box means of value(i), the plane value at index i, into `out`. Each
/// row is one running sum, a chain of dependent additions; four rows go side
/// by side so their chains overlap.
template <typename Value>
static void boxRows(Value value, float* out, int width, int height, int radius) {
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t r = radius;
  const float n = float(2 * r + 1);
  auto clampX = [w](std::ptrdiff_t x) {
    return std::size_t(std::clamp<std::ptrdiff_t>(x, 0, w - 1));
  };
  auto run = [=](std::size_t firstRow, auto rowCount) {
    constexpr std::size_t rows = decltype(rowCount)::value;
    std::size_t start[rows];
    float sum[rows];
    for (std::size_t k = 0; k < rows; ++k) {
      start[k] = (firstRow + k) * std::size_t(w);
      sum[k] = 0;
    }
    if (r < w) {
      for (std::ptrdiff_t i = -r; i <= r; ++i)
        for (std::size_t k = 0; k < rows; ++k)
          sum[k] += value(start[k] + clampX(i));
    } else {
      // A window wider than the row reads the first value r + 1 times, the
      // last r − w + 1 times and the rest once: its start costs one row.
      for (std::size_t k = 0; k < rows; ++k) {
        sum[k] = float(r + 1) * value(start[k]);
        for (std::ptrdiff_t i = 1; i < w; ++i)
          sum[k] += value(start[k] + std::size_t(i));
        sum[k] += float(r - w + 1) * value(start[k] + std::size_t(w - 1));
      }
    }
    for (std::ptrdiff_t x = 0; x < w; ++x) {
      const std::size_t leaving = clampX(x - r);
      const std::size_t entering = clampX(x + r + 1);
      for (std::size_t k = 0; k < rows; ++k) {
        out[start[k] + std::size_t(x)] = sum[k] / n;
        sum[k] = sum[k] - value(start[k] + leaving);
        sum[k] = sum[k] + value(start[k] + entering);
      }
    }
  };
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    std::size_t y = first;
    for (; y + 4 <= end; y += 4)
      run(y, std::integral_constant<std::size_t, 4>());
    for (; y < end; ++y)
      run(y, std::integral_constant<std::size_t, 1>());
  });
}

/// Column box means of `in` into `out`, in bands of columns; `sums` holds one
/// running sum a column.
static void boxColumns(const float* in, float* out, float* sums, int width, int height,
                       int radius) {
  assert(radius >= 1 && "a box mean has a radius of at least 1");
  const std::size_t w = std::size_t(width);
  const std::ptrdiff_t h = height;
  const std::ptrdiff_t r = radius;
  const float n = float(2 * r + 1);
  forEachRowBand(w, [=](std::size_t first, std::size_t end) {
    auto row = [&](std::ptrdiff_t y) {
      return in + std::size_t(std::clamp<std::ptrdiff_t>(y, 0, h - 1)) * w;
    };
    std::fill(sums + first, sums + end, 0.0f);
    const auto add = [&](const float* values, float times) {
      for (std::size_t x = first; x < end; ++x)
        sums[x] += times * values[x];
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
      float* target = out + std::size_t(y) * w;
      const float* leaving = row(y - r);
      const float* entering = row(y + r + 1);
      for (std::size_t x = first; x < end; ++x) {
        target[x] = sums[x] / n;
        sums[x] = sums[x] - leaving[x];
        sums[x] = sums[x] + entering[x];
      }
    }
  });
}

GreyPlane boxFilterRows(const GreyPlane& plane, int width, int height, int radius) {
  requirePlane(plane, width, height);
  GreyPlane out = makeGreyPlane(width, height);
  const float* in = plane.data();
  boxRows([in](std::size_t i) { return in[i]; }, out.data(), width, height, radius);
  return out;
}

GreyPlane boxFilterColumns(const GreyPlane& plane, int width, int height, int radius) {
  requirePlane(plane, width, height);
  GreyPlane out = makeGreyPlane(width, height);
  GreyPlane sums = makeGreyPlane(width, 1);
  boxColumns(plane.data(), out.data(), sums.data(), width, height, radius);
  return out;
}

namespace {

/// The planes of one guided filter, allocated once per call.
struct BoxMeans {
  int width;
  int height;
  int radius;
  GreyPlane rows;
  GreyPlane sums;

  /// The two-dimensional box mean of value(i) into `out`.
  template <typename Value> void operator()(Value value, GreyPlane& out) {
    boxRows(value, rows.data(), width, height, radius);
    boxColumns(rows.data(), out.data(), sums.data(), width, height, radius);
  }
};

/// Runs body(i) for every value index of a width × height plane, in row bands.
template <typename Body> void forEachValue(int width, int height, Body body) {
  const std::size_t w = std::size_t(width);
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    for (std::size_t i = first * w; i < end * w; ++i)
      body(i);
  });
}

} // namespace

GreyPlane guidedFilter(const GreyPlane& p, const GreyPlane& guide, int width, int height,
                       int radius, float epsilon) {
  requirePlane(p, width, height);
  requirePlane(guide, width, height);
  BoxMeans mean{width, height, radius, makeGreyPlane(width, height), makeGreyPlane(width, 1)};
  GreyPlane meanI = makeGreyPlane(width, height);
  GreyPlane meanP = makeGreyPlane(width, height);
  GreyPlane corrI = makeGreyPlane(width, height);
  GreyPlane corrIp = makeGreyPlane(width, height);
  const float* I = guide.data();
  const float* P = p.data();
  mean([I](std::size_t i) { return I[i]; }, meanI);
  mean([P](std::size_t i) { return P[i]; }, meanP);
  mean([I](std::size_t i) { return I[i] * I[i]; }, corrI);
  mean([I, P](std::size_t i) { return I[i] * P[i]; }, corrIp);

  // a and b replace the correlations they are computed from.
  float* a = corrI.data();
  float* b = corrIp.data();
  {
    const float* mI = meanI.data();
    const float* mP = meanP.data();
    forEachValue(width, height, [=](std::size_t i) {
      const float varI = a[i] - mI[i] * mI[i];
      const float covIp = b[i] - mI[i] * mP[i];
      const float slope = covIp / (varI + epsilon);
      a[i] = slope;
      b[i] = mP[i] - slope * mI[i];
    });
  }
  GreyPlane& meanA = meanI;
  GreyPlane& meanB = meanP;
  mean([a](std::size_t i) { return a[i]; }, meanA);
  mean([b](std::size_t i) { return b[i]; }, meanB);

  GreyPlane q = std::move(corrI);
  {
    float* out = q.data();
    const float* mA = meanA.data();
    const float* mB = meanB.data();
    forEachValue(width, height, [=](std::size_t i) {
      const float value = mA[i] * I[i] + mB[i];
      out[i] = std::min(std::max(0.0f, value), 1.0f);
    });
  }
  return q;
}

} // namespace velmora
