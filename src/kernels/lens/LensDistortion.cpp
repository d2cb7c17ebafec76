#include "kernels/lens/LensDistortion.h"

#include "kernels/RawRows.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void correctLensDistortion(const std::uint8_t* source, std::uint8_t* destination, int width,
                           int height, std::size_t rowBytes, double k) {
  assertRowBytes(rowBytes, width, 4);
  if (!std::isfinite(k))
    k = 0;
  const double a = width / 2.0;
  const double b = height / 2.0;
  const double r2 = a * a + b * b;
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* out = destination + y * rowBytes;
    const double dy = double(y) + 0.5 - b;
    for (std::size_t x = 0; x < w; ++x) {
      const double dx = double(x) + 0.5 - a;
      const double g = 1.0 - k * (dx * dx + dy * dy) / r2;
      // Positions past the border by more than a pixel read nothing; held
      // there so they stay within integer range.
      const double sx = std::clamp(dx * g + a - 0.5, -2.0, double(width) + 1.0);
      const double sy = std::clamp(dy * g + b - 0.5, -2.0, double(height) + 1.0);
      const double x0 = std::floor(sx);
      const double y0 = std::floor(sy);
      const double fx = sx - x0;
      const double fy = sy - y0;
      const auto ix = std::int64_t(x0);
      const auto iy = std::int64_t(y0);
      const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      const std::int64_t tapX[4] = {ix, ix + 1, ix, ix + 1};
      const std::int64_t tapY[4] = {iy, iy, iy + 1, iy + 1};
      double sum[4] = {0, 0, 0, 0};
      for (int t = 0; t < 4; ++t) {
        if (weights[t] == 0 || tapX[t] < 0 || tapY[t] < 0 || tapX[t] >= width || tapY[t] >= height)
          continue;
        const std::uint8_t* p = source + std::size_t(tapY[t]) * rowBytes + 4 * std::size_t(tapX[t]);
        for (int c = 0; c < 4; ++c)
          sum[c] += weights[t] * p[c];
      }
      for (int c = 0; c < 4; ++c)
        out[4 * x + std::size_t(c)] = std::uint8_t(std::min(std::floor(sum[c] + 0.5), 255.0));
    }
  });
}

} // namespace velmora
