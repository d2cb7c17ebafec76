/*
 * Works out, for each output pixel, either the light one source adds along a subject's edge or the
 * summed light laid over the image; eight inputs pick the first, two the second. processRegion
 * checks the record and planes, pairs each input with its texel offset in a RimReader, then runs
 * lightPixel or combinePixel row by row. lightPixel turns the blurred outline into a distance from
 * the edge and a surface slope, and builds the edge light on these two.
 */
#include "kernels/light/RimLightKernel.h"

#include "kernels/KernelError.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

constexpr std::size_t lightInputs = 8;
constexpr std::size_t rimCombineInputs = 2;

inline float rimSmoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

/// The inverse error function in single precision (M. Giles' approximation).
inline float erfinv(float x) {
  // This is -ln(1 - x²), so x must lie strictly between -1 and 1. lightPixel passes at most |x| =
  // 0.998, which gives w near 5.5 and so still reaches the tail branch.
  float w = -std::log((1.0f - x) * (1.0f + x));
  float p;
  if (w < 5.0f) {
    w = w - 2.5f;
    p = 2.81022636e-08f;
    p = 3.43273939e-07f + p * w;
    p = -3.5233877e-06f + p * w;
    p = -4.39150654e-06f + p * w;
    p = 0.00021858087f + p * w;
    p = -0.00125372503f + p * w;
    p = -0.00417768164f + p * w;
    p = 0.246640727f + p * w;
    p = 1.50140941f + p * w;
  } else {
    w = std::sqrt(w) - 3.0f;
    p = -0.000200214257f;
    p = 0.000100950558f + p * w;
    p = 0.00134934322f + p * w;
    p = -0.00367342844f + p * w;
    p = 0.00573950773f + p * w;
    p = -0.0076224613f + p * w;
    p = 0.00943887047f + p * w;
    p = 1.00167406f + p * w;
    p = 2.83297682f + p * w;
  }
  return p * x;
}

/// An input read with its texel offset; positions clamp to its bounds.
struct RimReader {
  RegionPlane<const float> plane;
  std::int64_t dx;
  std::int64_t dy;

  const float* at(std::int64_t x, std::int64_t y) const {
    // Clamping needs a plane of at least one texel; processRegion rejects empty inputs before any
    // read.
    const std::int64_t cx = std::clamp<std::int64_t>(x + dx, 0, plane.region.width - 1);
    const std::int64_t cy = std::clamp<std::int64_t>(y + dy, 0, plane.region.height - 1);
    return plane.row(cy) + 4 * cx;
  }
  float red(std::int64_t x, std::int64_t y) const { return *at(x, y); }
};

struct Vec2 {
  float x, y;
};

/// The direction into the mask, y up; (0, 0) where the mask is flat.
Vec2 inwardsIn(const RimReader& t, std::int64_t x, std::int64_t y) {
  // Rows count downwards, so the row above minus the row below gives a y that points up.
  const Vec2 d{t.red(x + 1, y) - t.red(x - 1, y), t.red(x, y - 1) - t.red(x, y + 1)};
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (length <= 1e-6f)
    return {0, 0};
  return {d.x / length, d.y / length};
}

/// max(0, dot(normalize(x, y, 1), direction))^1.6.
float facing(float x, float y, const float* direction) {
  const float length = std::sqrt(x * x + y * y + 1.0f);
  const float dot =
      x / length * direction[0] + y / length * direction[1] + 1.0f / length * direction[2];
  // A negative base with a fractional power would give NaN, so the clamp comes first.
  return std::pow(std::max(0.0f, dot), 1.6f);
}

bool allFinite(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void lightPixel(const RimLightParameters& p, const RimReader* in, std::int64_t x, std::int64_t y,
                float* out) {
  const float covered = in[1].red(x, y);
  const float closeness = in[6].red(x, y);
  // Both masks must be near zero to stop here, since strands can lie where coverage is 0.
  if (covered <= 0.002f && closeness <= 0.002f) {
    std::fill_n(out, 4, 0.0f);
    return;
  }
  const float* c = in[0].at(x, y);
  float tint[3];
  for (int k = 0; k < 3; ++k) {
    const float albedo = c[3] > 0.0f ? std::max(0.0f, c[k] / c[3]) : 0.0f;
    // The 0.45 lets black surfaces catch light too: black takes 0.45 of the light's colour, white
    // 1.15.
    tint[k] = p.color[k] * (albedo * 0.7f + 0.45f);
  }
  const float level = std::clamp(in[2].red(x, y), 0.001f, 0.999f);
  // A straight edge blurred with Gaussian radius reach has the value 0.5 + 0.5 · erf(d / (reach ·
  // √2)) at distance d; this solves for d. Level 0.5 gives 0, level 0.841 about one reach inside,
  // and the clamp above keeps the result finite, within about 3.1 reaches.
  const float depth = p.reach * 1.41421356f * erfinv(2.0f * level - 1.0f);
  const Vec2 inwards = inwardsIn(in[2], x, y);
  auto detail = [&](std::int64_t qx, std::int64_t qy) {
    return in[3].red(x + qx, y + qy) - in[4].red(x + qx, y + qy);
  };
  const Vec2 bumps{(detail(1, 0) - detail(-1, 0)) / 2.0f, (detail(0, -1) - detail(0, 1)) / 2.0f};
  // The normal leans outwards, against the slope. As inwards is a unit vector or zero, the tilt
  // before detail is either about 70° from the viewer or none.
  const float lit = facing(-inwards.x * 2.75f - bumps.x * p.detailScale,
                           -inwards.y * 2.75f - bumps.y * p.detailScale, p.direction);
  const float t = std::max(depth, 0.0f) / p.width;
  // Full light up to a plateau, then a fall to 0 at t = 1. Choke 0.65 puts the plateau's end at
  // 0.35 / 0.7 · 0.95 = 0.475 of the width.
  const float held = 1.0f - rimSmoothstep(std::max(0.0f, (p.choke - 0.3f) / 0.7f) * 0.95f, 1.0f, t);
  const float tail = std::exp(-2.2f * t);
  // Choke 0.15 mixes the two curves equally; at 0.3 the blend has reached held, so the switch
  // makes no jump.
  const float kept = p.choke < 0.3f ? tail + (held - tail) * (p.choke / 0.3f) : held;
  // The exponential never reaches 0 by itself; this ends it at 1.9 widths.
  const float reaches = kept * (1.0f - rimSmoothstep(1.5f, 1.9f, t));
  const float catches = std::clamp(1.0f + 6.0f * detail(0, 0), 0.3f, 1.8f);
  // This is 0.5 on the edge itself. Strands take 1 - inside, so the two lights fade into each
  // other.
  const float inside = rimSmoothstep(-1.5f, 1.5f, depth);
  float added[3];
  for (int k = 0; k < 3; ++k)
    added[k] = tint[k] * lit * reaches * catches * covered * inside;

  const float* apart = in[5].at(x, y);
  const float* spread = in[7].at(x, y);
  // The fallbacks for non-finite texels hold strands back: a difference of 0 never passes the
  // threshold, and a variation of 1 asks for more than 2.53.
  const float differs = allFinite(apart) ? std::max({apart[0], apart[1], apart[2]}) : 0.0f;
  const float varies = allFinite(spread)
                           ? std::sqrt(std::max(0.0f, std::max({spread[0], spread[1], spread[2]})))
                           : 1.0f;
  // A varied backdrop raises the bar: with varies at 0.02, a strand starts at a difference of 0.08
  // and is full at 0.18.
  const float strand = std::clamp((differs - 0.03f - 2.5f * varies) / 0.1f, 0.0f, 1.0f) *
                       rimSmoothstep(0.0f, 0.1f, closeness) * (1.0f - inside);
  if (strand > 0.0f) {
    const Vec2 away = inwardsIn(in[6], x, y);
    const float faces = facing(-away.x * 2.75f, -away.y * 2.75f, p.direction);
    for (int k = 0; k < 3; ++k)
      added[k] += tint[k] * faces * strand;
  }
  for (int k = 0; k < 3; ++k)
    out[k] = added[k] * c[3];
  out[3] = 0.0f;
}

void combinePixel(const RimReader* in, std::int64_t x, std::int64_t y, float* out) {
  const float* c = in[0].at(x, y);
  const float* light = in[1].at(x, y);
  if (c[3] <= 0.0f) {
    std::copy(c, c + 4, out);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    const float added = std::max(0.0f, light[k]);
    const float base = std::clamp(c[k] / c[3], 0.0f, 1.0f);
    const float eased = 1.0f - std::exp(-added);
    // Screens the eased light over the base: base 0.5 and light 1 give 1 - 0.5 · 0.368 = 0.816,
    // and no amount of light passes 1.
    out[k] = (1.0f - (1.0f - base) * (1.0f - eased)) * c[3];
  }
  out[3] = c[3];
}

} // namespace

const RimLightKernel* RimLightKernel::shared() {
  // The slot is never deleted, so the instance stays valid during static destruction.
  static auto& slot = *new KernelFamilySlot<RimLightKernel>;
  return slot.get([] { return std::unique_ptr<RimLightKernel>(new RimLightKernel); });
}

RimLightParameters RimLightKernel::combineParameters() {
  RimLightParameters p;
  std::fill_n(p.direction, 4, 0.0f);
  p.width = 1;
  p.reach = 1;
  return p;
}

void RimLightKernel::processRegion(std::span<const std::byte> parameters,
                                   std::span<const RegionPlane<const float>> inputs,
                                   const RegionPlane<float>& output) {
  requireFamily(shared());
  if (inputs.size() != lightInputs && inputs.size() != rimCombineInputs)
    throw KernelError::invalidInput();
  RimLightParameters p = readParameterRecord<RimLightParameters>(parameters);
  requireFinite(p.direction[0], p.direction[1], p.direction[2], p.color[0], p.color[1], p.color[2],
                p.width, p.reach, p.detailScale, p.choke);
  // Only lightPixel divides by width, so the combining pass accepts other finite values.
  if (inputs.size() == lightInputs && !(p.width > 0))
    throw KernelError::invalidInput();
  checkRegionPlane(output);
  // With two inputs only the first two readers are filled, and combinePixel uses no others.
  RimReader readers[lightInputs];
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    checkRegionPlane(inputs[k]);
    if (inputs[k].region.isEmpty())
      throw KernelError::invalidInput();
    const TexelOffset offset = texelOffset(output.region, inputs[k].region);
    p.offsets[2 * k] = float(offset.x);
    p.offsets[2 * k + 1] = float(offset.y);
    readers[k] = {inputs[k], offset.x, offset.y};
  }
  if (output.region.isEmpty())
    return;
  const bool light = inputs.size() == lightInputs;
  forEachRow(std::size_t(output.region.height), [&](std::size_t gy) {
    float* row = output.row(std::int64_t(gy));
    for (std::int64_t gx = 0; gx < output.region.width; ++gx) {
      if (light)
        lightPixel(p, readers, gx, std::int64_t(gy), row + 4 * gx);
      else
        combinePixel(readers, gx, std::int64_t(gy), row + 4 * gx);
    }
  });
}

} // namespace velmora
