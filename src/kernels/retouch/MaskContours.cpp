#include "kernels/retouch/MaskContours.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

namespace velmora {

namespace {

// Outgoing edge bits of a corner, and the directions they stand for.
constexpr std::uint8_t edgeRight = 1;
constexpr std::uint8_t edgeDown = 2;
constexpr std::uint8_t edgeLeft = 4;
constexpr std::uint8_t edgeUp = 8;

/// The direction taken at a corner entered going `incoming` (0 right, 1 down,
/// 2 left, 3 up) with outgoing `bits`: the clockwise turn, straight on, the
/// anticlockwise turn, else the lowest bit; −1 for a corner without bits.
constexpr std::array<std::array<std::int8_t, 16>, 4> makeTurnTable() {
  std::array<std::array<std::int8_t, 16>, 4> table{};
  for (int incoming = 0; incoming < 4; ++incoming)
    for (int bits = 0; bits < 16; ++bits) {
      std::int8_t chosen = -1;
      for (const int d : {(incoming + 1) % 4, incoming, (incoming + 3) % 4})
        if (chosen < 0 && (bits & (1 << d)) != 0)
          chosen = std::int8_t(d);
      if (chosen < 0 && bits != 0)
        chosen = std::int8_t(std::countr_zero(unsigned(bits)));
      table[std::size_t(incoming)][std::size_t(bits)] = chosen;
    }
  return table;
}

constexpr auto turnTable = makeTurnTable();

/// Fills one row of corners from the mask rows above and below it (`above`
/// and `below` are zero rows past the image) and returns its edge count. A
/// pixel side bordering the outside gives the edge that keeps the inside on
/// its right: with a0, a1 the pixels above-left and above-right of a corner
/// and b0, b1 those below, right = top side of b1, down = right side of b0,
/// left = bottom side of a0, up = left side of a1.
VELMORA_KERNEL_ROW std::int64_t cornerRow(const std::uint8_t* __restrict above,
                                          const std::uint8_t* __restrict below, std::size_t w,
                                          std::uint8_t* __restrict out) {
  const auto bits = [](unsigned a0, unsigned a1, unsigned b0, unsigned b1) {
    return (b1 & ~a1 & 1u) * edgeRight | (b0 & ~b1 & 1u) * edgeDown | (a0 & ~b0 & 1u) * edgeLeft |
           (a1 & ~a0 & 1u) * edgeUp;
  };
  out[0] = std::uint8_t(bits(0, above[0] != 0, 0, below[0] != 0));
  std::uint64_t count = std::uint64_t(std::popcount(unsigned(out[0])));
  std::uint64_t inner = 0;
  for (std::size_t x = 1; x < w; ++x) {
    const unsigned a0 = above[x - 1] != 0;
    const unsigned a1 = above[x] != 0;
    const unsigned b0 = below[x - 1] != 0;
    const unsigned b1 = below[x] != 0;
    // An inside pixel bordering the outside across a side gives one edge
    // there; summed over the row that is the number of set bits.
    inner += (b1 & ~a1 & 1u) + (b0 & ~b1 & 1u) + (a0 & ~b0 & 1u) + (a1 & ~a0 & 1u);
    out[x] = std::uint8_t(bits(a0, a1, b0, b1));
  }
  out[w] = std::uint8_t(bits(above[w - 1] != 0, 0, below[w - 1] != 0, 0));
  count += inner + std::uint64_t(std::popcount(unsigned(out[w])));
  return std::int64_t(count);
}

/// Fills the corner grid of the mask; false, with the grid left partly
/// filled, when the edges pass `limit`. The bands add each row's edges to
/// one shared count and all of them stop at the first row that takes it
/// past the limit, so an outline far too detailed costs little more than
/// the rows up to the limit.
bool buildCorners(const std::uint8_t* mask, std::size_t w, std::size_t h, std::uint8_t* grid,
                  const std::uint8_t* zeroRow, std::int64_t limit) {
  constexpr int bands = 32;
  const std::size_t rows = h + 1;
  std::atomic<std::int64_t> total{0};
  forEachBand(rows, rows >= 64 ? bands : 1, [&](int, std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      if (total.load(std::memory_order_relaxed) > limit)
        return;
      const std::uint8_t* above = y > 0 ? mask + (y - 1) * w : zeroRow;
      const std::uint8_t* below = y < h ? mask + y * w : zeroRow;
      const std::int64_t count = cornerRow(above, below, w, grid + y * (w + 1));
      if (count > 0)
        total.fetch_add(count, std::memory_order_relaxed);
    }
  });
  return total.load() <= limit;
}

/// The index of the first non-zero byte of grid[from, end), or end.
std::size_t nextCorner(const std::uint8_t* grid, std::size_t from, std::size_t end) {
  while (from < end && (from & 7) != 0 && grid[from] == 0)
    ++from;
  while (from + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, grid + from, 8);
    if (word != 0)
      break;
    from += 8;
  }
  while (from < end && grid[from] == 0)
    ++from;
  return from;
}

void traceLoop(std::uint8_t* grid, std::size_t stride, std::size_t start, MaskContours& out) {
  const std::ptrdiff_t steps[4] = {1, std::ptrdiff_t(stride), -1, -std::ptrdiff_t(stride)};
  constexpr int dx[4] = {1, 0, -1, 0};
  constexpr int dy[4] = {0, 1, 0, -1};
  const std::size_t loopStart = out.points.size();
  std::int32_t x = std::int32_t(start % stride);
  std::int32_t y = std::int32_t(start / stride);
  std::size_t v = start;
  const int first = std::countr_zero(unsigned(grid[v]));
  int incoming = first;
  grid[v] &= std::uint8_t(~(1u << first));
  out.points.push_back({x, y});
  for (;;) {
    v = std::size_t(std::ptrdiff_t(v) + steps[incoming]);
    x += dx[incoming];
    y += dy[incoming];
    if (v == start)
      break;
    const int d = turnTable[std::size_t(incoming)][grid[v]];
    if (d < 0)
      break;
    grid[v] &= std::uint8_t(~(1u << d));
    if (d != incoming)
      out.points.push_back({x, y});
    incoming = d;
  }
  if (incoming == first)
    out.points.erase(out.points.begin() + std::ptrdiff_t(loopStart));
  out.loopLengths.push_back(std::int32_t(out.points.size() - loopStart));
}

} // namespace

MaskContours traceMaskContours(const std::uint8_t* mask, int width, int height) {
  constexpr int largestSide = std::numeric_limits<int>::max() - 1;
  if (width < 0 || height < 0 || width > largestSide || height > largestSide)
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return {};
  if (mask == nullptr)
    throw KernelError::invalidInput();
  return retouch::withKernelMemory([&] {
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    const std::size_t stride = w + 1;
    const std::size_t corners = stride * (h + 1);
    std::unique_ptr<std::uint8_t[]> grid(new std::uint8_t[corners]);
    std::unique_ptr<std::uint8_t[]> zeroRow(new std::uint8_t[w]());
    if (!buildCorners(mask, w, h, grid.get(), zeroRow.get(), maskContourEdgeLimit))
      throw KernelError::tooDetailed();
    zeroRow.reset();
    MaskContours contours;
    contours.points.reserve(1024);
    contours.loopLengths.reserve(256);
    for (std::size_t v = nextCorner(grid.get(), 0, corners); v < corners;
         v = nextCorner(grid.get(), v, corners))
      traceLoop(grid.get(), stride, v, contours);
    return contours;
  });
}

} // namespace velmora
