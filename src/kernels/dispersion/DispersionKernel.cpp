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
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

constexpr std::size_t dispersionRecordBytes = 68;
constexpr std::uint32_t largestSampleCount = 256;

enum class Pass { disperse, smear, spectrum };

/// A channel of a half-float or float texel as a float (bytes are spread in
/// the lanes, see DispersionStage).
template <typename T> [[gnu::always_inline]] inline float toFloat(T v) {
  if constexpr (std::is_same_v<T, float>)
    return v;
  else
    return halfToFloat(v);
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

/// Texels are worked out eight at a time, one in each lane of these vectors.
constexpr int dispersionLanes = 8;
using DispersionFloats [[gnu::vector_size(4 * dispersionLanes)]] = float;
using DispersionDoubles [[gnu::vector_size(8 * dispersionLanes)]] = double;
using DispersionInts [[gnu::vector_size(4 * dispersionLanes)]] = std::int32_t;
using DispersionWords [[gnu::vector_size(4 * dispersionLanes)]] = std::uint32_t;

/// smoothstep(edge0, edge1, x) in each lane (written through `out`: vectors
/// are not returned by value, whose passing differs between the builds).
[[gnu::always_inline]] inline void
dispersionSmoothstep(float edge0, float edge1, const DispersionFloats& x, DispersionFloats& out) {
  DispersionFloats t = (x - edge0) / (edge1 - edge0);
  t = t < 0.0f ? DispersionFloats{} : t;
  t = 1.0f < t ? DispersionFloats{} + 1.0f : t;
  out = t * t * (3.0f - 2.0f * t);
}

/// The four corners of the bilinear taps of every lane, channel by channel.
struct DispersionCorners {
  DispersionFloats values[4][4]; // [corner][channel]
};

/// The corners of every lane's tap as they are loaded, one lane at a time,
/// before they go into the lanes.
template <typename T> struct DispersionStage {
  float values[4][4][dispersionLanes];

  [[gnu::always_inline]] void load(const T* const corners[4], int lane) {
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        values[c][k][lane] = toFloat(corners[c][k]);
  }
  [[gnu::always_inline]] void clear(int lane) {
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        values[c][k][lane] = 0.0f;
  }
  [[gnu::always_inline]] void unpack(DispersionCorners& out) const {
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        std::memcpy(&out.values[c][k], values[c][k], sizeof(DispersionFloats));
  }
};

/// Bytes are staged as whole texels and spread into channels in the lanes,
/// each b as b / 255 (correctly rounded, as every division).
template <> struct DispersionStage<std::uint8_t> {
  std::uint32_t texels[4][dispersionLanes];

  [[gnu::always_inline]] void load(const std::uint8_t* const corners[4], int lane) {
    for (int c = 0; c < 4; ++c)
      std::memcpy(&texels[c][lane], corners[c], 4);
  }
  [[gnu::always_inline]] void clear(int lane) {
    for (int c = 0; c < 4; ++c)
      texels[c][lane] = 0;
  }
  [[gnu::always_inline]] void unpack(DispersionCorners& out) const {
    for (int c = 0; c < 4; ++c) {
      DispersionWords words;
      std::memcpy(&words, texels[c], sizeof(words));
      for (int k = 0; k < 4; ++k) {
        const DispersionWords byte = (words >> (8 * k)) & 0xffu;
        out.values[c][k] =
            __builtin_convertvector(reinterpret_cast<DispersionInts>(byte), DispersionFloats) /
            255.0f;
      }
    }
  }
};

/// The input at record points (qx, qy) of each lane: transparent past a side
/// that ends, else a bilinear sample with edges repeated. Positions are
/// worked out in double precision, so that a sample lands alike whatever the
/// origins of the planes.
template <typename T>
[[gnu::always_inline]] inline void tap(const DispersionParameters& p, const Source<T>& source,
                                       const DispersionDoubles& qx, const DispersionDoubles& qy,
                                       DispersionFloats* out) {
  const DispersionDoubles tx = qx - double(p.inputOrigin[0]);
  const DispersionDoubles ty = double(p.rowSign) * (qy - double(p.inputOrigin[1]));
  const double w = double(source.width);
  const double h = double(source.height);
  DispersionDoubles sx;
  DispersionDoubles sy;
  DispersionDoubles x0;
  DispersionDoubles y0;
  for (int l = 0; l < dispersionLanes; ++l) {
    sx[l] = std::clamp(tx[l], 0.0, w) - 0.5;
    sy[l] = std::clamp(ty[l], 0.0, h) - 0.5;
    x0[l] = std::floor(sx[l]);
    y0[l] = std::floor(sy[l]);
  }
  const DispersionFloats fx = __builtin_convertvector(sx - x0, DispersionFloats);
  const DispersionFloats fy = __builtin_convertvector(sy - y0, DispersionFloats);
  // Clamped, x0 and y0 lie in −1 … the input's side, well inside 32 bits.
  const DispersionInts ix = __builtin_convertvector(x0, DispersionInts);
  const DispersionInts iy = __builtin_convertvector(y0, DispersionInts);
  DispersionStage<T> stage;
  for (int l = 0; l < dispersionLanes; ++l) {
    if ((tx[l] < 0.0 && (p.sides & 1u) == 0) || (tx[l] > w && (p.sides & 2u) == 0) ||
        (ty[l] < 0.0 && (p.sides & 4u) == 0) || (ty[l] > h && (p.sides & 8u) == 0)) {
      stage.clear(l);
      continue;
    }
    const std::int64_t left = std::clamp<std::int64_t>(ix[l], 0, source.width - 1);
    const std::int64_t right = std::clamp<std::int64_t>(ix[l] + 1, 0, source.width - 1);
    const T* top = source.row(std::clamp<std::int64_t>(iy[l], 0, source.height - 1));
    const T* bottom = source.row(std::clamp<std::int64_t>(iy[l] + 1, 0, source.height - 1));
    const T* const corners[4] = {top + 4 * left, top + 4 * right, bottom + 4 * left,
                                 bottom + 4 * right};
    stage.load(corners, l);
  }
  DispersionCorners c;
  stage.unpack(c);
  for (int k = 0; k < 4; ++k) {
    const DispersionFloats top = c.values[0][k] + (c.values[1][k] - c.values[0][k]) * fx;
    const DispersionFloats bottom = c.values[2][k] + (c.values[3][k] - c.values[2][k]) * fx;
    out[k] = top + (bottom - top) * fy;
  }
}

/// Output texels (px … px + 7, py) of `pass`; each one's jitter is hashed
/// from its position + `hash`.
template <typename T>
[[gnu::always_inline]] inline void
texelsOf(Pass pass, const DispersionParameters& p, const Source<T>& source, std::int64_t px,
         std::int64_t py, const TexelOffset& hash, DispersionFloats* out) {
  const double atY = double(p.outputOrigin[1]) + double(p.rowSign) * (double(py) + 0.5);
  DispersionDoubles atX;
  DispersionFloats jitter;
  for (int l = 0; l < dispersionLanes; ++l) {
    atX[l] = double(p.outputOrigin[0]) + (double(px + l) + 0.5);
    const float hashed =
        std::sin(float(px + l + hash.x) * 12.9898f + float(py + hash.y) * 78.233f) * 43758.5453f;
    jitter[l] = hashed - std::floor(hashed);
  }
  DispersionDoubles axisX = DispersionDoubles{} + double(p.direction[0]);
  DispersionDoubles axisY = DispersionDoubles{} + double(p.direction[1]);
  if (p.radial != 0) {
    const double scale = std::max(p.reach, 1.0f);
    axisX = (atX - double(p.center[0])) / scale;
    axisY = DispersionDoubles{} + (atY - double(p.center[1])) / scale;
  }
  const std::uint32_t m = std::max(p.smear, 1u);
  const DispersionDoubles streakX = axisX * double(p.blur);
  const DispersionDoubles streakY = axisY * double(p.blur);
  DispersionFloats c[4];
  if (pass == Pass::smear) {
    DispersionFloats sum[4] = {};
    for (std::uint32_t j = 0; j < m; ++j) {
      const DispersionDoubles u =
          __builtin_convertvector((float(j) + jitter) / float(m) - 0.5f, DispersionDoubles);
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
  const DispersionDoubles spreadX = axisX * double(p.distance);
  const DispersionDoubles spreadY = axisY * double(p.distance);
  DispersionFloats colour[3] = {};
  DispersionFloats alpha[3] = {};
  DispersionFloats total[3] = {};
  for (std::uint32_t i = 0; i < n; ++i) {
    const DispersionFloats t =
        n == 1 ? DispersionFloats{} : (float(i) + jitter) / float(n) * 2.0f - 1.0f;
    // |t|: the sign bit cleared, as fabs does.
    const DispersionFloats magnitude =
        reinterpret_cast<DispersionFloats>(reinterpret_cast<DispersionWords>(t) & 0x7fffffffu);
    DispersionFloats w[3];
    dispersionSmoothstep(-0.3f, 1.0f, t, w[0]);
    dispersionSmoothstep(0.0f, 1.0f, magnitude, w[1]);
    w[1] = 1.0f - w[1] + 0.05f;
    dispersionSmoothstep(-0.3f, 1.0f, -t, w[2]);
    const DispersionDoubles along = __builtin_convertvector(t, DispersionDoubles);
    for (std::uint32_t j = 0; j < streaks; ++j) {
      const DispersionDoubles u =
          streaks == 1
              ? DispersionDoubles{}
              : __builtin_convertvector((float(j) + jitter) / float(m) - 0.5f, DispersionDoubles);
      tap(p, source, atX - spreadX * along - streakX * u, atY - spreadY * along - streakY * u, c);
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
  // The first largest alpha, then each colour cut to it, as std::max and std::min choose.
  DispersionFloats a = alpha[0];
  a = a < alpha[1] ? alpha[1] : a;
  a = a < alpha[2] ? alpha[2] : a;
  for (int k = 0; k < 3; ++k)
    out[k] = a < colour[k] ? a : colour[k];
  out[3] = a;
}

/// Row `y` of `pass`, `width` texels, eight at a time across the lanes. Its
/// taps are inlined, so the build for AVX2 machines works eight texels an
/// instruction and rounds and floors with single instructions (the results
/// are the same in both builds, and the same as one texel at a time).
template <typename In, typename Out>
VELMORA_KERNEL_ROW void dispersionRow(Pass pass, const DispersionParameters& p,
                                      const Source<In>& source, Out* row, std::int64_t width,
                                      std::int64_t y, const TexelOffset& hash) {
  for (std::int64_t x = 0; x < width; x += dispersionLanes) {
    DispersionFloats v[4];
    texelsOf(pass, p, source, x, y, hash, v);
    const int count = int(std::min<std::int64_t>(dispersionLanes, width - x));
    for (int l = 0; l < count; ++l)
      for (int k = 0; k < 4; ++k)
        row[4 * (x + l) + k] = fromFloat<Out>(v[k][l]);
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
