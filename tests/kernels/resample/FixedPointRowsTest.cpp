#include "kernels/resample/FixedPointRows.h"
#include "kernels/resample/Resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace velmora;

namespace {

/// Puts the build limit back however the test ends.
struct BuildLimit {
  explicit BuildLimit(FixedPointBuild most) { limitFixedPointBuild(most); }
  ~BuildLimit() { limitFixedPointBuild(FixedPointBuild::avx512); }
};

} // namespace

// The plain loops, AVX2 and AVX-512 give the same bytes for 8-bit
// reductions: odd and even tap counts, rows that end inside a step, groups
// of pixels cut by the row's end, reductions the wide build takes in one
// load or two and ones it leaves to the plain loops, one axis kept or
// enlarged. (A build this processor lacks runs as the best one it has.)
TEST(FixedPointRowsTest, EveryBuildGivesTheSameBytes) {
  struct Case {
    int width, height, outWidth, outHeight;
  } cases[] = {{301, 203, 150, 101}, {256, 130, 128, 65}, {97, 61, 32, 20}, {400, 90, 100, 22},
               {1000, 31, 500, 15},  {530, 40, 106, 9},   {5, 40, 5, 20},   {3, 30, 7, 10},
               {1, 9, 1, 4},         {130, 7, 65, 2},     {70, 70, 69, 69}, {90, 60, 60, 40}};
  for (const int channels : {4, 1}) {
    const ResampleLayout layout = channels == 4 ? ResampleLayout::rgba8 : ResampleLayout::grey8;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << channels << " channels, " << c.width << "x" << c.height
                                        << " to " << c.outWidth << "x" << c.outHeight);
      std::mt19937 random(3);
      std::vector<std::uint8_t> pixels(size_t(c.width * c.height * channels));
      for (size_t p = 0; p < pixels.size(); p += size_t(channels)) {
        const std::uint32_t alpha = random() % 256;
        pixels[p + size_t(channels) - 1] = std::uint8_t(alpha);
        for (int k = 0; k + 1 < channels; ++k)
          pixels[p + size_t(k)] = std::uint8_t(random() % (alpha + 1));
      }
      const auto resampled = [&](FixedPointBuild build) {
        const BuildLimit limit(build);
        std::vector<std::uint8_t> out(size_t(c.outWidth * c.outHeight * channels));
        resample(layout, {pixels.data(), c.width, c.height, size_t(c.width * channels)},
                 {out.data(), c.outWidth, c.outHeight, size_t(c.outWidth * channels)});
        return out;
      };
      const auto plain = resampled(FixedPointBuild::plain);
      EXPECT_EQ(resampled(FixedPointBuild::avx2), plain);
      EXPECT_EQ(resampled(FixedPointBuild::avx512), plain);
    }
  }
}
