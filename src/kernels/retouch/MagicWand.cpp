#include "kernels/retouch/MagicWand.h"

#include "kernels/KernelError.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"
#include "kernels/retouch/RetouchBuffers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

/// The test of one pixel: every byte b within [low, low + span], written as
/// one unsigned byte comparison per channel.
struct ColourWindow {
  std::array<std::uint8_t, 4> low{};
  std::array<std::uint8_t, 4> span{};

  bool matches(const std::uint8_t* p) const {
    return std::uint8_t(p[0] - low[0]) <= span[0] && std::uint8_t(p[1] - low[1]) <= span[1] &&
           std::uint8_t(p[2] - low[2]) <= span[2] && std::uint8_t(p[3] - low[3]) <= span[3];
  }
};

/// The rounded mean of the sample square around (x, y), clipped to the image.
std::array<int, 4> sampleMean(const std::uint8_t* pixels, int width, int height,
                              std::size_t rowBytes, int x, int y, int radius) {
  const int x0 = std::max(x - std::min(radius, x), 0);
  const int x1 = x + std::min(radius, width - 1 - x);
  const int y0 = std::max(y - std::min(radius, y), 0);
  const int y1 = y + std::min(radius, height - 1 - y);
  std::array<std::int64_t, 4> sum{};
  for (int sy = y0; sy <= y1; ++sy) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(sy));
    for (int sx = x0; sx <= x1; ++sx)
      for (int c = 0; c < 4; ++c)
        sum[c] += row[4 * sx + c];
  }
  const std::int64_t n = std::int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
  std::array<int, 4> mean{};
  for (int c = 0; c < 4; ++c)
    mean[c] = int((sum[c] + n / 2) / n);
  return mean;
}

ColourWindow windowAround(const std::array<int, 4>& mean, int tolerance) {
  ColourWindow window;
  for (int c = 0; c < 4; ++c) {
    const int low = std::max(mean[c] - std::min(tolerance, 255), 0);
    const int high = std::min(mean[c] + std::min(tolerance, 255), 255);
    window.low[c] = std::uint8_t(low);
    window.span[c] = std::uint8_t(high - low);
  }
  return window;
}

VELMORA_KERNEL_ROW std::int64_t markMatchingRow(const std::uint8_t* __restrict in,
                                                std::uint8_t* __restrict out, std::size_t w,
                                                ColourWindow window) {
  std::int64_t count = 0;
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t* p = in + 4 * x;
    const bool hit = (std::uint8_t(p[0] - window.low[0]) <= window.span[0]) &
                     (std::uint8_t(p[1] - window.low[1]) <= window.span[1]) &
                     (std::uint8_t(p[2] - window.low[2]) <= window.span[2]) &
                     (std::uint8_t(p[3] - window.low[3]) <= window.span[3]);
    out[x] = std::uint8_t(hit ? 255 : 0);
    count += hit;
  }
  return count;
}

std::int64_t selectEverywhere(const std::uint8_t* pixels, std::size_t w, std::size_t h,
                              std::size_t rowBytes, const ColourWindow& window,
                              std::uint8_t* mask) {
  constexpr int bands = 32;
  std::array<std::int64_t, bands> counts{};
  forEachBand(h, h >= 64 ? bands : 1, [&](int band, std::size_t first, std::size_t end) {
    std::int64_t count = 0;
    for (std::size_t y = first; y < end; ++y)
      count += markMatchingRow(rowAt(pixels, rowBytes, y), mask + y * w, w, window);
    counts[std::size_t(band)] = count;
  });
  std::int64_t total = 0;
  for (const std::int64_t c : counts)
    total += c;
  return total;
}

struct Seed {
  std::int32_t x;
  std::int32_t y;
};

std::int64_t selectConnected(const std::uint8_t* pixels, int width, int height,
                             std::size_t rowBytes, int x, int y, const ColourWindow& window,
                             std::uint8_t* mask) {
  const std::size_t w = std::size_t(width);
  std::vector<Seed> stack;
  stack.reserve(4096);
  stack.push_back({x, y});
  std::int64_t count = 0;
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    std::uint8_t* marks = mask + std::size_t(s.y) * w;
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(s.y));
    if (marks[s.x] != 0 || !window.matches(row + 4 * s.x))
      continue;
    int left = s.x;
    while (left > 0 && marks[left - 1] == 0 && window.matches(row + 4 * (left - 1)))
      --left;
    int right = s.x;
    while (right + 1 < width && marks[right + 1] == 0 && window.matches(row + 4 * (right + 1)))
      ++right;
    std::memset(marks + left, 255, std::size_t(right - left + 1));
    count += right - left + 1;
    for (const int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= height)
        continue;
      const std::uint8_t* nextMarks = mask + std::size_t(ny) * w;
      const std::uint8_t* next = rowAt(pixels, rowBytes, std::size_t(ny));
      bool previous = false;
      for (int cx = left; cx <= right; ++cx) {
        const bool qualifies = nextMarks[cx] == 0 && window.matches(next + 4 * cx);
        if (qualifies && !previous)
          stack.push_back({cx, ny});
        previous = qualifies;
      }
    }
  }
  return count;
}

} // namespace

std::int64_t magicWandMask(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                           const MagicWandQuery& query, std::uint8_t* mask) {
  retouch::checkImage(pixels, width, height, rowBytes);
  retouch::checkMask(mask, width, height, std::size_t(width));
  if (query.radius < 0 || query.tolerance < 0)
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return 0;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  const bool inside = query.x >= 0 && query.y >= 0 && query.x < width && query.y < height;
  if (!inside) {
    std::memset(mask, 0, w * h);
    return 0;
  }
  const ColourWindow window = windowAround(
      sampleMean(pixels, width, height, rowBytes, query.x, query.y, query.radius), query.tolerance);
  if (!query.contiguous)
    return selectEverywhere(pixels, w, h, rowBytes, window, mask);
  std::memset(mask, 0, w * h);
  return retouch::withKernelMemory([&] {
    return selectConnected(pixels, width, height, rowBytes, query.x, query.y, window, mask);
  });
}

} // namespace velmora
