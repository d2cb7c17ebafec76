#include "kernels/warp/WarpSurface.h"

#include "kernels/HalfFloat.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"
#include "kernels/library/KernelFamily.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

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

/// What one liquify dab's rows need.
struct PushDab {
  const float* scratch;       ///< the area's offsets before the dab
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
};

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

/// Row gy of the dab's square: each pixel of the disc inside the area moves
/// its offset behind the brush's travel and takes its colour from the
/// untouched layer through it. Built for the baseline and for AVX2, whose
/// rounding instructions keep floor and round inline.
VELMORA_KERNEL_ROW void pushRow(const PushDab& d, int gy) {
  const std::int64_t side = 2 * d.radius + 1;
  const std::int64_t py = d.cy + gy - d.radius;
  if (py < d.y0 || py > d.y1)
    return;
  auto before = [&](std::int64_t ix, std::int64_t iy) {
    return d.scratch + std::size_t(iy * d.areaWidth + ix) * 2;
  };
  for (std::int64_t gx = 0; gx < side; ++gx) {
    const std::int64_t px = d.cx + gx - d.radius;
    if (px < d.x0 || px > d.x1)
      continue;
    const float dx = float(gx - d.radius);
    const float dy = float(gy - d.radius);
    const float w = dabWeight(std::sqrt(dx * dx + dy * dy) * d.inverseRadius, d.hardness);
    if (w <= 0.0f)
      continue;
    // Look behind the brush's travel in the offsets as they were.
    const float sx =
        std::min(float(d.areaWidth - 1), std::max(0.0f, float(px - d.x0) - d.moveX * w));
    const float sy =
        std::min(float(d.areaHeight - 1), std::max(0.0f, float(py - d.y0) - d.moveY * w));
    const std::int64_t ix = std::min<std::int64_t>(d.areaWidth - 2, std::int64_t(std::floor(sx)));
    const std::int64_t iy = std::min<std::int64_t>(d.areaHeight - 2, std::int64_t(std::floor(sy)));
    if (ix < 0 || iy < 0)
      continue;
    const float fx = sx - float(ix);
    const float fy = sy - float(iy);
    float moved[2];
    for (int k = 0; k < 2; ++k) {
      const float top = before(ix, iy)[k] + (before(ix + 1, iy)[k] - before(ix, iy)[k]) * fx;
      const float bottom =
          before(ix, iy + 1)[k] + (before(ix + 1, iy + 1)[k] - before(ix, iy + 1)[k]) * fx;
      moved[k] = top + (bottom - top) * fy - (k == 0 ? d.moveX : d.moveY) * w;
    }
    float* offset = d.offsets + (std::size_t(py) * std::size_t(d.width) + std::size_t(px)) * 2;
    offset[0] = moved[0];
    offset[1] = moved[1];
    const float sourceX = std::clamp(float(px) + moved[0], 0.0f, float(d.width - 1));
    const float sourceY = std::clamp(float(py) + moved[1], 0.0f, float(d.height - 1));
    const std::int64_t jx = std::min<std::int64_t>(std::int64_t(std::floor(sourceX)), d.width - 2);
    const std::int64_t jy = std::min<std::int64_t>(std::int64_t(std::floor(sourceY)), d.height - 2);
    const float ux = sourceX - float(jx);
    const float uy = sourceY - float(jy);
    float* out = d.texture + (std::size_t(py) * std::size_t(d.width) + std::size_t(px)) * 4;
    float o00[4], o10[4], o01[4], o11[4];
    loadSource(d.source, d.sourceRowBytes, d.depth, std::size_t(jx), std::size_t(jy), o00);
    loadSource(d.source, d.sourceRowBytes, d.depth, std::size_t(jx + 1), std::size_t(jy), o10);
    loadSource(d.source, d.sourceRowBytes, d.depth, std::size_t(jx), std::size_t(jy + 1), o01);
    loadSource(d.source, d.sourceRowBytes, d.depth, std::size_t(jx + 1), std::size_t(jy + 1), o11);
    for (std::size_t k = 0; k < 4; ++k) {
      const float top = o00[k] + (o10[k] - o00[k]) * ux;
      const float bottom = o01[k] + (o11[k] - o01[k]) * ux;
      const float c = top + (bottom - top) * uy;
      const float colour =
          d.steps > 0.0f ? std::clamp(std::round(c * d.steps), 0.0f, d.steps) / d.steps : c;
      out[k] = d.halfFloat ? halfToFloat(floatToHalf(colour)) : colour;
    }
  }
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
  try {
    scratch_.resize(std::size_t(areaWidth * areaHeight) * 2);
  } catch (const std::bad_alloc&) {
    return;
  }
  forEachDabRow(std::size_t(areaHeight), std::size_t(areaWidth * areaHeight), [&](std::size_t gy) {
    std::copy_n(offsets_.data() +
                    ((std::size_t(y0) + gy) * std::size_t(width_) + std::size_t(x0)) * 2,
                std::size_t(areaWidth) * 2, scratch_.data() + gy * std::size_t(areaWidth) * 2);
  });

  PushDab dab;
  dab.scratch = scratch_.data();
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
  const int side = 2 * radius + 1;
  forEachDabRow(std::size_t(side), std::size_t(side) * std::size_t(side),
                [&](std::size_t row) { pushRow(dab, int(row)); });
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
