#include "kernels/retouch/MagicWand.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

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

/// Mask bytes of the contiguous fill: candidates are marked first, then the
/// fill turns the connected ones into selected pixels.
constexpr std::uint8_t candidate = 1;
constexpr std::uint8_t selected = 255;

/// Writes `hit` (255 or 1) for the pixels of a row that match, 0 for the
/// others, and returns how many match.
VELMORA_KERNEL_ROW std::int64_t markMatchingRow(const std::uint8_t* __restrict in,
                                                std::uint8_t* __restrict out, std::size_t w,
                                                ColourWindow window, std::uint8_t hit) {
  std::int64_t count = 0;
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t* p = in + 4 * x;
    const bool match = (std::uint8_t(p[0] - window.low[0]) <= window.span[0]) &
                       (std::uint8_t(p[1] - window.low[1]) <= window.span[1]) &
                       (std::uint8_t(p[2] - window.low[2]) <= window.span[2]) &
                       (std::uint8_t(p[3] - window.low[3]) <= window.span[3]);
    out[x] = std::uint8_t(match ? hit : 0);
    count += match;
  }
  return count;
}

/// Marks every matching pixel with `hit` in row bands and returns their number.
std::int64_t markMatching(const std::uint8_t* pixels, std::size_t w, std::size_t h,
                          std::size_t rowBytes, const ColourWindow& window, std::uint8_t* mask,
                          std::uint8_t hit) {
  constexpr int bands = 32;
  std::array<std::int64_t, bands> counts{};
  forEachBand(h, h >= 64 ? bands : 1, [&](int band, std::size_t first, std::size_t end) {
    std::int64_t count = 0;
    for (std::size_t y = first; y < end; ++y)
      count += markMatchingRow(rowAt(pixels, rowBytes, y), mask + y * w, w, window, hit);
    counts[std::size_t(band)] = count;
  });
  std::int64_t total = 0;
  for (const std::int64_t c : counts)
    total += c;
  return total;
}

/// Clears the candidates the fill did not reach, in row bands.
void clearCandidates(std::uint8_t* mask, std::size_t w, std::size_t h) {
  forEachRow(h, [=](std::size_t y) {
    std::uint8_t* row = mask + y * w;
    for (std::size_t x = 0; x < w; ++x)
      row[x] = row[x] == selected ? selected : 0;
  });
}

struct Seed {
  std::int32_t x;
  std::int32_t y;
};

// The fill reads the marks eight at a time where it can.
constexpr std::uint64_t candidateWord = 0x0101010101010101u;

std::uint64_t loadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

/// Whether any of the eight marks of `word` is a candidate.
bool holdsCandidate(std::uint64_t word) {
  const std::uint64_t v = word ^ candidateWord; // candidates become zero bytes
  return ((v - 0x0101010101010101u) & ~v & 0x8080808080808080u) != 0;
}

/// The first column of the run of candidates that ends at `x`.
int runStart(const std::uint8_t* row, int x) {
  while (x >= 8 && loadWord(row + x - 8) == candidateWord)
    x -= 8;
  while (x > 0 && row[x - 1] == candidate)
    --x;
  return x;
}

/// The last column of the run of candidates that starts at `x`.
int runEnd(const std::uint8_t* row, int x, int width) {
  while (x + 8 < width && loadWord(row + x + 1) == candidateWord)
    x += 8;
  while (x + 1 < width && row[x + 1] == candidate)
    ++x;
  return x;
}

/// Pushes the first pixel of every run of candidates of row `y` within
/// [left, right].
void pushRuns(const std::uint8_t* row, int y, int left, int right, std::vector<Seed>& stack) {
  bool previous = false;
  int x = left;
  while (x <= right) {
    if (x + 8 <= right + 1) {
      const std::uint64_t word = loadWord(row + x);
      if (word == candidateWord) {
        if (!previous)
          stack.push_back({x, y});
        previous = true;
        x += 8;
        continue;
      }
      if (!holdsCandidate(word)) {
        previous = false;
        x += 8;
        continue;
      }
    }
    const bool qualifies = row[x] == candidate;
    if (qualifies && !previous)
      stack.push_back({x, y});
    previous = qualifies;
    ++x;
  }
}

/// The scanline fill over the candidate marks, from (x, y): each popped seed
/// grows into the run of candidates around it, which is selected, and the
/// first candidate of every run of candidates beside it above and below is
/// pushed. Edge neighbours only.
std::int64_t fillConnected(std::uint8_t* mask, int width, int height, int x, int y) {
  const std::size_t w = std::size_t(width);
  std::vector<Seed> stack;
  stack.reserve(4096);
  stack.push_back({x, y});
  std::int64_t count = 0;
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    std::uint8_t* row = mask + std::size_t(s.y) * w;
    if (row[s.x] != candidate)
      continue;
    const int left = runStart(row, s.x);
    const int right = runEnd(row, s.x, width);
    std::memset(row + left, selected, std::size_t(right - left + 1));
    count += right - left + 1;
    if (s.y > 0)
      pushRuns(mask + std::size_t(s.y - 1) * w, s.y - 1, left, right, stack);
    if (s.y + 1 < height)
      pushRuns(mask + std::size_t(s.y + 1) * w, s.y + 1, left, right, stack);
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
    return markMatching(pixels, w, h, rowBytes, window, mask, selected);
  markMatching(pixels, w, h, rowBytes, window, mask, candidate);
  std::int64_t count = 0;
  try {
    count = retouch::withKernelMemory(
        [&] { return fillConnected(mask, width, height, query.x, query.y); });
  } catch (...) {
    clearCandidates(mask, w, h); // what was selected so far stays
    throw;
  }
  clearCandidates(mask, w, h);
  return count;
}

} // namespace velmora
