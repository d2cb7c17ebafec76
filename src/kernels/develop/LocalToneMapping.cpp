#include "kernels/develop/LocalToneMapping.h"

#include "kernels/KernelError.h"
#include "kernels/RawRows.h"
#include "kernels/develop/DevelopPixel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace velmora {

namespace {

constexpr double darkest = 1.0 / 8192.0; // 2⁻¹³
constexpr int keyBandCount = 32;

double luminanceOf(const std::uint8_t* p) {
  return 0.2126 * develop::linearChannel(p[0], p[3]) + 0.7152 * develop::linearChannel(p[1], p[3]) +
         0.0722 * develop::linearChannel(p[2], p[3]);
}

/// round(encodeSRGB(x) × 255) without a power per call: the smallest x of
/// every byte is found once by bisection over the doubles, with the same
/// encode, so the bytes equal the formula's.
class EncodedBytes {
public:
  static const EncodedBytes& shared() {
    static const EncodedBytes table;
    return table;
  }

  std::uint8_t operator()(double x) const {
    if (!(x > 0))
      return 0;
    if (x >= 1)
      return 255;
    // Within a step the bytes rise by at most one (checked when the table
    // is made): one comparison, without a branch, finds the byte.
    const std::size_t b = start_[std::size_t(x * double(steps))];
    return std::uint8_t(b + std::size_t(x >= lowest_[b + 1]));
  }

private:
  static constexpr int steps = 4096;

  static int byteOf(double x) { return int(std::round(develop::linearToSrgb(x) * 255.0)); }

  EncodedBytes() {
    lowest_[0] = 0;
    for (int b = 1; b < 256; ++b) {
      // Positive doubles order as their bit patterns.
      std::uint64_t low = 0, high = std::bit_cast<std::uint64_t>(1.0);
      while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (byteOf(std::bit_cast<double>(middle)) >= b)
          high = middle;
        else
          low = middle;
      }
      lowest_[std::size_t(b)] = std::bit_cast<double>(high);
    }
    for (int i = 0; i < steps; ++i) {
      const double x = double(i) / double(steps);
      int b = 0;
      while (b < 255 && x >= lowest_[std::size_t(b) + 1])
        ++b;
      start_[std::size_t(i)] = std::uint8_t(b);
    }
    lowest_[256] = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < steps; ++i)
      assert(start_[std::size_t(i) + 1] - start_[std::size_t(i)] <= 1 && "one byte a step");
  }

  std::array<double, 257> lowest_{}; // lowest_[256] is infinite
  std::array<std::uint8_t, steps> start_{};
};

/// The tone grid and the filtered planes read by the apply pass.
struct ToneGrid {
  int factor = 1;
  int width = 0;
  int height = 0;
  std::vector<float> a; // the guided filter's box(a)
  std::vector<float> b; // the guided filter's box(b)
};

/// Interpolation of one image coordinate between grid cells: cells c0 and
/// c1, weight w of c1.
struct GridStep {
  int c0, c1;
  double w;
};

GridStep gridStepOf(std::size_t i, int factor, int cells) {
  double g = (double(i) + 0.5) / double(factor) - 0.5;
  g = std::clamp(g, 0.0, double(cells - 1));
  const int c0 = int(g);
  return {c0, c0 + 1 < cells ? c0 + 1 : c0, g - c0};
}

/// Fills the grid's cell means of log2 luminance (keyLog in empty cells),
/// then smooths them with the guided filter. False when memory is short.
bool buildGrid(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
               double keyLog, ToneGrid& grid) {
  const int f = grid.factor;
  const std::size_t gw = std::size_t(grid.width), gh = std::size_t(grid.height);
  const std::size_t cells = gw * gh;
  std::vector<float> plane(cells), mean(cells), meanSquare(cells);
  // Each grid row sums its own image rows in order, so every cell adds its
  // pixels in the same order as one pass over the image would.
  forEachRowBand(gh, [&](std::size_t first, std::size_t end) {
    std::vector<double> sums(gw), counts(gw);
    for (std::size_t gy = first; gy < end; ++gy) {
      std::fill(sums.begin(), sums.end(), 0.0);
      std::fill(counts.begin(), counts.end(), 0.0);
      const std::size_t lastRow = std::min(std::size_t(height), (gy + 1) * std::size_t(f));
      for (std::size_t y = gy * std::size_t(f); y < lastRow; ++y) {
        const std::uint8_t* row = pixels + y * bytesPerRow;
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
          const std::uint8_t* p = row + 4 * x;
          if (p[3] == 0)
            continue;
          const std::size_t cell = x / std::size_t(f);
          sums[cell] += std::log2(std::max(luminanceOf(p), darkest));
          counts[cell] += 1;
        }
      }
      for (std::size_t gx = 0; gx < gw; ++gx)
        plane[gy * gw + gx] = float(counts[gx] > 0 ? sums[gx] / counts[gx] : keyLog);
    }
  });
  const int radius = std::max(int(std::lround(0.25 * double(std::min(gh, gw)))), 0);
  const int r = radius < 2 ? 1 : radius;
  for (std::size_t i = 0; i < cells; ++i)
    meanSquare[i] = plane[i] * plane[i];
  if (!boxMeanNormalized(plane.data(), mean.data(), grid.width, grid.height, r) ||
      !boxMeanNormalized(meanSquare.data(), meanSquare.data(), grid.width, grid.height, r))
    return false;
  // The cell plane is no longer needed: it holds b.
  std::vector<float>& a = grid.a;
  a.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    const float variance = std::max(meanSquare[i] - mean[i] * mean[i], 0.0f);
    a[i] = variance / (variance + 1.5f);
    plane[i] = mean[i] - a[i] * mean[i];
  }
  if (!boxMeanNormalized(a.data(), a.data(), grid.width, grid.height, r) ||
      !boxMeanNormalized(plane.data(), plane.data(), grid.width, grid.height, r))
    return false;
  grid.b = std::move(plane);
  return true;
}

/// The table's gain settings for the image's key: rows r0, r1 and weight wr.
struct ToneRows {
  int r0, r1;
  double wr;
};

/// x clamped to 0 … top, NaN read as 0.
double clampedIndex(double x, double top) {
  if (!(x > 0))
    return 0;
  return x < top ? x : top;
}

void applyRows(std::uint8_t* pixels, int width, std::size_t bytesPerRow, std::size_t first,
               std::size_t end, const ToneGrid& grid, const std::vector<GridStep>& columns,
               const float* table, int tableColumns, int tableRows, const ToneRows& rows,
               double keyLog, double baseOffset, double baseScale, double* rowA, double* rowB) {
  const double* linear = develop::linearOfByte();
  const EncodedBytes& encoded = EncodedBytes::shared();
  const std::size_t gw = std::size_t(grid.width);
  const std::size_t planeSize = std::size_t(tableRows) * std::size_t(tableColumns);
  for (std::size_t y = first; y < end; ++y) {
    const GridStep v = gridStepOf(y, grid.factor, grid.height);
    const float* a0 = grid.a.data() + std::size_t(v.c0) * gw;
    const float* a1 = grid.a.data() + std::size_t(v.c1) * gw;
    const float* b0 = grid.b.data() + std::size_t(v.c0) * gw;
    const float* b1 = grid.b.data() + std::size_t(v.c1) * gw;
    for (std::size_t gx = 0; gx < gw; ++gx) {
      rowA[gx] = double(a0[gx]) * (1 - v.w) + double(a1[gx]) * v.w;
      rowB[gx] = double(b0[gx]) * (1 - v.w) + double(b1[gx]) * v.w;
    }
    std::uint8_t* row = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
      std::uint8_t* p = row + 4 * x;
      const std::uint8_t alpha = p[3];
      if (alpha == 0)
        continue;
      double c[3];
      if (alpha == 255) {
        c[0] = linear[p[0]];
        c[1] = linear[p[1]];
        c[2] = linear[p[2]];
      } else {
        for (int k = 0; k < 3; ++k)
          c[k] = develop::linearChannel(p[k], alpha);
      }
      const double luminance = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      if (luminance <= darkest)
        continue;
      const GridStep h = columns[x];
      const double level = std::log2(luminance);
      const double gridA = rowA[std::size_t(h.c0)] * (1 - h.w) + rowA[std::size_t(h.c1)] * h.w;
      const double gridB = rowB[std::size_t(h.c0)] * (1 - h.w) + rowB[std::size_t(h.c1)] * h.w;
      const double base = gridA * level + gridB;
      const double kb =
          clampedIndex((base - keyLog - baseOffset) / baseScale, double(tableColumns - 1));
      const int c0 = std::min(int(kb), tableColumns - 2);
      const double wc = kb - c0;
      double g[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const float* plane = table + k * planeSize + std::size_t(c0);
        const double v0 =
            double(plane[std::size_t(rows.r0) * std::size_t(tableColumns)]) * (1 - wc) +
            double(plane[std::size_t(rows.r0) * std::size_t(tableColumns) + 1]) * wc;
        const double v1 =
            double(plane[std::size_t(rows.r1) * std::size_t(tableColumns)]) * (1 - wc) +
            double(plane[std::size_t(rows.r1) * std::size_t(tableColumns) + 1]) * wc;
        g[k] = v0 * (1 - rows.wr) + v1 * rows.wr;
      }
      const double d = level - base;
      const double gain = g[0] + std::max(d, 0.0) * g[1] + std::min(d, 0.0) * g[2];
      const double factor = std::exp2(gain);
      if (alpha == 255) {
        for (int k = 0; k < 3; ++k)
          p[k] = encoded(c[k] * factor);
      } else {
        for (int k = 0; k < 3; ++k)
          p[k] = develop::premultipliedByte(develop::linearToSrgb(c[k] * factor), alpha);
      }
    }
  }
}

} // namespace

double measureToneKey(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) {
  assertRowBytes(bytesPerRow, width, 4);
  // Per band: luminance total, count, edge total, edge count.
  std::array<std::array<double, 4>, keyBandCount> slots{};
  if (hasPixels(width, height)) {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    forEachBand(h, keyBandCount, [&](int band, std::size_t first, std::size_t end) {
      std::array<double, 4> sums{};
      for (std::size_t y = first; y < end; ++y) {
        const std::uint8_t* row = pixels + y * bytesPerRow;
        const std::uint8_t* above = y > 0 ? row - bytesPerRow : nullptr;
        const std::uint8_t* below = y + 1 < h ? row + bytesPerRow : nullptr;
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint8_t* p = row + 4 * x;
          if (p[3] == 0)
            continue;
          const double luminance = luminanceOf(p);
          sums[0] += luminance;
          sums[1] += 1;
          const std::uint8_t green = p[1];
          const bool edge = (x > 0 && p[-3] != green) || (x + 1 < w && p[5] != green) ||
                            (above && above[4 * x + 1] != green) ||
                            (below && below[4 * x + 1] != green);
          if (edge) {
            sums[2] += luminance;
            sums[3] += 1;
          }
        }
      }
      slots[std::size_t(band)] = sums;
    });
  }
  std::array<double, 4> total{};
  for (const auto& slot : slots)
    for (std::size_t k = 0; k < 4; ++k)
      total[k] += slot[k];
  if (total[3] > 0)
    return total[2] / total[3];
  if (total[1] > 0)
    return total[0] / total[1];
  return 0.18;
}

int localToneGridFactor(int width, int height) {
  const int shorter = std::min(width, height);
  return shorter < 768 ? 1 : shorter / 384;
}

int boxMeanNormalized(const float* source, float* destination, int gridWidth, int gridHeight,
                      int radius) {
  if (gridWidth <= 0 || gridHeight <= 0)
    return 1;
  const std::size_t gw = std::size_t(gridWidth), gh = std::size_t(gridHeight);
  const std::ptrdiff_t r = std::max(radius, 0);
  std::vector<float> across;
  try {
    across.resize(gw * gh);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The window mean along `count` values `step` apart.
  const auto meanLine = [r](const float* in, float* out, std::ptrdiff_t count,
                            std::ptrdiff_t step) {
    double sum = 0;
    for (std::ptrdiff_t i = 0; i <= std::min(r, count - 1); ++i)
      sum += double(in[i * step]);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      const std::ptrdiff_t inside =
          std::min(i + r, count - 1) - std::max(i - r, std::ptrdiff_t(0)) + 1;
      out[i * step] = float(sum / double(inside));
      if (i + r + 1 < count)
        sum += double(in[(i + r + 1) * step]);
      if (i - r >= 0)
        sum -= double(in[(i - r) * step]);
    }
  };
  for (std::size_t y = 0; y < gh; ++y)
    meanLine(source + y * gw, across.data() + y * gw, std::ptrdiff_t(gw), 1);
  for (std::size_t x = 0; x < gw; ++x)
    meanLine(across.data() + x, destination + x, std::ptrdiff_t(gh), std::ptrdiff_t(gw));
  return 1;
}

void applyLocalToneTable(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         const float* table, std::size_t tableFloats, int columns, int rows,
                         float baseOffset, float baseScale, float keyOffset, float keyScale) {
  assertRowBytes(bytesPerRow, width, 4);
  if (!hasPixels(width, height) || columns <= 1 || rows <= 0)
    return;
  const std::size_t needed = 3 * std::size_t(columns) * std::size_t(rows);
  if (table == nullptr || tableFloats < needed)
    throw KernelError::invalidInput();
  const double key = measureToneKey(pixels, width, height, bytesPerRow);
  const double keyLog = std::log2(std::max(key, darkest));
  ToneGrid grid;
  grid.factor = localToneGridFactor(width, height);
  grid.width = (width + grid.factor - 1) / grid.factor;
  grid.height = (height + grid.factor - 1) / grid.factor;
  // The bands of the standard rule, each with two interpolated grid rows.
  const int bands = height >= 64 ? 32 : 1;
  const std::size_t gw = std::size_t(grid.width);
  std::vector<GridStep> columnSteps;
  std::vector<double> gridRows;
  try {
    if (!buildGrid(pixels, width, height, bytesPerRow, keyLog, grid))
      return;
    columnSteps.resize(std::size_t(width));
    gridRows.resize(2 * gw * std::size_t(bands));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::size_t x = 0; x < std::size_t(width); ++x)
    columnSteps[x] = gridStepOf(x, grid.factor, grid.width);
  const double kr = clampedIndex((keyLog - double(keyOffset)) / double(keyScale), double(rows - 1));
  ToneRows toneRows;
  toneRows.r0 = std::min(int(kr), rows - 1);
  toneRows.r1 = toneRows.r0 + 1 < rows ? toneRows.r0 + 1 : toneRows.r0;
  toneRows.wr = kr - toneRows.r0;
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    double* rowA = gridRows.data() + 2 * gw * std::size_t(band);
    applyRows(pixels, width, bytesPerRow, first, end, grid, columnSteps, table, columns, rows,
              toneRows, keyLog, double(baseOffset), double(baseScale), rowA, rowA + gw);
  });
}

} // namespace velmora
