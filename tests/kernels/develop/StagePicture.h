// StagePicture: small premultiplied RGBA pictures built in code for the
// camera-raw stage tests, and the plain per-pixel helpers their scalar rules
// share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::test::stage {

/// A width × height picture whose rows are `rowBytes` apart (wider than the
/// pixels, so stride mistakes show).
struct StagePicture {
  int width = 0;
  int height = 0;
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> bytes;

  StagePicture(int w, int h) : width(w), height(h), rowBytes(std::size_t(w) * 4 + 12) {
    bytes.assign(rowBytes * std::size_t(h), 0);
  }
  std::uint8_t* at(int x, int y) { return bytes.data() + std::size_t(y) * rowBytes + 4 * x; }
  const std::uint8_t* at(int x, int y) const {
    return bytes.data() + std::size_t(y) * rowBytes + 4 * x;
  }
  void set(int x, int y, int r, int g, int b, int a) {
    std::uint8_t* p = at(x, y);
    p[0] = std::uint8_t(r), p[1] = std::uint8_t(g), p[2] = std::uint8_t(b), p[3] = std::uint8_t(a);
  }
  void fill(int r, int g, int b, int a) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        set(x, y, r, g, b, a);
  }
};

inline std::uint32_t mixBits(std::uint32_t i) {
  std::uint32_t h = i * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

/// Smooth colour ramps with a little noise, mostly opaque, some pixels
/// transparent or partly transparent (channels never above alpha).
inline StagePicture mixedPicture(int w, int h, std::uint32_t seed = 1) {
  StagePicture picture(w, h);
  static const int alphas[] = {255, 255, 255, 255, 255, 0, 200, 90, 1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t n = mixBits(seed * 7919u + std::uint32_t(y * w + x));
      const int a = alphas[n % 9];
      const int r = (x * 255 / std::max(w - 1, 1) + int(n >> 8 & 15)) % 256;
      const int g = (y * 255 / std::max(h - 1, 1) + int(n >> 12 & 31)) % 256;
      const int b = int(n >> 20 & 255);
      picture.set(x, y, r * a / 255, g * a / 255, b * a / 255, a);
    }
  return picture;
}

/// Straight colour of a pixel, min(byte / alpha, 1).
inline void straightOf(const std::uint8_t* p, double* c) {
  for (int k = 0; k < 3; ++k)
    c[k] = std::min(double(p[k]) / double(p[3]), 1.0);
}

/// round(c × alpha), halves away from zero, within 0 … alpha.
inline std::uint8_t storeOf(double c, int alpha) {
  const double v = std::round(c * alpha);
  return std::uint8_t(std::clamp(v, 0.0, double(alpha)));
}

inline double clampUnit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

inline double lumaOf(const double* c) {
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

/// HSL (hue in turns) by the six-sector formula; grey below 1e-6 of chroma.
inline void hslOf(const double* c, double& h, double& s, double& l) {
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  const double d = mx - mn;
  l = (mx + mn) / 2;
  if (d < 1e-6) {
    h = s = 0;
    return;
  }
  s = d / (1 - std::fabs(2 * l - 1));
  if (mx == c[0])
    h = std::fmod((c[1] - c[2]) / d, 6.0);
  else if (mx == c[1])
    h = (c[2] - c[0]) / d + 2;
  else
    h = (c[0] - c[1]) / d + 4;
  h /= 6;
  if (h < 0)
    h += 1;
}

inline void rgbOfHsl(double h, double s, double l, double* c) {
  if (s <= 1e-6) {
    c[0] = c[1] = c[2] = l;
    return;
  }
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  const double ts[3] = {h + 1.0 / 3, h, h - 1.0 / 3};
  for (int k = 0; k < 3; ++k) {
    double t = ts[k];
    if (t < 0)
      t += 1;
    if (t > 1)
      t -= 1;
    if (t < 1.0 / 6)
      c[k] = p + (q - p) * 6 * t;
    else if (t < 0.5)
      c[k] = q;
    else if (t < 2.0 / 3)
      c[k] = p + (q - p) * (2.0 / 3 - t) * 6;
    else
      c[k] = p;
  }
}

/// Trilinear sample of n³ three-value nodes (red slowest) at a colour.
template <typename Value>
void latticeAt(const Value* nodes, int n, const double* colour, double unit, double* out) {
  int cell[3];
  double f[3];
  for (int k = 0; k < 3; ++k) {
    const double v = clampUnit(colour[k]) * (n - 1);
    cell[k] = v >= n - 1 ? n - 2 : int(v);
    f[k] = v - cell[k];
  }
  out[0] = out[1] = out[2] = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const int dr = corner >> 2 & 1, dg = corner >> 1 & 1, db = corner & 1;
    const double weight = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
    if (weight == 0)
      continue;
    const std::size_t node =
        (std::size_t(cell[0] + dr) * n * n + std::size_t(cell[1] + dg) * n + (cell[2] + db)) * 3;
    for (int k = 0; k < 3; ++k)
      out[k] += weight * double(nodes[node + k]);
  }
  for (int k = 0; k < 3; ++k)
    out[k] /= unit;
}

/// The bytes of two pictures differ nowhere (padding included).
inline int differingBytes(const StagePicture& a, const StagePicture& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i)
    count += a.bytes[i] != b.bytes[i];
  return count;
}

} // namespace velmora::test::stage
