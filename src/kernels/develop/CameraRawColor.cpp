#include "kernels/develop/CameraRawColor.h"

#include "kernels/RawRows.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/PixelMemo.h"

#include <cassert>

namespace velmora {

namespace {

struct ColorSettings {
  const float* master;
  const float* red;
  const float* green;
  const float* blue;
  double refine;
  const float* points;
  int pointCount;
  const float* visualized; // the visualised point colour, or null
  const float* firstCube;
  const float* secondCube;
  int cubeSize;
};

/// A curve's value at `c` clamped to 0 … 1, linear between entries.
inline double curveAt(const float* curve, double c) {
  const double x = develop::clamp01(c) * 255.0;
  const int i = int(x);
  const int j = std::min(i, 254) + 1;
  return double(curve[i]) + (double(curve[j]) - double(curve[i])) * (x - i);
}

/// Circular distance of two hues in turns.
inline double hueDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 0.5 ? 1 - d : d;
}

/// One closeness of a point colour: 1 − distance / max(range, 0.01), or −1
/// when the distance exceeds the range (the closeness is then at most 0,
/// and a point acts only where all three are above 0).
inline double closeness(double distance, float range) {
  const double limit = std::max(double(range), 0.01);
  if (distance > limit)
    return -1;
  return 1 - distance / limit;
}

/// A point colour's weight at (h, s, l): the product of its hue,
/// saturation and luminance closeness, or −1 when any of them is below 0
/// (the later ones are not worked out then).
inline double pointWeight(const float* point, double h, double s, double l) {
  const double u = closeness(hueDistance(h, point[0]), point[6]);
  if (u < 0)
    return -1;
  const double ws = closeness(std::fabs(s - point[1]), point[7]);
  if (ws < 0)
    return -1;
  const double wl = closeness(std::fabs(l - point[2]), point[8]);
  if (wl < 0)
    return -1;
  return u * ws * wl;
}

inline void sampleCube(const float* cube, int n, double* c) {
  double out[3];
  develop::sampleLattice(cube, n, c, 1.0, out);
  for (int k = 0; k < 3; ++k)
    c[k] = develop::clamp01(out[k]);
}

/// The stage's red, green and blue bytes for one pixel with alpha above 0.
[[gnu::always_inline]] inline void colorPixel(const std::uint8_t* p, const ColorSettings& s,
                                              std::uint8_t* rgb) {
  const double alpha = p[3];
  double in[3], c[3];
  for (int k = 0; k < 3; ++k) {
    in[k] = develop::unpremultiplied(p[k], alpha);
    c[k] = curveAt(s.master, in[k]);
  }
  if (s.refine < 0) {
    const double y = develop::luma709(in[0], in[1], in[2]);
    const double target = develop::clamp01(curveAt(s.master, y));
    double ratio[3] = {in[0], in[1], in[2]};
    develop::recolourToLuma(ratio, y, target);
    for (int k = 0; k < 3; ++k)
      c[k] = c[k] + (-s.refine) * (ratio[k] - c[k]);
  } else if (s.refine > 0) {
    const double e = develop::luma709(c[0], c[1], c[2]);
    for (int k = 0; k < 3; ++k)
      c[k] = develop::clamp01(e + (c[k] - e) * (1 + s.refine));
  }
  c[0] = curveAt(s.red, c[0]);
  c[1] = curveAt(s.green, c[1]);
  c[2] = curveAt(s.blue, c[2]);
  if (s.firstCube)
    sampleCube(s.firstCube, s.cubeSize, c);
  double h0, s0, l0;
  develop::toHSL(c, h0, s0, l0);
  double h = h0, sat = s0, l = l0;
  for (int k = 0; k < s.pointCount; ++k) {
    const float* point = s.points + std::size_t(k) * cameraRawPointFloats;
    const double weight = pointWeight(point, h, sat, l);
    if (weight > 0) {
      sat = develop::clamp01(sat * (1 + double(point[4]) * weight));
      l = develop::clamp01(l + 0.25 * double(point[5]) * weight);
      h = h + double(point[3]) * weight / 12;
    }
    h = develop::wrapTurns(h);
  }
  develop::fromHSL(h, sat, l, c);
  if (s.secondCube)
    sampleCube(s.secondCube, s.cubeSize, c);
  if (s.visualized && pointWeight(s.visualized, h0, s0, l0) <= 0.05)
    for (double& v : c)
      v *= 0.35;
  for (int k = 0; k < 3; ++k)
    rgb[k] = develop::premultipliedByte(c[k], alpha);
}

VELMORA_KERNEL_ROW void colorRow(std::uint8_t* row, std::size_t w, const ColorSettings& s,
                                 develop::PixelMemo& memo) {
  for (std::size_t x = 0; x < w; ++x) {
    std::uint8_t* p = row + 4 * x;
    if (p[3] == 0)
      continue;
    const std::uint32_t pixel = loadPixelWord(p);
    std::uint32_t result;
    if (!memo.find(pixel, result)) {
      std::uint8_t out[4] = {0, 0, 0, p[3]};
      colorPixel(p, s, out);
      result = loadPixelWord(out);
      memo.remember(pixel, result);
    }
    storePixelWord(p, result);
  }
}

} // namespace

void applyCameraRawColor(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         const float* master, const float* red, const float* green,
                         const float* blue, double refine, const float* points, int pointCount,
                         int visualizedPoint, const float* firstCube, const float* secondCube,
                         int cubeSize) {
  assert(master && red && green && blue && "the stage needs its four curves");
  assert(((!firstCube && !secondCube) || cubeSize >= 2) && "a cube has two nodes a side");
  assertRowBytes(bytesPerRow, width, 4);
  if (points == nullptr || pointCount < 0)
    pointCount = 0;
  const ColorSettings settings{master,
                               red,
                               green,
                               blue,
                               refine,
                               points,
                               pointCount,
                               visualizedPoint >= 0 && visualizedPoint < pointCount
                                   ? points + std::size_t(visualizedPoint) * cameraRawPointFloats
                                   : nullptr,
                               firstCube,
                               secondCube,
                               cubeSize};
  if (!hasPixels(width, height))
    return;
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    develop::PixelMemo memo;
    for (std::size_t y = first; y < end; ++y)
      colorRow(pixels + y * bytesPerRow, std::size_t(width), settings, memo);
  });
}

} // namespace velmora
