#include "kernels/develop/ColorCubeKernels.h"

#include "kernels/RawRows.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora {

void colorCubePixel(const std::uint8_t* source, const float* cube, int n, std::uint8_t* rgb) {
  const double alpha = source[3];
  const double top = n - 1;
  int cell[3];
  double fraction[3];
  for (int k = 0; k < 3; ++k) {
    const double c = std::min(double(source[k]) * 255.0 / alpha, 255.0) / 255.0;
    const double scaled = std::clamp(c, 0.0, 1.0) * top;
    cell[k] = scaled >= top ? n - 2 : int(scaled);
    fraction[k] = scaled - cell[k];
  }
  double colour[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const int step[3] = {(corner >> 2) & 1, (corner >> 1) & 1, corner & 1};
    double weight = 1;
    for (int k = 0; k < 3; ++k)
      weight *= step[k] != 0 ? fraction[k] : 1 - fraction[k];
    if (weight == 0)
      continue;
    const std::size_t node =
        ((std::size_t(cell[0] + step[0]) * std::size_t(n) + std::size_t(cell[1] + step[1])) *
             std::size_t(n) +
         std::size_t(cell[2] + step[2])) *
        3;
    for (int k = 0; k < 3; ++k)
      colour[k] += weight * double(cube[node + std::size_t(k)]);
  }
  for (int k = 0; k < 3; ++k) {
    const double c = colour[k] > 0 ? std::min(colour[k], 1.0) : 0.0; // NaN reads as 0
    const double stored = std::floor(c * alpha + 0.5); // c × A ≥ 0: halves away from zero
    rgb[k] = std::uint8_t(std::min(stored, alpha));
  }
}

void applyColorCubeMasked(std::uint8_t* destination, const std::uint8_t* source,
                          const std::uint8_t* mask, int width, int height, std::size_t rowBytes,
                          const float* cube, int n) {
  assert(n >= 2 && "a cube has at least two nodes a side");
  assertRowBytes(rowBytes, width, 4);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const std::uint8_t* in = source + y * rowBytes;
    std::uint8_t* out = destination + y * rowBytes;
    const std::uint8_t* marks = mask + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      if (marks[x] == 0 || in[4 * x + 3] == 0)
        continue;
      std::uint8_t rgb[3];
      colorCubePixel(in + 4 * x, cube, n, rgb);
      out[4 * x] = rgb[0];
      out[4 * x + 1] = rgb[1];
      out[4 * x + 2] = rgb[2];
    }
  });
}

} // namespace velmora
