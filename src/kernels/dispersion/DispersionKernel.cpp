#include "kernels/dispersion/DispersionKernel.h"

#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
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
/// Longest side of an input: tap positions are floored in 32 bits.
constexpr std::int64_t largestDispersionSide = std::int64_t(1) << 30;

enum class Pass { disperse, smear, spectrum };

/// A channel of a half-float or float texel as a float (bytes are spread in
/// the lanes, see loadCorners).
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

/// Where each lane's tap reads: the byte offsets of its four corners (left
/// top, right top, left bottom, right bottom) in the input, and −1 where the
/// lane reads, 0 where it lies past a side that ends and gives transparency.
struct DispersionReads {
  std::int64_t offsets[4][dispersionLanes];
  DispersionInts reads;
};

/// Loads the corners of every lane as floats, 0 in the lanes that read nothing.
template <typename T>
[[gnu::always_inline]] inline void loadCorners(const Source<T>& source, const DispersionReads& at,
                                               DispersionCorners& out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(source.pixels);
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    // Whole texels go into the lanes, then each channel b comes out as b / 255
    // (correctly rounded, as every division).
    for (int c = 0; c < 4; ++c) {
      std::uint32_t staged[dispersionLanes];
      for (int l = 0; l < dispersionLanes; ++l)
        std::memcpy(&staged[l], bytes + at.offsets[c][l], 4);
      DispersionWords words;
      std::memcpy(&words, staged, sizeof(words));
      words &= reinterpret_cast<DispersionWords>(at.reads);
      for (int k = 0; k < 4; ++k) {
        const DispersionWords byte = (words >> (8 * k)) & 0xffu;
        out.values[c][k] =
            __builtin_convertvector(reinterpret_cast<DispersionInts>(byte), DispersionFloats) /
            255.0f;
      }
    }
  } else {
    for (int c = 0; c < 4; ++c) {
      float staged[4][dispersionLanes];
      for (int l = 0; l < dispersionLanes; ++l) {
        const T* texel = reinterpret_cast<const T*>(bytes + at.offsets[c][l]);
        for (int k = 0; k < 4; ++k)
          staged[k][l] = toFloat(texel[k]);
      }
      for (int k = 0; k < 4; ++k) {
        std::memcpy(&out.values[c][k], staged[k], sizeof(DispersionFloats));
        out.values[c][k] = at.reads != 0 ? out.values[c][k] : DispersionFloats{};
      }
    }
  }
}

/// Positions are compared and floored four lanes at a time: vectors of four
/// doubles fill a register of the AVX2 build, wider ones are not compared in
/// registers.
using DispersionHalfDoubles [[gnu::vector_size(32)]] = double;
using DispersionHalfFloats [[gnu::vector_size(16)]] = float;
using DispersionHalfInts [[gnu::vector_size(16)]] = std::int32_t;

/// Where four lanes tap: the texel (ix, iy) left of and above each sample,
/// the sample's offsets fx, fy from it, and −1 where the lane reads, 0 where
/// it lies past a side that ends.
struct DispersionHalfTap {
  DispersionHalfFloats fx, fy;
  DispersionHalfInts ix, iy, reads;
};

[[gnu::always_inline]] inline void dispersionHalfTap(const DispersionParameters& p,
                                                     std::int64_t width, std::int64_t height,
                                                     const DispersionHalfDoubles& qx,
                                                     const DispersionHalfDoubles& qy,
                                                     DispersionHalfTap& out) {
  using Wide = DispersionHalfDoubles;
  const Wide tx = qx - double(p.inputOrigin[0]);
  const Wide ty = double(p.rowSign) * (qy - double(p.inputOrigin[1]));
  const double w = double(width);
  const double h = double(height);
  // Lanes past a side that ends (the comparisons give −1 where true).
  using WideMask = decltype(tx < tx);
  WideMask outside = WideMask{};
  if ((p.sides & 1u) == 0)
    outside |= tx < 0.0;
  if ((p.sides & 2u) == 0)
    outside |= tx > w;
  if ((p.sides & 4u) == 0)
    outside |= ty < 0.0;
  if ((p.sides & 8u) == 0)
    outside |= ty > h;
  out.reads = __builtin_convertvector(outside, DispersionHalfInts) == 0;
  // std::clamp(t, 0, side) − 0.5, then its floor: truncated, less one where
  // that rounded up (the positions lie within −0.5 … side − 0.5, so 32 bits
  // hold them).
  Wide sx = tx < 0.0 ? Wide{} : tx;
  sx = w < sx ? Wide{} + w : sx;
  sx -= 0.5;
  Wide sy = ty < 0.0 ? Wide{} : ty;
  sy = h < sy ? Wide{} + h : sy;
  sy -= 0.5;
  const DispersionHalfInts truncatedX = __builtin_convertvector(sx, DispersionHalfInts);
  const DispersionHalfInts truncatedY = __builtin_convertvector(sy, DispersionHalfInts);
  const Wide roundedX = __builtin_convertvector(truncatedX, Wide);
  const Wide roundedY = __builtin_convertvector(truncatedY, Wide);
  const WideMask upX = roundedX > sx;
  const WideMask upY = roundedY > sy;
  const Wide x0 = roundedX - (upX != 0 ? Wide{} + 1.0 : Wide{});
  const Wide y0 = roundedY - (upY != 0 ? Wide{} + 1.0 : Wide{});
  out.fx = __builtin_convertvector(sx - x0, DispersionHalfFloats);
  out.fy = __builtin_convertvector(sy - y0, DispersionHalfFloats);
  out.ix = truncatedX + __builtin_convertvector(upX, DispersionHalfInts);
  out.iy = truncatedY + __builtin_convertvector(upY, DispersionHalfInts);
}

/// `v` clamped to 0 … `last` in each lane.
[[gnu::always_inline]] inline void dispersionClampIndex(const DispersionInts& v, std::int32_t last,
                                                        DispersionInts& out) {
  out = v < 0 ? DispersionInts{} : v;
  out = out > last ? DispersionInts{} + last : out;
}

/// The input at record points (qx, qy) of each lane: transparent past a side
/// that ends, else a bilinear sample with edges repeated. Positions are
/// worked out in double precision, so that a sample lands alike whatever the
/// origins of the planes.
template <typename T>
[[gnu::always_inline]] inline void tap(const DispersionParameters& p, const Source<T>& source,
                                       const DispersionDoubles& qx, const DispersionDoubles& qy,
                                       DispersionFloats* out) {
  DispersionHalfTap first;
  DispersionHalfTap second;
  dispersionHalfTap(p, source.width, source.height, __builtin_shufflevector(qx, qx, 0, 1, 2, 3),
                    __builtin_shufflevector(qy, qy, 0, 1, 2, 3), first);
  dispersionHalfTap(p, source.width, source.height, __builtin_shufflevector(qx, qx, 4, 5, 6, 7),
                    __builtin_shufflevector(qy, qy, 4, 5, 6, 7), second);
  const DispersionFloats fx = __builtin_shufflevector(first.fx, second.fx, 0, 1, 2, 3, 4, 5, 6, 7);
  const DispersionFloats fy = __builtin_shufflevector(first.fy, second.fy, 0, 1, 2, 3, 4, 5, 6, 7);
  const DispersionInts ix = __builtin_shufflevector(first.ix, second.ix, 0, 1, 2, 3, 4, 5, 6, 7);
  const DispersionInts iy = __builtin_shufflevector(first.iy, second.iy, 0, 1, 2, 3, 4, 5, 6, 7);
  DispersionInts left, right, top, bottom;
  dispersionClampIndex(ix, std::int32_t(source.width - 1), left);
  dispersionClampIndex(ix + 1, std::int32_t(source.width - 1), right);
  dispersionClampIndex(iy, std::int32_t(source.height - 1), top);
  dispersionClampIndex(iy + 1, std::int32_t(source.height - 1), bottom);
  DispersionReads at;
  at.reads = __builtin_shufflevector(first.reads, second.reads, 0, 1, 2, 3, 4, 5, 6, 7);
  constexpr std::int64_t texelBytes = 4 * sizeof(T);
  const auto rowBytes = std::int64_t(source.rowBytes);
  for (int l = 0; l < dispersionLanes; ++l) {
    const std::int64_t above = top[l] * rowBytes;
    const std::int64_t below = bottom[l] * rowBytes;
    at.offsets[0][l] = above + left[l] * texelBytes;
    at.offsets[1][l] = above + right[l] * texelBytes;
    at.offsets[2][l] = below + left[l] * texelBytes;
    at.offsets[3][l] = below + right[l] * texelBytes;
  }
  DispersionCorners c;
  loadCorners(source, at, c);
  for (int k = 0; k < 4; ++k) {
    const DispersionFloats upper = c.values[0][k] + (c.values[1][k] - c.values[0][k]) * fx;
    const DispersionFloats lower = c.values[2][k] + (c.values[3][k] - c.values[2][k]) * fx;
    out[k] = upper + (lower - upper) * fy;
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
/// taps are inlined, so the builds for AVX2 and AVX-512 machines work eight
/// texels an instruction; the AVX-512 one also holds a tap's positions in
/// one register each and its sums in registers (the results are the same in
/// every build, and the same as one texel at a time).
template <typename In, typename Out>
VELMORA_WIDE_KERNEL_ROW void dispersionRow(Pass pass, const DispersionParameters& p,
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
  if (input.region.isEmpty() || input.region.width > largestDispersionSide ||
      input.region.height > largestDispersionSide)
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
      std::max(std::abs(originX), std::abs(originY)) > largestOrigin ||
      std::max(width, height) > largestDispersionSide)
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
      if (std::max(grownWidth, grownHeight) > largestDispersionSide)
        throw KernelError::invalidInput();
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
