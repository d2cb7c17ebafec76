#include "kernels/brush/BrushCoverage.h"

#include "kernels/KernelError.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace velmora {

namespace {

constexpr int largestTileSide = 4096;

/// Nodes and weights of the 8-point Gauss–Legendre rule on [−1, 1], by pairs.
constexpr float legendreNodes[4] = {0.1834346424956498f, 0.5255324099163290f, 0.7966664774136267f,
                                    0.9602898564975363f};
constexpr float legendreWeights[4] = {0.3626837833783620f, 0.3137066458778873f, 0.2223810344533745f,
                                      0.1012285362903763f};

struct Vec2 {
  float x, y;
};

inline float dot(Vec2 p, Vec2 q) {
  return p.x * q.x + p.y * q.y;
}

struct Tip {
  float hardness;
  float antialias;
  float spacing;
  bool hard;
};

inline float mixed(float from, float to, float t) {
  return from + (to - from) * t;
}

/// Coverage of the tip at squared distance `d2` from its centre.
inline float brushCoverage(float d2, float radius, const Tip& tip) {
  const float d = std::sqrt(d2);
  if (tip.hard)
    return std::clamp((radius - d) / tip.antialias + 0.5f, 0.0f, 1.0f);
  if (radius <= 0.0f)
    return 0.0f;
  const float t = std::clamp((d / radius - tip.hardness) / (1.0f - tip.hardness), 0.0f, 1.0f);
  const float rim = std::exp(-2.5f);
  return std::max(0.0f, (std::exp(-2.5f * t * t) - rim) / (1.0f - rim));
}

inline float tipDensity(float d2, float radius, const Tip& tip) {
  return -std::log(std::max(1.0f - brushCoverage(d2, radius, tip), 0.001f));
}

struct Segment {
  Vec2 s;
  Vec2 v;
  float radius0, radius1, strength0, strength1;
};

inline float closestAlong(Vec2 q, const Segment& g) {
  const Vec2 w{q.x - g.s.x, q.y - g.s.y};
  return std::clamp(dot(w, g.v) / std::max(dot(g.v, g.v), 1e-12f), 0.0f, 1.0f);
}

inline float distance2At(Vec2 q, const Segment& g, float t) {
  const float dx = q.x - (g.s.x + t * g.v.x);
  const float dy = q.y - (g.s.y + t * g.v.y);
  return dx * dx + dy * dy;
}

inline float hardCoverage(Vec2 q, const Segment& g, const Tip& tip) {
  const float t = closestAlong(q, g);
  return mixed(g.strength0, g.strength1, t) *
         brushCoverage(distance2At(q, g, t), mixed(g.radius0, g.radius1, t), tip);
}

inline float segmentStrength(Vec2 q, const Segment& g) {
  const float t = closestAlong(q, g);
  const float radius = mixed(g.radius0, g.radius1, t);
  return distance2At(q, g, t) < radius * radius ? mixed(g.strength0, g.strength1, t) : 0.0f;
}

inline float segmentDensity(Vec2 q, const Segment& g, const Tip& tip) {
  const float length = std::sqrt(dot(g.v, g.v));
  const Vec2 w{q.x - g.s.x, q.y - g.s.y};
  if (length < 1e-6f)
    return tipDensity(dot(w, w), g.radius0, tip);
  const Vec2 direction{g.v.x / length, g.v.y / length};
  const float proj = dot(w, direction);
  const float px = w.x - proj * direction.x;
  const float py = w.y - proj * direction.y;
  const float perp2 = px * px + py * py;
  const float widest = std::max(g.radius0, g.radius1);
  if (perp2 >= widest * widest)
    return 0.0f;
  const float reach = std::sqrt(widest * widest - perp2);
  const float lo = std::max(0.0f, proj - reach);
  const float hi = std::min(length, proj + reach);
  if (hi <= lo)
    return 0.0f;
  const float middle = (lo + hi) / 2.0f;
  const float half = (hi - lo) / 2.0f;
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    float pair = 0.0f;
    for (const float side : {-1.0f, 1.0f}) {
      const float along = middle + side * half * legendreNodes[i];
      const float a = along - proj;
      const float radius = mixed(g.radius0, g.radius1, std::clamp(along / length, 0.0f, 1.0f));
      pair += tipDensity(perp2 + a * a, radius, tip);
    }
    sum += legendreWeights[i] * pair;
  }
  return sum * half / tip.spacing;
}

Segment segmentOf(const BrushSegment& b) {
  return {{b.line[0], b.line[1]}, {b.line[2] - b.line[0], b.line[3] - b.line[1]},
          b.dynamics[0],          b.dynamics[1],
          b.dynamics[2],          b.dynamics[3]};
}

inline std::uint8_t roundLevel(float v) {
  return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
}

/// Row `y` of one tile: the kernel's work for every pixel of the row.
void coverageRow(BrushCoverage::Tile& tile, const BrushUniforms& u, const Segment* segments,
                 const Tip& tip, std::size_t y) {
  const std::size_t width = u.counts[0];
  const std::uint32_t committed = u.counts[2];
  const std::uint32_t total = u.counts[3];
  const bool capped = u.options[0] != 0;
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t index = y * width + x;
    const float fx = float(x) + 0.5f;
    const float fy = float(y) + 0.5f;
    const Vec2 q{u.geometry[0] + fx * u.mapping[0] + fy * u.mapping[2],
                 u.geometry[1] + fx * u.mapping[1] + fy * u.mapping[3]};
    if (q.x < 0.0f || q.y < 0.0f || q.x >= u.canvas[0] || q.y >= u.canvas[1]) {
      tile.preview[index] = 0;
      continue;
    }
    if (tip.hard) {
      float settled = 0.0f;
      float tail = 0.0f;
      for (std::uint32_t i = 0; i < committed; ++i)
        settled = std::max(settled, hardCoverage(q, segments[i], tip));
      for (std::uint32_t i = committed; i < total; ++i)
        tail = std::max(tail, hardCoverage(q, segments[i], tip));
      const float value = std::max(tile.permanent[index], settled);
      tile.permanent[index] = value;
      tile.preview[index] = roundLevel(255.0f * std::max(value, tail));
      continue;
    }
    float value = tile.permanent[index];
    float tail = 0.0f;
    for (std::uint32_t i = 0; i < committed; ++i)
      value += segmentDensity(q, segments[i], tip);
    for (std::uint32_t i = committed; i < total; ++i)
      tail += segmentDensity(q, segments[i], tip);
    tile.permanent[index] = std::min(value, 20.0f);
    float strength = 1.0f;
    if (capped) {
      float settledCap = tile.cap[index];
      float tailCap = 0.0f;
      for (std::uint32_t i = 0; i < committed; ++i)
        settledCap = std::max(settledCap, segmentStrength(q, segments[i]));
      for (std::uint32_t i = committed; i < total; ++i)
        tailCap = std::max(tailCap, segmentStrength(q, segments[i]));
      tile.cap[index] = settledCap;
      strength = std::max(settledCap, tailCap);
    }
    tile.preview[index] =
        roundLevel(255.0f * strength * (1.0f - std::exp(-std::min(value + tail, 20.0f))));
  }
}

bool finiteSegments(std::span<const BrushSegment> segments) {
  for (const BrushSegment& s : segments)
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(s.line[k]) || !std::isfinite(s.dynamics[k]))
        return false;
  return true;
}

} // namespace

const BrushCoverage* BrushCoverage::shared() {
  static auto& slot = *new KernelFamilySlot<BrushCoverage>;
  return slot.get([] { return std::unique_ptr<BrushCoverage>(new BrushCoverage); });
}

BrushCoverage::Tile BrushCoverage::makeTile(int width, int height, bool wantsCap) {
  if (width < 1 || height < 1 || width > largestTileSide || height > largestTileSide)
    throw KernelError::invalidInput();
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  try {
    Tile tile;
    tile.width = width;
    tile.height = height;
    tile.permanent.assign(pixels, 0.0f);
    tile.preview.resize(pixels);
    if (wantsCap)
      tile.cap.assign(pixels, 0.0f);
    return tile;
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
}

void BrushCoverage::coverage(std::span<const Job> jobs, std::span<const BrushSegment> committed,
                             std::span<const BrushSegment> tail,
                             const BrushPixelTransform& transform, float diameter, float hardness,
                             float canvasWidth, float canvasHeight) {
  requireFamily(shared());
  if (jobs.empty())
    return;
  requireFinite(diameter, hardness, canvasWidth, canvasHeight, transform.a, transform.b,
                transform.c, transform.d, transform.tx, transform.ty);
  if (diameter < 0 || !finiteSegments(committed) || !finiteSegments(tail))
    throw KernelError::invalidInput();
  for (const Job& job : jobs) {
    const Tile* tile = job.tile;
    if (tile == nullptr || job.coverage == nullptr || job.width != tile->width ||
        job.height != tile->height || tile->width < 1 || tile->height < 1)
      throw KernelError::invalidInput();
    const std::size_t pixels = std::size_t(tile->width) * std::size_t(tile->height);
    if (tile->permanent.size() != pixels || tile->preview.size() != pixels ||
        (!tile->cap.empty() && tile->cap.size() != pixels))
      throw KernelError::invalidInput();
  }

  std::vector<Segment> segments;
  segments.reserve(committed.size() + tail.size());
  for (const BrushSegment& s : committed)
    segments.push_back(segmentOf(s));
  for (const BrushSegment& s : tail)
    segments.push_back(segmentOf(s));

  BrushUniforms common;
  common.mapping[0] = transform.a;
  common.mapping[1] = transform.b;
  common.mapping[2] = transform.c;
  common.mapping[3] = transform.d;
  common.geometry[2] = diameter / 2;
  common.geometry[3] = hardness;
  common.canvas[0] = canvasWidth;
  common.canvas[1] = canvasHeight;
  common.canvas[2] = std::max(
      std::min(std::hypot(transform.a, transform.b), std::hypot(transform.c, transform.d)), 0.001f);
  common.canvas[3] =
      hardness >= 1 ? std::max(diameter * 0.015f, 0.25f) : std::max(diameter * 0.025f, 0.25f);
  common.counts[2] = std::uint32_t(committed.size());
  common.counts[3] = std::uint32_t(segments.size());
  const Tip tip{hardness, common.canvas[2], common.canvas[3], hardness >= 1};

  for (const Job& job : jobs) {
    BrushUniforms u = common;
    const float ox = float(job.x);
    const float oy = float(job.y);
    u.geometry[0] = transform.a * ox + transform.c * oy + transform.tx;
    u.geometry[1] = transform.b * ox + transform.d * oy + transform.ty;
    u.counts[0] = std::uint32_t(job.width);
    u.counts[1] = std::uint32_t(job.height);
    u.options[0] = job.tile->cap.empty() ? 0 : 1;
    Tile& tile = *job.tile;
    forEachRow(std::size_t(job.height),
               [&](std::size_t y) { coverageRow(tile, u, segments.data(), tip, y); });
  }
  for (const Job& job : jobs)
    std::copy(job.tile->preview.begin(), job.tile->preview.end(), job.coverage);
}

} // namespace velmora
