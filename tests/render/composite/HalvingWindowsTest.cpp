#include "render/composite/HalvingWindows.h"

#include "kernels/resample/Resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

/// Premultiplied pixels with smooth ramps, hard edges, noise and every kind
/// of alpha (opaque, clear, partial), so the kernel's negative lobes clamp.
QImage picture(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const unsigned noise = seed >> 24;
      const unsigned alpha = (x / 7 + y / 5) % 4 == 0 ? 0u : (x / 13) % 3 == 0 ? 255u : noise;
      const unsigned values[3] = {(x * 37u + noise) % 256u, ((x / 3) % 2) * 255u, (y * 11u) % 256u};
      for (int c = 0; c < 3; ++c)
        row[x * 4 + c] = std::uint8_t(values[c] * alpha / 255u);
      row[x * 4 + 3] = std::uint8_t(alpha);
    }
  }
  return image;
}

/// The halving as a statement of the rule: the whole picture inside a
/// transparent border of 8 pixels (plus a column or row after an odd side)
/// resampled to half at once, and the border's half cut off.
QImage halvedAtOnce(const QImage& in) {
  const int halfWidth = (in.width() + 1) / 2;
  const int halfHeight = (in.height() + 1) / 2;
  const int paddedWidth = 2 * halfWidth + 16;
  const int paddedHeight = 2 * halfHeight + 16;
  std::vector<std::uint8_t> padded(std::size_t(paddedWidth) * paddedHeight * 4, 0);
  for (int y = 0; y < in.height(); ++y)
    std::memcpy(&padded[(std::size_t(y + 8) * paddedWidth + 8) * 4], in.constScanLine(y),
                std::size_t(in.width()) * 4);
  const int targetWidth = halfWidth + 8;
  std::vector<std::uint8_t> target(std::size_t(targetWidth) * (halfHeight + 8) * 4);
  resample(ResampleLayout::rgba8,
           {padded.data(), paddedWidth, paddedHeight, std::size_t(paddedWidth) * 4},
           {target.data(), targetWidth, halfHeight + 8, std::size_t(targetWidth) * 4});
  QImage half(halfWidth, halfHeight, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < halfHeight; ++y)
    std::memcpy(half.scanLine(y), &target[(std::size_t(y + 4) * targetWidth + 4) * 4],
                std::size_t(halfWidth) * 4);
  return half;
}

/// The first pixel at which two images of the same size differ, as text.
std::string firstDifference(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::memcmp(a.constScanLine(y) + x * 4, b.constScanLine(y) + x * 4, 4) != 0)
        return "pixel " + std::to_string(x) + ", " + std::to_string(y);
  return {};
}

} // namespace

// Windows of 16 to a few hundred rows over pictures of one row to many
// windows, odd and even sides: every pixel equals the halving at once.
TEST(HalvingWindowsTest, EqualsHalvingTheWholePaddedPicture) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::size_t windowBytes;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, HalvingWindows::defaultWindowBytes},
      {"one row", 9, 1, HalvingWindows::defaultWindowBytes},
      {"one column", 1, 37, 0},
      {"one window", 40, 30, HalvingWindows::defaultWindowBytes},
      {"smallest windows, even sides", 64, 300, 0},
      {"smallest windows, odd sides", 63, 301, 0},
      {"windows of 30 rows", 101, 239, 30 * 2 * (2 * 51 + 16) * 4},
      {"windows of 100 rows, last one short", 33, 411, 100 * 2 * (2 * 17 + 16) * 4},
      {"a window just covering", 20, 2 * 40 - 16, 40 * 2 * (2 * 10 + 16) * 4},
  };
  unsigned seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage in = picture(c.width, c.height, seed += 101);
    const QImage expected = halvedAtOnce(in);
    const QImage halved = HalvingWindows::halve(in, c.windowBytes);
    ASSERT_EQ(halved.size(), expected.size());
    EXPECT_EQ(halved.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(firstDifference(halved, expected), "");
  }
}

// Windows run in any order and each reads only the rows it names: run from
// the last to the first, each over a copy of the picture that holds only
// those rows, they make the same halving.
TEST(HalvingWindowsTest, WindowsReadOnlyTheRowsTheyNameInAnyOrder) {
  const QImage in = picture(45, 203, 3);
  HalvingWindows windows(in.width(), in.height(), 0);
  ASSERT_GT(windows.windowCount(), 3);
  std::vector<std::uint8_t> scratch(windows.scratchBytes());
  for (int window = windows.windowCount() - 1; window >= 0; --window) {
    SCOPED_TRACE(window);
    const int rows = windows.sourceRowsRead(window);
    if (window + 1 < windows.windowCount()) {
      EXPECT_LE(rows, windows.sourceRowsRead(window + 1));
    }
    QImage partial(in.size(), in.format());
    partial.fill(Qt::red);
    for (int y = 0; y < rows; ++y)
      std::memcpy(partial.scanLine(y), in.constScanLine(y), std::size_t(in.bytesPerLine()));
    windows.halveWindow(window, partial.constBits(), std::size_t(partial.bytesPerLine()),
                        scratch.data());
  }
  EXPECT_EQ(windows.sourceRowsRead(windows.windowCount() - 1), in.height());
  EXPECT_EQ(firstDifference(windows.halved(), halvedAtOnce(in)), "");
}
