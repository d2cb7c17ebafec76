/*
 * Flattens premultiplied pixels onto white and recolours them in place by trilinear lookup in a
 * cube. One 256-entry table, built once per call, turns a byte into a cell and a weight; it serves
 * red, green and blue alike because the cube's axes are equally long. The row loop then reads that
 * table and the cube and writes nothing but its own row.
 */
#include "kernels/adjust/ColorCube.h"

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

/// Where one 8-bit value falls on the cube's axis: the lower grid index,
/// and the weight of the one above.
struct AxisStep {
  int index;
  float fraction;
};

std::array<AxisStep, 256> axisSteps(int dimension) {
  std::array<AxisStep, 256> steps{};
  for (int v = 0; v < 256; ++v) {
    const float at = float(v) * float(dimension - 1) / 255.0f;
    // Holding the index to dimension − 2 leaves an upper neighbour to blend with: with 33 entries,
    // value 255 falls at 32 and becomes index 31, fraction 1.
    const int index = std::min(int(at), dimension - 2);
    steps[std::size_t(v)] = {index, at - float(index)};
  }
  return steps;
}

std::uint8_t toByte(float value) {
  return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

void mapOverWhiteThroughCube(std::uint8_t* pixels, std::size_t rowBytes, int width, int height,
                             const float* cube, int dimension) {
  if (!pixels || !cube || dimension < 2 || width <= 0 || height <= 0)
    return;
  const std::array<AxisStep, 256> steps = axisSteps(dimension);
  const std::size_t strideG = std::size_t(dimension) * 4;
  const std::size_t strideB = strideG * std::size_t(dimension);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    std::uint8_t* p = pixels + y * rowBytes;
    for (int x = 0; x < width; ++x, p += 4) {
      // Premultiplied over white: the colour plus the paper showing through.
      const int paper = 255 - p[3];
      // Half-covered red (128, 0, 0, 128) has paper 127 and looks up (255, 127, 127). The cap
      // keeps a colour above its alpha inside the table.
      const AxisStep& r = steps[std::size_t(std::min(p[0] + paper, 255))];
      const AxisStep& g = steps[std::size_t(std::min(p[1] + paper, 255))];
      const AxisStep& b = steps[std::size_t(std::min(p[2] + paper, 255))];
      const float* base = cube + std::size_t(b.index) * strideB + std::size_t(g.index) * strideG +
                          std::size_t(r.index) * 4;
      // Blends along red, then green, then blue; in c10 the first digit is the green step, the
      // second the blue.
      for (int c = 0; c < 3; ++c) {
        const float* e = base + c;
        const float c00 = e[0] + (e[4] - e[0]) * r.fraction;
        const float c10 = e[strideG] + (e[strideG + 4] - e[strideG]) * r.fraction;
        const float c01 = e[strideB] + (e[strideB + 4] - e[strideB]) * r.fraction;
        const float c11 =
            e[strideB + strideG] + (e[strideB + strideG + 4] - e[strideB + strideG]) * r.fraction;
        const float c0 = c00 + (c10 - c00) * g.fraction;
        const float c1 = c01 + (c11 - c01) * g.fraction;
        p[c] = toByte(c0 + (c1 - c0) * b.fraction);
      }
      p[3] = 255;
    }
  });
}

} // namespace velmora
