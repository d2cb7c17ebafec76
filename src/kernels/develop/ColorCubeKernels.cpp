#include "kernels/develop/ColorCubeKernels.h"

#include "kernels/RawRows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>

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

namespace velmora {

namespace {

/// The trilinear cell of a channel: the clamped value scaled by n − 1, the
/// cell n − 2 at the top and the integer part elsewhere.
inline void cellOf(double value, int n, int& cell, double& fraction) {
  const double top = n - 1;
  const double scaled = (value > 0 ? std::min(value, 1.0) : 0.0) * top;
  cell = scaled >= top ? n - 2 : int(scaled);
  fraction = scaled - cell;
}

/// Samples a cube of three-value nodes (`Value` float or byte, divided by
/// `unit`) at `colour`, corners of weight 0 unread.
template <typename Value>
void sampleCell(const Value* nodes, int n, const int* cell, const double* fraction, double unit,
                double* out) {
  out[0] = out[1] = out[2] = 0;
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
      out[k] += weight * double(nodes[node + std::size_t(k)]);
  }
  for (int k = 0; k < 3; ++k)
    out[k] /= unit;
}

template <typename Value>
void sampleNodes(const Value* nodes, int n, const double* colour, double unit, double* out) {
  int cell[3];
  double fraction[3];
  for (int k = 0; k < 3; ++k)
    cellOf(colour[k], n, cell[k], fraction[k]);
  sampleCell(nodes, n, cell, fraction, unit, out);
}

/// The cells and fractions of the 256 channel bytes of opaque pixels, as
/// applyColorCube works them out.
struct OpaqueCells {
  int cell[256];
  double fraction[256];

  explicit OpaqueCells(int n) {
    for (int b = 0; b < 256; ++b)
      cellOf(std::min(double(b) * 255.0 / 255.0, 255.0) / 255.0, n, cell[b], fraction[b]);
  }
};

void applyStages(const CameraRawStage* stages, int stageCount, int tableSize, double* colour) {
  for (int s = 0; s < stageCount; ++s)
    applyCameraRawStage(stages[s], tableSize, colour);
}

/// A curve's value at `value` (linear between entries), the value read as
/// 0 when negative or NaN and as at most 1.
inline double curveAt(const float* curve, double value) {
  const double x = value > 0 ? std::min(value, 1.0) * 255.0 : 0.0;
  const int i = int(x);
  const int j = std::min(i, 254) + 1;
  return double(curve[i]) + (double(curve[j]) - double(curve[i])) * (x - i);
}

} // namespace

void applyColorCube(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                    const float* cube, int n, int clippingMode) {
  assert((cube == nullptr || n >= 2) && "a cube has at least two nodes a side");
  assertRowBytes(bytesPerRow, width, 4);
  // Opaque pixels, most of a photograph, read their cells from a table: the
  // same numbers without three divisions a pixel.
  const std::optional<OpaqueCells> opaque =
      cube ? std::optional<OpaqueCells>(std::in_place, n) : std::nullopt;
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      if (p[3] == 0)
        continue;
      const double alpha = p[3];
      double colour[3];
      if (cube && p[3] == 255) {
        const int cell[3] = {opaque->cell[p[0]], opaque->cell[p[1]], opaque->cell[p[2]]};
        const double fraction[3] = {opaque->fraction[p[0]], opaque->fraction[p[1]],
                                    opaque->fraction[p[2]]};
        sampleCell(cube, n, cell, fraction, 1.0, colour);
        for (int k = 0; k < 3; ++k)
          colour[k] = colour[k] > 0 ? std::min(colour[k], 1.0) : 0.0;
      } else {
        for (int k = 0; k < 3; ++k)
          colour[k] = std::min(double(p[k]) * 255.0 / alpha, 255.0) / 255.0;
      }
      if (cube && p[3] != 255) {
        double sampled[3];
        sampleNodes(cube, n, colour, 1.0, sampled);
        for (int k = 0; k < 3; ++k)
          colour[k] = sampled[k] > 0 ? std::min(sampled[k], 1.0) : 0.0;
      }
      if (clippingMode == 1)
        for (double& c : colour)
          c = c >= 0.9980392156862745 ? 1.0 : 0.0;
      else if (clippingMode == 2)
        for (double& c : colour)
          c = c <= 0.00196078431372549 ? 0.0 : 1.0;
      for (int k = 0; k < 3; ++k)
        p[k] = std::uint8_t(std::min(std::floor(colour[k] * alpha + 0.5), alpha));
    }
  });
}

int isValidColorCube(const float* cube, int n) {
  if (cube == nullptr || n != 33)
    return 0;
  constexpr std::size_t count = std::size_t(33) * 33 * 33 * 3;
  for (std::size_t i = 0; i < count; ++i)
    if (!(cube[i] >= 0.0f && cube[i] <= 1.0f))
      return 0;
  return 1;
}

void applyCameraRawStage(const CameraRawStage& stage, int tableSize, double* colour) {
  const double in[3] = {colour[0], colour[1], colour[2]};
  double sum[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const double weight = stage.weight[k];
    if (weight == 0)
      continue;
    double sample[3] = {in[0], in[1], in[2]};
    if (stage.table[k] != nullptr)
      sampleNodes(stage.table[k], tableSize, in, 255.0, sample);
    for (int c = 0; c < 3; ++c)
      sum[c] += weight * sample[c];
  }
  for (int c = 0; c < 3; ++c)
    colour[c] = sum[c] > 0 ? std::min(sum[c], 1.0) : 0.0;
}

void bakeColorCube(float* cube, int n, const CameraRawStage* stages, int stageCount,
                   int tableSize) {
  if (n < 2)
    return;
  const double top = n - 1;
  const std::size_t side = std::size_t(n);
  forEachRow(side, [&](std::size_t r) {
    for (std::size_t g = 0; g < side; ++g)
      for (std::size_t b = 0; b < side; ++b) {
        double colour[3] = {double(r) / top, double(g) / top, double(b) / top};
        applyStages(stages, stageCount, tableSize, colour);
        float* node = cube + ((r * side + g) * side + b) * 3;
        for (int k = 0; k < 3; ++k)
          node[k] = float(colour[k]);
      }
  });
}

void remapColorCube(float* cube, int n, const CameraRawStage* stages, int stageCount,
                    int tableSize) {
  if (stageCount <= 0 || n < 1)
    return;
  const std::size_t nodes = std::size_t(n) * std::size_t(n) * std::size_t(n);
  forEachRow(nodes, [&](std::size_t i) {
    float* node = cube + 3 * i;
    double colour[3] = {node[0], node[1], node[2]};
    applyStages(stages, stageCount, tableSize, colour);
    for (int k = 0; k < 3; ++k)
      node[k] = float(colour[k]);
  });
}

void applyCurvesToColorCube(float* cube, int n, const float* master, const float* red,
                            const float* green, const float* blue) {
  if (n < 1)
    return;
  const float* channel[3] = {red, green, blue};
  const std::size_t values = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3;
  for (std::size_t i = 0; i < values; ++i)
    cube[i] = float(curveAt(channel[i % 3], curveAt(master, cube[i])));
}

} // namespace velmora
