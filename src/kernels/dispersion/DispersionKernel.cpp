#include "kernels/dispersion/DispersionKernel.h"

#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

constexpr std::size_t dispersionRecordBytes = 68;
constexpr std::uint32_t largestSampleCount = 256;

enum class Pass { disperse, smear, spectrum };

[[gnu::always_inline]] inline float dispersionSmoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

/// Each byte b as b / 255 (the same division, done once).
constexpr std::array<float, 256> dispersionByteUnits = [] {
  std::array<float, 256> units{};
  for (std::size_t b = 0; b < units.size(); ++b)
    units[b] = float(b) / 255.0f;
  return units;
}();

template <typename T> [[gnu::always_inline]] inline float toFloat(T v) {
  if constexpr (std::is_same_v<T, float>)
    return v;
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return halfToFloat(v);
  else
    return dispersionByteUnits[v];
}

template <typename T> [[gnu::always_inline]] inline T fromFloat(float v) {
  if constexpr (std::is_same_v<T, float>)
    return v;
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return floatToHalf(v);
  else
    return std::uint8_t(std::nearbyint((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f));
}

/// The input the taps read: RGBA texels of type T, rows `rowBytes` apart.
template <typename T> struct Source {
  const T* pixels;
  std::size_t rowBytes;
  std::int64_t width;
  std::int64_t height;

  const T* row(std::int64_t y) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                      std::size_t(y) * rowBytes);
  }
  const T* texel(std::int64_t x, std::int64_t y) const {
    x = std::clamp<std::int64_t>(x, 0, width - 1);
    y = std::clamp<std::int64_t>(y, 0, height - 1);
    return row(y) + 4 * x;
  }
};

/// The input at record point (qx, qy): transparent past a side that ends,
/// else a bilinear sample with edges repeated. Positions are worked out in
/// double precision, so that a sample lands alike whatever the origins of
/// the planes.
template <typename T>
[[gnu::always_inline]] inline void tap(const DispersionParameters& p, const Source<T>& source,
                                       double qx, double qy, float* out) {
  const double tx = qx - double(p.inputOrigin[0]);
  const double ty = double(p.rowSign) * (qy - double(p.inputOrigin[1]));
  const double w = double(source.width);
  const double h = double(source.height);
  if ((tx < 0.0 && (p.sides & 1u) == 0) || (tx > w && (p.sides & 2u) == 0) ||
      (ty < 0.0 && (p.sides & 4u) == 0) || (ty > h && (p.sides & 8u) == 0)) {
    std::fill_n(out, 4, 0.0f);
    return;
  }
  const double sx = std::clamp(tx, 0.0, w) - 0.5;
  const double sy = std::clamp(ty, 0.0, h) - 0.5;
  const double x0 = std::floor(sx);
  const double y0 = std::floor(sy);
  const auto fx = float(sx - x0);
  const auto fy = float(sy - y0);
  const auto ix = std::int64_t(x0);
  const auto iy = std::int64_t(y0);
  const T *a, *b, *c, *d;
  if (ix >= 0 && iy >= 0 && ix + 1 < source.width && iy + 1 < source.height) {
    // Inside: the four texels without clamping.
    a = source.row(iy) + 4 * ix;
    b = a + 4;
    c = source.row(iy + 1) + 4 * ix;
    d = c + 4;
  } else {
    a = source.texel(ix, iy);
    b = source.texel(ix + 1, iy);
    c = source.texel(ix, iy + 1);
    d = source.texel(ix + 1, iy + 1);
  }
  for (int k = 0; k < 4; ++k) {
    const float top = toFloat(a[k]) + (toFloat(b[k]) - toFloat(a[k])) * fx;
    const float bottom = toFloat(c[k]) + (toFloat(d[k]) - toFloat(c[k])) * fx;
    out[k] = top + (bottom - top) * fy;
  }
}

/// One output texel (px, py) of `pass`; its jitter is hashed from
/// (px, py) + `hash`.
template <typename T>
[[gnu::always_inline]] inline void texelOf(Pass pass, const DispersionParameters& p,
                                           const Source<T>& source, std::int64_t px,
                                           std::int64_t py, const TexelOffset& hash, float* out) {
  const double atX = double(p.outputOrigin[0]) + (double(px) + 0.5);
  const double atY = double(p.outputOrigin[1]) + double(p.rowSign) * (double(py) + 0.5);
  double axisX = p.direction[0];
  double axisY = p.direction[1];
  if (p.radial != 0) {
    const double scale = std::max(p.reach, 1.0f);
    axisX = (atX - double(p.center[0])) / scale;
    axisY = (atY - double(p.center[1])) / scale;
  }
  const float hashed =
      std::sin(float(px + hash.x) * 12.9898f + float(py + hash.y) * 78.233f) * 43758.5453f;
  const float jitter = hashed - std::floor(hashed);
  const std::uint32_t m = std::max(p.smear, 1u);
  const double streakX = axisX * double(p.blur);
  const double streakY = axisY * double(p.blur);
  float c[4];
  if (pass == Pass::smear) {
    float sum[4] = {0, 0, 0, 0};
    for (std::uint32_t j = 0; j < m; ++j) {
      const double u = double((float(j) + jitter) / float(m) - 0.5f);
      tap(p, source, atX - streakX * u, atY - streakY * u, c);
      for (int k = 0; k < 4; ++k)
        sum[k] += c[k];
    }
    for (int k = 0; k < 4; ++k)
      out[k] = sum[k] / float(m);
    return;
  }
  const std::uint32_t n = std::max(p.spectral, 1u);
  const std::uint32_t streaks = pass == Pass::spectrum ? 1 : m;
  const double spreadX = axisX * double(p.distance);
  const double spreadY = axisY * double(p.distance);
  float colour[3] = {0, 0, 0};
  float alpha[3] = {0, 0, 0};
  float total[3] = {0, 0, 0};
  for (std::uint32_t i = 0; i < n; ++i) {
    const float t = n == 1 ? 0.0f : (float(i) + jitter) / float(n) * 2.0f - 1.0f;
    const float w[3] = {dispersionSmoothstep(-0.3f, 1.0f, t),
                        1.0f - dispersionSmoothstep(0.0f, 1.0f, std::fabs(t)) + 0.05f,
                        dispersionSmoothstep(-0.3f, 1.0f, -t)};
    for (std::uint32_t j = 0; j < streaks; ++j) {
      const double u = streaks == 1 ? 0.0 : double((float(j) + jitter) / float(m) - 0.5f);
      tap(p, source, atX - spreadX * double(t) - streakX * u,
          atY - spreadY * double(t) - streakY * u, c);
      for (int k = 0; k < 3; ++k) {
        colour[k] += w[k] * c[k];
        alpha[k] += w[k] * c[3];
        total[k] += w[k];
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    colour[k] /= total[k];
    alpha[k] /= total[k];
  }
  const float a = std::max({alpha[0], alpha[1], alpha[2]});
  for (int k = 0; k < 3; ++k)
    out[k] = std::min(colour[k], a);
  out[3] = a;
}

/// Row `y` of `pass`, `width` texels. Its taps are inlined, so the build for
/// AVX2 machines rounds and floors with single instructions (the results are
/// the same in both builds).
template <typename In, typename Out>
VELMORA_KERNEL_ROW void dispersionRow(Pass pass, const DispersionParameters& p,
                                      const Source<In>& source, Out* row, std::int64_t width,
                                      std::int64_t y, const TexelOffset& hash) {
  for (std::int64_t x = 0; x < width; ++x) {
    float v[4];
    texelOf(pass, p, source, x, y, hash, v);
    for (int k = 0; k < 4; ++k)
      row[4 * x + k] = fromFloat<Out>(v[k]);
  }
}

template <typename In, typename Out>
void runPass(Pass pass, const DispersionParameters& p, const Source<In>& source, Out* output,
             std::size_t rowBytes, std::int64_t width, std::int64_t height,
             const TexelOffset& hash = {}) {
  forEachRow(std::size_t(height), [&](std::size_t y) {
    Out* row = reinterpret_cast<Out*>(reinterpret_cast<std::uint8_t*>(output) + y * rowBytes);
    dispersionRow(pass, p, source, row, width, std::int64_t(y), hash);
  });
}

Pass passNamed(std::string_view pass) {
  if (pass == "smear")
    return Pass::smear;
  if (pass == "spectrum")
    return Pass::spectrum;
  return Pass::disperse;
}

void checkRecord(const DispersionParameters& p) {
  requireFinite(p.center[0], p.center[1], p.direction[0], p.direction[1], p.distance, p.blur,
                p.reach);
  if (p.spectral > largestSampleCount || p.smear > largestSampleCount)
    throw KernelError::invalidInput();
}

template <typename T>
void process(std::string_view pass, std::span<const std::byte> parameters,
             const RegionPlane<const T>& input, const RegionPlane<T>& output) {
  requireFamily(DispersionKernel::shared());
  if (parameters.size() != dispersionRecordBytes &&
      parameters.size() != sizeof(DispersionParameters))
    throw KernelError::invalidInput();
  DispersionParameters p =
      readParameterRecord<DispersionParameters>(parameters, dispersionRecordBytes);
  checkRecord(p);
  checkRegionPlane(input);
  checkRegionPlane(output);
  if (output.region.isEmpty())
    return;
  if (input.region.isEmpty())
    throw KernelError::invalidInput();
  p.outputOrigin[0] = float(output.region.minX);
  p.outputOrigin[1] = float(output.region.maxY());
  p.inputOrigin[0] = float(input.region.minX);
  p.inputOrigin[1] = float(input.region.maxY());
  p.rowSign = -1;
  const Source<T> source{input.pixels, input.rowBytes, input.region.width, input.region.height};
  runPass(passNamed(pass), p, source, output.pixels, output.rowBytes, output.region.width,
          output.region.height);
}

} // namespace

const DispersionKernel* DispersionKernel::shared() {
  static auto& slot = *new KernelFamilySlot<DispersionKernel>;
  return slot.get([] { return std::unique_ptr<DispersionKernel>(new DispersionKernel); });
}

float DispersionKernel::maximumSpread(const DispersionParameters& record, float x, float y,
                                      float width, float height) {
  if (record.radial == 0)
    return record.distance;
  float farthest = 0;
  for (const float cx : {x, x + width})
    for (const float cy : {y, y + height})
      farthest = std::max(farthest, std::hypot(cx - record.center[0], cy - record.center[1]));
  return farthest * record.distance / std::max(record.reach, 1.0f);
}

void DispersionKernel::processRegion(std::string_view pass, std::span<const std::byte> parameters,
                                     const RegionPlane<const std::uint16_t>& input,
                                     const RegionPlane<std::uint16_t>& output) {
  process<std::uint16_t>(pass, parameters, input, output);
}

void DispersionKernel::processRegion(std::string_view pass, std::span<const std::byte> parameters,
                                     const RegionPlane<const float>& input,
                                     const RegionPlane<float>& output) {
  process<float>(pass, parameters, input, output);
}

namespace {

/// DispersionKernel::render over pixels of type T (bytes or half floats).
template <typename T>
void renderPixels(T* pixels, int width, int height, std::size_t rowBytes,
                  const DispersionParameters& record, std::int64_t originX, std::int64_t originY) {
  requireFamily(DispersionKernel::shared());
  checkRecord(record);
  if (width <= 0 || height <= 0)
    return;
  constexpr std::int64_t largestOrigin = std::int64_t(1) << 24;
  if (pixels == nullptr || rowBytes < 4 * sizeof(T) * std::size_t(width) ||
      std::max(std::abs(originX), std::abs(originY)) > largestOrigin)
    throw KernelError::invalidInput();
  DispersionParameters p = record;
  p.outputOrigin[0] = p.inputOrigin[0] = float(originX);
  p.outputOrigin[1] = p.inputOrigin[1] = float(originY);
  p.rowSign = 1;
  const TexelOffset origin{originX, originY};
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  try {
    std::vector<T> result(4 * w * h);
    const Source<T> source{pixels, rowBytes, width, height};
    if (std::max(p.smear, 1u) < 2) {
      runPass(Pass::disperse, p, source, result.data(), 4 * sizeof(T) * w, width, height, origin);
    } else {
      const float spread = DispersionKernel::maximumSpread(p, float(originX), float(originY),
                                                           float(width), float(height));
      if (!(spread < 65536.0f))
        throw KernelError::invalidInput();
      const auto l = std::int64_t(std::ceil(spread)) + 2;
      const std::int64_t grownWidth = width + 2 * l;
      const std::int64_t grownHeight = height + 2 * l;
      std::vector<std::uint16_t> smeared(4 * std::size_t(grownWidth) * std::size_t(grownHeight));
      DispersionParameters smear = p;
      smear.outputOrigin[0] = float(originX - l);
      smear.outputOrigin[1] = float(originY - l);
      runPass(Pass::smear, smear, source, smeared.data(), 8 * std::size_t(grownWidth), grownWidth,
              grownHeight, TexelOffset{originX - l, originY - l});
      DispersionParameters spectrum = p;
      spectrum.inputOrigin[0] = float(originX - l);
      spectrum.inputOrigin[1] = float(originY - l);
      spectrum.sides = 15;
      const Source<std::uint16_t> copy{smeared.data(), 8 * std::size_t(grownWidth), grownWidth,
                                       grownHeight};
      runPass(Pass::spectrum, spectrum, copy, result.data(), 4 * sizeof(T) * w, width, height,
              origin);
    }
    for (std::size_t y = 0; y < h; ++y)
      std::copy_n(result.data() + y * 4 * w, 4 * w,
                  reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(pixels) + y * rowBytes));
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
}

} // namespace

void DispersionKernel::render(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                              const DispersionParameters& record, std::int64_t originX,
                              std::int64_t originY) {
  renderPixels(pixels, width, height, rowBytes, record, originX, originY);
}

void DispersionKernel::render(std::uint16_t* pixels, int width, int height, std::size_t rowBytes,
                              const DispersionParameters& record, std::int64_t originX,
                              std::int64_t originY) {
  renderPixels(pixels, width, height, rowBytes, record, originX, originY);
}

} // namespace velmora
