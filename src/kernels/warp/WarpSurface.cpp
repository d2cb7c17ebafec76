#include "kernels/warp/WarpSurface.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/deep/HalfFloatLanes.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define VELMORA_STREAMING_STORES 1
#endif

namespace velmora {

namespace {

constexpr int largestSide = 1 << 16;
constexpr int largestRadius = 4096;

/// The table of the warp kernels; nothing in it but that it could be made.
struct WarpPipelines {};

const WarpPipelines* warpPipelines() {
  static auto& slot = *new KernelFamilySlot<WarpPipelines>;
  return slot.get([] { return std::make_unique<WarpPipelines>(); });
}

std::size_t bytesPerValue(WarpSurface::Depth depth) {
  return depth == WarpSurface::Depth::eight ? 1 : 2;
}

/// Dabs of at least this many pixels run their rows in parallel bands;
/// smaller ones stay on the stroke's thread, where they cost less than
/// waking the pool.
constexpr std::size_t bandedDab = 1 << 16;

/// Calls row(i) for i in [0, rows), in row bands when the dab's `pixels` are
/// many. Every row of a dab writes only its own pixels.
template <typename Row> void forEachDabRow(std::size_t rows, std::size_t pixels, const Row& row) {
  if (pixels < bandedDab) {
    for (std::size_t i = 0; i < rows; ++i)
      row(i);
    return;
  }
  forEachRow(rows, row);
}

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

/// Where a band of a liquify dab reads the offsets of the area as they were
/// before the dab: `rows[ay - first]` is area row ay's run of offset pairs,
/// from the area's left edge, for every row the band's pixels look at.
struct OldOffsetRows {
  const float* const* rows;
  std::int64_t first;
};

/// What one liquify dab's rows need.
struct PushDab {
  const std::uint8_t* source; ///< the untouched layer
  std::size_t sourceRowBytes;
  WarpSurface::Depth depth;
  float* offsets;
  float* texture;
  std::int64_t width, height;
  std::int64_t cx, cy, radius;
  std::int64_t x0, y0, x1, y1; ///< the area, inclusive
  std::int64_t areaWidth, areaHeight;
  float inverseRadius, hardness, moveX, moveY, steps;
  bool halfFloat;
  /// Whether rows wholly moved write their colours past the caches: for
  /// dabs far larger than them, whose rows would only push each other out,
  /// and whose lines need not then be read before being written.
  bool stream;
  /// The same for their offsets: only when the offsets as they were are read
  /// from a copy made beforehand, not from the rows themselves.
  bool streamOffsets;
};

/// Dabs of at least this many pixels write with streaming stores (PushDab::stream).
constexpr std::size_t streamedDab = std::size_t(1) << 21;

/// The channel values of pixel (x, y) of a layer at `depth`, 0 … 1.
inline void loadSource(const std::uint8_t* source, std::size_t rowBytes, WarpSurface::Depth depth,
                       std::size_t x, std::size_t y, float* colour) {
  const std::uint8_t* row = source + y * rowBytes;
  if (depth == WarpSurface::Depth::eight) {
    for (std::size_t k = 0; k < 4; ++k)
      colour[k] = float(row[x * 4 + k]) / 255.0f;
    return;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    std::uint16_t v;
    std::memcpy(&v, row + (x * 4 + k) * 2, 2);
    colour[k] = depth == WarpSurface::Depth::sixteen ? float(v) / 65535.0f : halfToFloat(v);
  }
}

/// The side of the square blocks a surface fills as dabs first reach them.
constexpr std::int64_t blockSide = 64;

float dabWeight(float u, float hardness) {
  if (u >= 1.0f)
    return 0.0f;
  if (u <= hardness)
    return 1.0f;
  const float t = (1.0f - u) / (1.0f - hardness);
  return t * t * (3.0f - 2.0f * t);
}

/// The pixels of a dab row handled at a time: first the positions of all
/// of them in loops the compiler vectorises, then the reads of the offsets
/// and of the layer one pixel at a time, then the arithmetic on what was read
/// in vectorised loops again. Every value is worked out by the same
/// operations in the same order as one pixel alone (the push rule).
constexpr int piecePixels = 64;

/// What the pixels of one piece need between the steps.
struct PushPiece {
  float w[piecePixels];
  float fx[piecePixels], fy[piecePixels];
  std::int32_t ix[piecePixels], iy[piecePixels];
  std::int32_t valid[piecePixels]; ///< nonzero where the pixel moves
  // The offsets before the dab at the four corners around each pixel's look-behind point.
  float o00x[piecePixels], o00y[piecePixels], o10x[piecePixels], o10y[piecePixels];
  float o01x[piecePixels], o01y[piecePixels], o11x[piecePixels], o11y[piecePixels];
  float movedX[piecePixels], movedY[piecePixels];
  std::int32_t jx[piecePixels], jy[piecePixels];
  float ux[piecePixels], uy[piecePixels];
  // The layer's four corner pixels of each pixel, channels side by side, as
  // stored (8-bit layers use the first, deeper ones the second).
  std::uint8_t corners8[4][4 * piecePixels];
  std::uint16_t corners16[4][4 * piecePixels];
  float ux4[4 * piecePixels], uy4[4 * piecePixels];
  std::int32_t valid4[4 * piecePixels];
  alignas(16) float colour[4 * piecePixels];
  float cornerValues[4][4 * piecePixels]; ///< half-float layers: the corners widened
  std::uint16_t halves[4 * piecePixels];  ///< half-float layers: the colours narrowed
};

/// Writes `n` pixels' offsets (x, y pairs) and colours (four floats) of
/// `p` to `offsets` and `colours`: when every pixel moves, with streaming
/// stores for the colours when `stream` and for the offsets when
/// `streamOffsets` too; else only the pixels that move.
[[gnu::always_inline]] inline void writePiece(const PushPiece& p, int n, bool stream,
                                              bool streamOffsets, bool allMove, float* offsets,
                                              float* colours) {
#ifdef VELMORA_STREAMING_STORES
  if (stream && allMove) {
    if (streamOffsets)
      for (int i = 0; i < n; ++i) {
        const float pair[2] = {p.movedX[i], p.movedY[i]};
        long long bits;
        std::memcpy(&bits, pair, 8);
        _mm_stream_si64(reinterpret_cast<long long*>(offsets + 2 * i), bits);
      }
    else
      for (int i = 0; i < n; ++i) {
        offsets[2 * i] = p.movedX[i];
        offsets[2 * i + 1] = p.movedY[i];
      }
    for (int i = 0; i < n; ++i)
      _mm_stream_ps(colours + 4 * i, _mm_load_ps(p.colour + 4 * i));
    return;
  }
#endif
  for (int i = 0; i < n; ++i) {
    const bool moves = p.valid[i] != 0;
    const float oldX = offsets[2 * i], oldY = offsets[2 * i + 1];
    offsets[2 * i] = moves ? p.movedX[i] : oldX;
    offsets[2 * i + 1] = moves ? p.movedY[i] : oldY;
  }
  for (int j = 0; j < 4 * n; ++j) {
    const float old = colours[j];
    colours[j] = p.valid4[j] ? p.colour[j] : old;
  }
}

/// The push rule's weight as a plain expression of selects, so it vectorises:
/// the same operations as dabWeight on the lanes it chooses.
[[gnu::always_inline]] inline float dabWeightLane(float u, float hardness) {
  const float t = (1.0f - u) / (1.0f - hardness);
  const float smooth = t * t * (3.0f - 2.0f * t);
  return u >= 1.0f ? 0.0f : u <= hardness ? 1.0f : smooth;
}

/// std::round (half away from zero) in operations that vectorise: the
/// difference from the truncation is exact.
[[gnu::always_inline]] inline float roundLane(float x) {
  const float t = std::trunc(x);
  return std::fabs(x - t) >= 0.5f ? t + std::copysign(1.0f, x) : t;
}

/// std::min / std::max / std::clamp as selects, with their answers for NaN.
[[gnu::always_inline]] inline float minLane(float a, float b) {
  return b < a ? b : a;
}
[[gnu::always_inline]] inline float maxLane(float a, float b) {
  return a < b ? b : a;
}
[[gnu::always_inline]] inline float clampLane(float v, float low, float high) {
  return v < low ? low : high < v ? high : v;
}

/// One stored channel value of the layer at `depth`, 0 … 1.
template <WarpSurface::Depth depth>
[[gnu::always_inline]] inline float channelLane(std::uint16_t v) {
  if constexpr (depth == WarpSurface::Depth::eight)
    return float(v) / 255.0f;
  else if constexpr (depth == WarpSurface::Depth::sixteen)
    return float(v) / 65535.0f;
  else
    return halfToFloat(v);
}

/// Pixels [g0, g0 + n) of row gy of the dab's square, all on the area.
template <WarpSurface::Depth depth>
[[gnu::always_inline]] inline void pushPieceOf(const PushDab& d, const OldOffsetRows& old, int gy,
                                               std::int64_t g0, int n, PushPiece& p) {
  const auto radius = std::int32_t(d.radius);
  const std::int64_t py = d.cy + gy - d.radius;
  const float dy = float(gy - radius);
  const float dySquare = dy * dy;
  const auto first = std::int32_t(g0);
  const auto left = std::int32_t(d.cx - d.radius + g0); // px of the first pixel
  const auto areaLeft = std::int32_t(d.x0);
  const auto areaWidth = std::int32_t(d.areaWidth), areaHeight = std::int32_t(d.areaHeight);
  const float lastX = float(d.areaWidth - 1), lastY = float(d.areaHeight - 1);
  const float rowY = float(py - d.y0);
  const float inverseRadius = d.inverseRadius, hardness = d.hardness;
  const float moveX = d.moveX, moveY = d.moveY;
  // Where each pixel looks behind the brush in the offsets as they were.
  for (int i = 0; i < n; ++i) {
    const float dx = float(first + i - radius);
    const float w = dabWeightLane(std::sqrt(dx * dx + dySquare) * inverseRadius, hardness);
    const float sx = minLane(lastX, maxLane(0.0f, float(left + i - areaLeft) - moveX * w));
    const float sy = minLane(lastY, maxLane(0.0f, rowY - moveY * w));
    const std::int32_t ix = std::min(areaWidth - 2, std::int32_t(std::floor(sx)));
    const std::int32_t iy = std::min(areaHeight - 2, std::int32_t(std::floor(sy)));
    p.w[i] = w;
    p.ix[i] = ix;
    p.iy[i] = iy;
    p.fx[i] = sx - float(ix);
    p.fy[i] = sy - float(iy);
  }
  // The offsets at the four corners, read pixel by pixel.
  bool allMove = true;
  for (int i = 0; i < n; ++i) {
    float top[4] = {}, bottom[4] = {};
    p.valid[i] = p.w[i] > 0.0f && p.ix[i] >= 0 && p.iy[i] >= 0;
    allMove = allMove && p.valid[i];
    if (p.valid[i]) {
      const std::int64_t row = std::int64_t(p.iy[i]) - old.first;
      const std::size_t column = std::size_t(p.ix[i]) * 2;
      std::memcpy(top, old.rows[row] + column, sizeof top);
      std::memcpy(bottom, old.rows[row + 1] + column, sizeof bottom);
    }
    p.o00x[i] = top[0], p.o00y[i] = top[1], p.o10x[i] = top[2], p.o10y[i] = top[3];
    p.o01x[i] = bottom[0], p.o01y[i] = bottom[1], p.o11x[i] = bottom[2], p.o11y[i] = bottom[3];
  }
  // The moved offsets, and where each pixel then takes its colour from in
  // the untouched layer.
  const float lastSourceX = float(d.width - 1), lastSourceY = float(d.height - 1);
  const auto widest = std::int32_t(d.width - 2), tallest = std::int32_t(d.height - 2);
  const auto pyFloat = float(py);
  for (int i = 0; i < n; ++i) {
    const float fx = p.fx[i], fy = p.fy[i], w = p.w[i];
    const float topX = p.o00x[i] + (p.o10x[i] - p.o00x[i]) * fx;
    const float bottomX = p.o01x[i] + (p.o11x[i] - p.o01x[i]) * fx;
    const float movedX = topX + (bottomX - topX) * fy - moveX * w;
    const float topY = p.o00y[i] + (p.o10y[i] - p.o00y[i]) * fx;
    const float bottomY = p.o01y[i] + (p.o11y[i] - p.o01y[i]) * fx;
    const float movedY = topY + (bottomY - topY) * fy - moveY * w;
    const bool valid = p.valid[i] != 0;
    p.movedX[i] = movedX;
    p.movedY[i] = movedY;
    const float sourceX = clampLane(float(left + i) + movedX, 0.0f, lastSourceX);
    const float sourceY = clampLane(pyFloat + movedY, 0.0f, lastSourceY);
    // Lanes that do not move may hold anything: held to 0 so they stay in range.
    const std::int32_t jx = valid ? std::min(std::int32_t(std::floor(sourceX)), widest) : 0;
    const std::int32_t jy = valid ? std::min(std::int32_t(std::floor(sourceY)), tallest) : 0;
    p.jx[i] = jx;
    p.jy[i] = jy;
    p.ux[i] = sourceX - float(jx);
    p.uy[i] = sourceY - float(jy);
  }
  // The layer's four corner pixels, read pixel by pixel as stored.
  using Stored =
      std::conditional_t<depth == WarpSurface::Depth::eight, std::uint8_t, std::uint16_t>;
  Stored(&corners)[4][4 * piecePixels] = [&]() -> Stored(&)[4][4 * piecePixels] {
    if constexpr (depth == WarpSurface::Depth::eight)
      return p.corners8;
    else
      return p.corners16;
  }();
  constexpr std::size_t pixelBytes = 4 * sizeof(Stored);
  for (int i = 0; i < n; ++i) {
    const std::size_t at = 4 * std::size_t(i);
    if (!p.valid[i]) {
      for (auto& corner : corners)
        std::memset(corner + at, 0, pixelBytes);
      continue;
    }
    const std::uint8_t* top =
        d.source + std::size_t(p.jy[i]) * d.sourceRowBytes + std::size_t(p.jx[i]) * pixelBytes;
    const std::uint8_t* bottom = top + d.sourceRowBytes;
    std::memcpy(corners[0] + at, top, pixelBytes);
    std::memcpy(corners[1] + at, top + pixelBytes, pixelBytes);
    std::memcpy(corners[2] + at, bottom, pixelBytes);
    std::memcpy(corners[3] + at, bottom + pixelBytes, pixelBytes);
  }
  // Each pixel's fractions and whether it moves, for each of its channels.
  for (int i = 0; i < n; ++i) {
    using Float4 [[gnu::vector_size(16)]] = float;
    using Int4 [[gnu::vector_size(16)]] = std::int32_t;
    const Float4 ux = Float4{} + p.ux[i], uy = Float4{} + p.uy[i];
    const Int4 valid = Int4{} + p.valid[i];
    std::memcpy(p.ux4 + 4 * i, &ux, sizeof ux);
    std::memcpy(p.uy4 + 4 * i, &uy, sizeof uy);
    std::memcpy(p.valid4 + 4 * i, &valid, sizeof valid);
  }
  // The colours, channel by channel.
  if constexpr (depth == WarpSurface::Depth::halfFloat) {
    // Halves are widened and narrowed by whole runs, with the processor's
    // conversions where it has them (a signalling NaN read comes out quiet,
    // which the arithmetic after it does anyway).
    for (int c = 0; c < 4; ++c)
      halvesToFloats(corners[c], p.cornerValues[c], 4 * std::size_t(n));
    for (int j = 0; j < 4 * n; ++j) {
      const float o00 = p.cornerValues[0][j], o10 = p.cornerValues[1][j];
      const float o01 = p.cornerValues[2][j], o11 = p.cornerValues[3][j];
      const float ux = p.ux4[j], uy = p.uy4[j];
      const float top = o00 + (o10 - o00) * ux;
      const float bottom = o01 + (o11 - o01) * ux;
      p.colour[j] = top + (bottom - top) * uy;
    }
    // On the halves, as the layer holds them.
    floatsToHalves(p.colour, p.halves, 4 * std::size_t(n));
    halvesToFloats(p.halves, p.colour, 4 * std::size_t(n));
  } else {
    const float steps = d.steps;
    for (int j = 0; j < 4 * n; ++j) {
      const float o00 = channelLane<depth>(corners[0][j]);
      const float o10 = channelLane<depth>(corners[1][j]);
      const float o01 = channelLane<depth>(corners[2][j]);
      const float o11 = channelLane<depth>(corners[3][j]);
      const float ux = p.ux4[j], uy = p.uy4[j];
      const float top = o00 + (o10 - o00) * ux;
      const float bottom = o01 + (o11 - o01) * ux;
      const float c = top + (bottom - top) * uy;
      p.colour[j] = clampLane(roundLane(c * steps), 0.0f, steps) / steps;
    }
  }
  const std::size_t at = std::size_t(py) * std::size_t(d.width) + std::size_t(left);
  writePiece(p, n, d.stream, d.streamOffsets, allMove, d.offsets + at * 2, d.texture + at * 4);
}

/// Copies `count` floats (a row of offsets, pairs of floats 8-byte aligned),
/// with streaming stores when `stream`.
void copyOffsets(const float* from, float* to, std::size_t count, bool stream) {
#ifdef VELMORA_STREAMING_STORES
  if (stream) {
    for (std::size_t i = 0; i + 2 <= count; i += 2) {
      long long bits;
      std::memcpy(&bits, from + i, 8);
      _mm_stream_si64(reinterpret_cast<long long*>(to + i), bits);
    }
    std::copy(from + (count & ~std::size_t(1)), from + count, to + (count & ~std::size_t(1)));
    _mm_sfence();
    return;
  }
#endif
  std::copy_n(from, count, to);
}

/// Row gy of the dab's square: each pixel of the disc inside the area moves
/// its offset behind the brush's travel and takes its colour from the
/// untouched layer through it. Built for the baseline and for AVX2, whose
/// rounding instructions keep floor and round inline.
VELMORA_KERNEL_ROW void pushRow(const PushDab& d, const OldOffsetRows& old, int gy) {
  const std::int64_t side = 2 * d.radius + 1;
  const std::int64_t py = d.cy + gy - d.radius;
  if (py < d.y0 || py > d.y1)
    return;
  // The pixels of the row on the area.
  const std::int64_t first = std::max<std::int64_t>(0, d.x0 - (d.cx - d.radius));
  const std::int64_t end = std::min<std::int64_t>(side, d.x1 - (d.cx - d.radius) + 1);
  PushPiece piece;
  for (std::int64_t g = first; g < end; g += piecePixels) {
    const int n = int(std::min<std::int64_t>(piecePixels, end - g));
    switch (d.depth) {
    case WarpSurface::Depth::eight:
      pushPieceOf<WarpSurface::Depth::eight>(d, old, gy, g, n, piece);
      break;
    case WarpSurface::Depth::sixteen:
      pushPieceOf<WarpSurface::Depth::sixteen>(d, old, gy, g, n, piece);
      break;
    case WarpSurface::Depth::halfFloat:
      pushPieceOf<WarpSurface::Depth::halfFloat>(d, old, gy, g, n, piece);
      break;
    }
  }
#ifdef VELMORA_STREAMING_STORES
  // Streamed stores are seen by other threads only after a fence.
  if (d.stream)
    _mm_sfence();
#endif
}

} // namespace

float WarpSurface::weight(float u, float hardness) {
  return dabWeight(u, hardness);
}

std::optional<WarpSurface> WarpSurface::make(const std::uint8_t* bytes, int width, int height,
                                             std::size_t rowBytes, Depth depth) {
  if (warpPipelines() == nullptr || bytes == nullptr || width < 1 || height < 1 ||
      width > largestSide || height > largestSide ||
      rowBytes < std::size_t(width) * 4 * bytesPerValue(depth))
    return std::nullopt;
  try {
    WarpSurface surface;
    surface.width_ = width;
    surface.height_ = height;
    surface.depth_ = depth;
    surface.steps_ = depth == Depth::eight ? 255.0f : depth == Depth::sixteen ? 65535.0f : 0.0f;
    surface.source_ = bytes;
    surface.sourceRowBytes_ = rowBytes;
    surface.blocksAcross_ = int((width + blockSide - 1) / blockSide);
    const auto blocksDown = std::size_t((height + blockSide - 1) / blockSide);
    surface.filled_.assign(std::size_t(surface.blocksAcross_) * blocksDown, 0);
    // Made without being written: only the blocks dabs reach are.
    surface.texture_.resize(std::size_t(width) * std::size_t(height) * 4);
    return surface;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

void WarpSurface::sourceAt(std::size_t x, std::size_t y, float* colour) const {
  loadSource(source_, sourceRowBytes_, depth_, x, y, colour);
}

bool WarpSurface::isReached(std::int64_t x, std::int64_t y) const {
  return filled_[std::size_t(y / blockSide) * std::size_t(blocksAcross_) +
                 std::size_t(x / blockSide)] != 0;
}

bool WarpSurface::reach(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        bool offsets) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, width_ - 1);
  y1 = std::min<std::int64_t>(y1, height_ - 1);
  if (x1 < x0 || y1 < y0)
    return true;
  if (offsets && offsets_.empty()) {
    try {
      offsets_.resize(std::size_t(width_) * std::size_t(height_) * 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  const std::uint8_t wanted = offsets ? 2 : 1;
  std::vector<std::size_t> blocks;
  for (std::int64_t by = y0 / blockSide; by <= y1 / blockSide; ++by)
    for (std::int64_t bx = x0 / blockSide; bx <= x1 / blockSide; ++bx) {
      const std::size_t index = std::size_t(by) * std::size_t(blocksAcross_) + std::size_t(bx);
      if (filled_[index] < wanted)
        blocks.push_back(index);
    }
  if (blocks.empty())
    return true;
  const auto fill = [&](std::size_t n) {
    const std::size_t index = blocks[n];
    const auto left = std::int64_t(index % std::size_t(blocksAcross_)) * blockSide;
    const auto top = std::int64_t(index / std::size_t(blocksAcross_)) * blockSide;
    const std::int64_t right = std::min<std::int64_t>(left + blockSide, width_);
    const std::int64_t bottom = std::min<std::int64_t>(top + blockSide, height_);
    for (std::int64_t y = top; y < bottom; ++y) {
      const std::size_t at = std::size_t(y) * std::size_t(width_) + std::size_t(left);
      if (filled_[index] == 0)
        for (std::int64_t x = left; x < right; ++x)
          sourceAt(std::size_t(x), std::size_t(y),
                   texture_.data() + (at + std::size_t(x - left)) * 4);
      if (offsets)
        std::fill_n(offsets_.data() + at * 2, std::size_t(right - left) * 2, 0.0f);
    }
  };
  forEachDabRow(blocks.size(), blocks.size() * std::size_t(blockSide * blockSide), fill);
  for (const std::size_t index : blocks)
    filled_[index] = std::max(filled_[index], wanted);
  return true;
}

float WarpSurface::quantised(float levels) const {
  if (steps_ > 0.0f)
    return std::clamp(std::round(levels), 0.0f, steps_) / steps_;
  return levels;
}

void WarpSurface::store(std::size_t index, const float* colour) {
  for (int k = 0; k < 4; ++k)
    texture_[index + std::size_t(k)] =
        depth_ == Depth::halfFloat ? halfToFloat(floatToHalf(colour[k])) : colour[k];
}

void WarpSurface::pickUp(int radius, double x, double y) {
  if (radius < 0 || radius > largestRadius || !finite({x, y}))
    return;
  const int side = 2 * radius + 1;
  if (carriedSide_ < side) {
    try {
      carried_.assign(std::size_t(side) * std::size_t(side) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
      carried_.clear();
      carriedSide_ = 0;
      return;
    }
    carriedSide_ = side;
  }
  const auto cx = std::int64_t(std::round(x));
  const auto cy = std::int64_t(std::round(y));
  reach(cx - radius, cy - radius, cx + radius, cy + radius, false);
  const float scale = std::max(steps_, 1.0f);
  for (int gy = 0; gy < side; ++gy)
    for (int gx = 0; gx < side; ++gx) {
      const std::int64_t px = cx + gx - radius;
      const std::int64_t py = cy + gy - radius;
      float* into =
          carried_.data() + (std::size_t(gy) * std::size_t(carriedSide_) + std::size_t(gx)) * 4;
      const bool inside = px >= 0 && py >= 0 && px < width_ && py < height_;
      for (std::size_t k = 0; k < 4; ++k)
        into[k] =
            inside ? texture_[(std::size_t(py) * std::size_t(width_) + std::size_t(px)) * 4 + k] *
                         scale
                   : 0.0f;
    }
}

void WarpSurface::smudge(int radius, double x, double y, float diameter, float hardness,
                         float keep) {
  const int side = 2 * radius + 1;
  if (radius < 0 || radius > largestRadius || carriedSide_ < side ||
      !finite({x, y, diameter, hardness, keep}) || !(diameter > 0))
    return;
  const auto cx = std::int64_t(std::round(x));
  const auto cy = std::int64_t(std::round(y));
  const float inverseRadius = 1.0f / (diameter / 2.0f);
  const float scale = std::max(steps_, 1.0f);
  reach(cx - radius, cy - radius, cx + radius, cy + radius, false);
  forEachDabRow(std::size_t(side), std::size_t(side) * std::size_t(side), [&](std::size_t row) {
    const int gy = int(row);
    for (int gx = 0; gx < side; ++gx) {
      const std::int64_t px = cx + gx - radius;
      const std::int64_t py = cy + gy - radius;
      if (px < 0 || py < 0 || px >= width_ || py >= height_)
        continue;
      const float dx = float(gx - radius);
      const float dy = float(gy - radius);
      const float w = weight(std::sqrt(dx * dx + dy * dy) * inverseRadius, hardness);
      if (w <= 0.0f)
        continue;
      const std::size_t at = (std::size_t(py) * std::size_t(width_) + std::size_t(px)) * 4;
      float* carried =
          carried_.data() + (std::size_t(gy) * std::size_t(carriedSide_) + std::size_t(gx)) * 4;
      float colour[4];
      for (std::size_t k = 0; k < 4; ++k) {
        const float under = texture_[at + k] * scale;
        const float painted = under + (carried[k] - under) * w * keep;
        colour[k] = quantised(painted);
        carried[k] = painted;
      }
      store(at, colour);
    }
  });
}

void WarpSurface::stamp(int radius, double previousX, double previousY, double x, double y,
                        float diameter, float hardness, float strength) {
  if (radius < 0 || radius > largestRadius ||
      !finite({previousX, previousY, x, y, diameter, hardness, strength}) || !(diameter > 0))
    return;
  const float moveX = float((x - previousX) * strength);
  const float moveY = float((y - previousY) * strength);
  const float longest = std::max(std::fabs(moveX), std::fabs(moveY));
  if (!(longest < float(largestSide)))
    return;
  const auto travel = std::int64_t(std::ceil(longest));
  const auto cx = std::int64_t(std::round(x));
  const auto cy = std::int64_t(std::round(y));
  const std::int64_t margin = travel + 2;
  const std::int64_t x0 = std::max<std::int64_t>(0, cx - radius - margin);
  const std::int64_t x1 = std::min<std::int64_t>(cx + radius + margin, width_ - 1);
  const std::int64_t y0 = std::max<std::int64_t>(0, cy - radius - margin);
  const std::int64_t y1 = std::min<std::int64_t>(cy + radius + margin, height_ - 1);
  if (x1 < x0 || y1 < y0)
    return;
  if (!reach(x0, y0, x1, y1, true))
    return;
  const std::int64_t areaWidth = x1 - x0 + 1;
  const std::int64_t areaHeight = y1 - y0 + 1;
  // The rows the dab writes; the rest of the area keeps its offsets.
  const std::int64_t top = std::max(y0, cy - radius);
  const std::int64_t bottom = std::min(y1, cy + radius);
  if (bottom < top)
    return;
  const int side = 2 * radius + 1;
  const bool stream = std::size_t(side) * std::size_t(side) >= streamedDab;
  const bool banded = std::size_t(side) * std::size_t(side) >= bandedDab;
  const auto rowFloats = std::size_t(areaWidth) * 2;
  const auto plainRow = [&](std::int64_t ay) -> const float* {
    return offsets_.data() + (std::size_t(y0 + ay) * std::size_t(width_) + std::size_t(x0)) * 2;
  };

  PushDab dab;
  dab.source = source_;
  dab.sourceRowBytes = sourceRowBytes_;
  dab.depth = depth_;
  dab.offsets = offsets_.data();
  dab.texture = texture_.data();
  dab.width = width_;
  dab.height = height_;
  dab.cx = cx;
  dab.cy = cy;
  dab.radius = radius;
  dab.x0 = x0;
  dab.y0 = y0;
  dab.x1 = x1;
  dab.y1 = y1;
  dab.areaWidth = areaWidth;
  dab.areaHeight = areaHeight;
  dab.inverseRadius = 1.0f / (diameter / 2.0f);
  dab.hardness = hardness;
  dab.moveX = moveX;
  dab.moveY = moveY;
  dab.steps = steps_;
  dab.halfFloat = depth_ == Depth::halfFloat;
  dab.stream = stream;
  const auto pushAreaRow = [&](const OldOffsetRows& old, std::int64_t ay) {
    pushRow(dab, old, int(y0 + ay - (cy - radius)));
  };

  // A pixel reads the offsets as they were at most `above` rows above its
  // own and `below` rows below (the brush's travel down or up, the rows of
  // the bilinear read, and one more). When that reach is short beside the
  // bands, each band keeps the rows it has begun in a ring of copies and
  // reads the rows its neighbours write from copies of the rows about each
  // band edge, made before any band starts; otherwise the whole area is
  // copied first.
  const std::int64_t above = std::int64_t(std::ceil(std::max(moveY, 0.0f))) + 2;
  const std::int64_t below = std::int64_t(std::ceil(std::max(-moveY, 0.0f))) + 2;
  const std::int64_t written = bottom - top + 1;
  const std::int64_t bandCount = banded ? 32 : 1;
  const std::int64_t bandRows = (written + bandCount - 1) / bandCount;
  const std::int64_t edges = (written + bandRows - 1) / bandRows - 1;
  const std::int64_t ringRows = above + 1;
  const std::int64_t edgeRows = above + below;
  const std::int64_t copiedRows = bandCount * ringRows + edges * edgeRows;
  const std::int64_t tableRows = bandRows + edgeRows;
  if (copiedRows <= areaHeight && above < bandRows && below < bandRows) {
    std::vector<const float*> tables;
    try {
      scratch_.resize(std::size_t(copiedRows) * rowFloats);
      tables.resize(std::size_t(bandCount * tableRows));
    } catch (const std::bad_alloc&) {
      return;
    }
    dab.streamOffsets = false;
    const std::int64_t firstWritten = top - y0, endWritten = bottom - y0 + 1;
    // Edge k lies above band k + 1: its copy holds the written rows from
    // `above` rows over it to `below` rows under it.
    const auto edgeRow = [&](std::int64_t edge, std::int64_t ay) {
      const std::int64_t at = firstWritten + (edge + 1) * bandRows;
      return scratch_.data() +
             (std::size_t(edge * edgeRows) + std::size_t(ay - (at - above))) * rowFloats;
    };
    const auto copyEdge = [&](int edge, std::size_t, std::size_t) {
      const std::int64_t at = firstWritten + (std::int64_t(edge) + 1) * bandRows;
      for (std::int64_t ay = std::max(firstWritten, at - above);
           ay < std::min(endWritten, at + below); ++ay)
        std::copy_n(plainRow(ay), rowFloats, edgeRow(edge, ay));
    };
    forEachBand(std::size_t(edges), int(edges), copyEdge);
    float* rings = scratch_.data() + std::size_t(edges * edgeRows) * rowFloats;
    const auto band = [&](int k, std::size_t firstRow, std::size_t endRow) {
      if (firstRow >= endRow)
        return;
      const std::int64_t first = firstWritten + std::int64_t(firstRow);
      const std::int64_t end = firstWritten + std::int64_t(endRow);
      const std::int64_t lowest = std::max<std::int64_t>(0, first - above);
      const std::int64_t highest = std::min(areaHeight, end + below);
      const float** rows = tables.data() + std::size_t(k) * std::size_t(tableRows);
      for (std::int64_t ay = lowest; ay < highest; ++ay) {
        const bool aboveBand = ay < first && ay >= firstWritten;
        const bool belowBand = ay >= end && ay < endWritten;
        rows[ay - lowest] = aboveBand   ? edgeRow(k - 1, ay)
                            : belowBand ? edgeRow(k, ay)
                                        : plainRow(ay);
      }
      const OldOffsetRows old{rows, lowest};
      float* ring = rings + std::size_t(k) * std::size_t(ringRows) * rowFloats;
      for (std::int64_t ay = first; ay < end; ++ay) {
        float* copy = ring + std::size_t((ay - first) % ringRows) * rowFloats;
        std::copy_n(plainRow(ay), rowFloats, copy);
        rows[ay - lowest] = copy;
        pushAreaRow(old, ay);
      }
    };
    if (banded)
      forEachBand(std::size_t(written), int(bandCount), band);
    else
      band(0, 0, std::size_t(written));
    return;
  }

  std::vector<const float*> rows;
  try {
    scratch_.resize(std::size_t(areaHeight) * rowFloats);
    rows.resize(std::size_t(areaHeight));
  } catch (const std::bad_alloc&) {
    return;
  }
  forEachDabRow(std::size_t(areaHeight), std::size_t(areaWidth * areaHeight), [&](std::size_t gy) {
    copyOffsets(plainRow(std::int64_t(gy)), scratch_.data() + gy * rowFloats, rowFloats, stream);
  });
  for (std::size_t ay = 0; ay < rows.size(); ++ay)
    rows[ay] = scratch_.data() + ay * rowFloats;
  const OldOffsetRows old{rows.data(), 0};
  dab.streamOffsets = stream;
  forEachDabRow(std::size_t(written), std::size_t(side) * std::size_t(side),
                [&](std::size_t row) { pushAreaRow(old, top - y0 + std::int64_t(row)); });
}

void WarpSurface::readBack(std::uint8_t* bytes, std::size_t rowBytes) const {
  readBack(bytes, rowBytes, 0, 0, width_, height_);
}

void WarpSurface::readBack(std::uint8_t* bytes, std::size_t rowBytes, int x, int y, int w,
                           int h) const {
  if (!bytes || x < 0 || y < 0 || w < 1 || h < 1 || w > width_ - x || h > height_ - y)
    return;
  const std::size_t pixelBytes = 4 * bytesPerValue(depth_);
  forEachDabRow(std::size_t(h), std::size_t(w) * std::size_t(h), [&](std::size_t row) {
    std::uint8_t* out = bytes + row * rowBytes;
    const std::size_t py = std::size_t(y) + row;
    for (std::size_t px = std::size_t(x); px < std::size_t(x) + std::size_t(w); ++px) {
      std::uint8_t* to = out + (px - std::size_t(x)) * pixelBytes;
      // Where no dab reached, the layer's own bytes.
      if (!isReached(std::int64_t(px), std::int64_t(py))) {
        std::memcpy(to, source_ + py * sourceRowBytes_ + px * pixelBytes, pixelBytes);
        continue;
      }
      const float* in = texture_.data() + (py * std::size_t(width_) + px) * 4;
      for (std::size_t k = 0; k < 4; ++k) {
        if (depth_ == Depth::eight) {
          to[k] = std::uint8_t(std::clamp(std::round(in[k] * 255.0f), 0.0f, 255.0f));
          continue;
        }
        const std::uint16_t v =
            depth_ == Depth::sixteen
                ? std::uint16_t(std::clamp(std::round(in[k] * 65535.0f), 0.0f, 65535.0f))
                : floatToHalf(in[k]);
        std::memcpy(to + 2 * k, &v, 2);
      }
    }
  });
}

void WarpSurface::readBackEightBit(std::uint8_t* bytes, std::size_t rowBytes, int x, int y, int w,
                                   int h) const {
  if (!bytes || x < 0 || y < 0 || w < 1 || h < 1 || w > width_ - x || h > height_ - y)
    return;
  forEachDabRow(std::size_t(h), std::size_t(w) * std::size_t(h), [&](std::size_t row) {
    std::uint8_t* out = bytes + row * rowBytes;
    const std::size_t py = std::size_t(y) + row;
    for (std::size_t px = std::size_t(x); px < std::size_t(x) + std::size_t(w); ++px) {
      float layer[4];
      const float* in = texture_.data() + (py * std::size_t(width_) + px) * 4;
      if (!isReached(std::int64_t(px), std::int64_t(py))) {
        sourceAt(px, py, layer);
        in = layer;
      }
      std::uint8_t* to = out + (px - std::size_t(x)) * 4;
      for (std::size_t k = 0; k < 4; ++k) {
        const float v = std::isnan(in[k]) ? 0.0f : std::clamp(in[k], 0.0f, 1.0f);
        to[k] = std::uint8_t(std::round(v * 255.0f));
      }
    }
  });
}

} // namespace velmora
