/*
 * Runs both looks through one template: it validates the record and inputs, fills in the fields
 * that depend on the output region, and hands runs of float RGBA pixels to vignetteRow or
 * tonalRow. The record from vignetteParameters describes the canvas alone, so the same record can
 * serve many regions and the falloff still lines up between them. The row functions only read the
 * record and keep no state, so one piece does not depend on another.
 */
#include "kernels/finishing/FinishingKernel.h"

#include "kernels/KernelError.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/library/PointwiseRegion.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

// The fields end with rowSign, four bytes at offset 80; the last 12 bytes of the 96-byte struct
// are padding a caller may leave out.
constexpr std::size_t finishingRecordBytes = 84;

inline float clampFinish(float v) {
  return std::min(std::max(v, 0.0f), 1.0f);
}

// Clamps its own input, so callers can pass a ratio that runs below 0 or above 1.
inline float smooth01(float t) {
  const float u = clampFinish(t);
  return u * u * (3.0f - 2.0f * u);
}

inline float rec709(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

/// min(1, p / alpha) when alpha > 0, else 0.
inline float straight(float p, float alpha) {
  return alpha > 0.0f ? std::min(1.0f, p / alpha) : 0.0f;
}

// What changes from one run of pixels to the next. The record is borrowed and must outlive the
// call.
struct VignetteRow {
  float atY;               ///< working-space y of the row's pixel centres
  std::size_t firstColumn; ///< output column of the piece's first pixel
  const FinishingParameters* p;
};

// Works out the row's constants once, then for each pixel measures the distance from the canvas
// centre, turns it into a mask and mixes the straight colour towards the tint. Alpha is copied
// through.
VELMORA_KERNEL_ROW void vignetteRow(const float* in, float* out, std::size_t count,
                                    const VignetteRow& row) {
  const FinishingParameters& p = *row.p;
  // Maps the canvas to −1 … 1 from bottom to top: y = 75 on a canvas 100 high starting at 0 gives
  // 0.5.
  const float ny = (row.atY - p.canvasOrigin[1]) / p.canvasSize[1] * 2.0f - 1.0f;
  const float strength = clampFinish(p.amount / 100.0f);
  const float bend = (1.0f - p.roundness / 100.0f) * 0.5f;
  // The floor gives a feather of 0 a narrow ramp rather than a division by zero.
  const float soft = std::max(0.05f, p.feather / 100.0f);
  const float start = p.midpoint / 100.0f * 0.85f;
  const float tint[3] = {clampFinish(p.color[0]), clampFinish(p.color[1]), clampFinish(p.color[2])};
  for (std::size_t i = 0; i < count; ++i) {
    const float* c = in + 4 * i;
    const float alpha = c[3];
    // Columns count from the region's left edge and are sampled at their centres: column 0 of a
    // region starting at 10 lies at 10.5.
    const float atX = p.outputOrigin[0] + (float(row.firstColumn + i) + 0.5f);
    const float nx = (atX - p.canvasOrigin[0]) / p.canvasSize[0] * 2.0f - 1.0f;
    const float square = std::max(std::fabs(nx), std::fabs(ny));
    const float circle = std::sqrt(nx * nx + ny * ny) / 1.41421356f;
    // Both distances are 1 at a canvas corner and differ along the edges. Midway along an edge the
    // circle gives 0.707 and the square 1, so roundness 0, with bend 0.5, gives 0.854.
    const float dist = circle + (square - circle) * bend;
    const float mask = smooth01((dist - start) / soft);
    const float s[3] = {straight(c[0], alpha), straight(c[1], alpha), straight(c[2], alpha)};
    const float bright = clampFinish((rec709(s[0], s[1], s[2]) - 0.45f) / 0.55f);
    // Brightness protection ramps up from 0.45 to 1; highlights at 50 halve the effect on white.
    const float effect = strength * mask * (1.0f - p.highlights / 100.0f * bright);
    // Without coverage the input colour is passed on as it is; multiplying by alpha would wipe out
    // any colour such a pixel carries.
    const bool clear = alpha <= 0.0f;
    for (int k = 0; k < 3; ++k)
      out[4 * i + std::size_t(k)] = clear ? c[k] : (s[k] + (tint[k] - s[k]) * effect) * alpha;
    out[4 * i + 3] = alpha;
  }
}

// Pushes each pixel away from the brightness of its blurred counterpart. `in` and `blurred` must
// be aligned pixel for pixel, since the same index reads both.
void tonalRow(const float* in, const float* blurred, float* out, std::size_t count,
              const FinishingParameters& p) {
  for (std::size_t i = 0; i < count; ++i) {
    const float* c = in + 4 * i;
    const float* b = blurred + 4 * i;
    const float alpha = c[3];
    // With no coverage on either side there is no brightness to compare, so the pixel is copied.
    if (alpha <= 0.0f || b[3] <= 0.0f) {
      std::copy(c, c + 4, out + 4 * i);
      continue;
    }
    const float s[3] = {straight(c[0], alpha), straight(c[1], alpha), straight(c[2], alpha)};
    const float lum = rec709(s[0], s[1], s[2]);
    const float baseLum = rec709(straight(b[0], b[3]), straight(b[1], b[3]), straight(b[2], b[3]));
    // Weights follow the blurred brightness, not the pixel's own, so fine detail does not switch
    // bands. At 0.325 shadows and midtones get 0.5 each; at 0.5 midtones get everything; from 0.85
    // highlights do.
    const float shadowWeight = 1.0f - smooth01((baseLum - 0.15f) / 0.35f);
    const float highlightWeight = smooth01((baseLum - 0.5f) / 0.35f);
    const float midtoneWeight = 1.0f - shadowWeight - highlightWeight;
    const float weight =
        (p.shadows * shadowWeight + p.midtones * midtoneWeight + p.highlights * highlightWeight) /
        100.0f;
    // tanh limits the push at strong edges, and the last factor fades it to nothing at black and
    // white. Brightness 0.5 over a base of 0.4 gives tanh(0.6) ≈ 0.537, so at amount 50 and
    // weights of 100 the colour rises by about 0.097.
    const float delta = 0.18f * std::tanh((lum - baseLum) * 6.0f) * weight * (p.amount / 50.0f) *
                        (4.0f * lum * (1.0f - lum));
    for (int k = 0; k < 3; ++k)
      out[4 * i + std::size_t(k)] = clampFinish(s[k] + delta) * alpha;
    out[4 * i + 3] = alpha;
  }
}

template <typename T>
void process(std::string_view kernel, std::span<const std::byte> parameters,
             std::span<const RegionPlane<const T>> inputs, const RegionPlane<T>& output) {
  requireFamily(FinishingKernel::shared());
  FinishingParameters p =
      readParameterRecord<FinishingParameters>(parameters, finishingRecordBytes);
  // outputOrigin and rowSign are left out because they are overwritten below, whatever the caller
  // put there.
  requireFinite(p.canvasOrigin[0], p.canvasOrigin[1], p.canvasSize[0], p.canvasSize[1], p.amount,
                p.midpoint, p.roundness, p.feather, p.highlights, p.color[0], p.color[1],
                p.color[2], p.shadows, p.midtones);
  const bool tonal = kernel == "tonal";
  if (inputs.size() < (tonal ? 2u : 1u))
    throw KernelError::invalidInput();
  // Only the vignette divides by the canvas size, so a tonal record may carry any finite size.
  if (!tonal && !(p.canvasSize[0] > 0 && p.canvasSize[1] > 0))
    throw KernelError::invalidInput();
  // Rows run downwards while working space has y up, so the origin is the region's top edge and
  // the sign is −1. With the top at 200, row 0 is centred at 199.5 and row 1 at 198.5.
  p.outputOrigin[0] = float(output.region.minX);
  p.outputOrigin[1] = float(output.region.maxY());
  p.rowSign = -1;
  if (tonal) {
    // The position arguments are dropped, as the tonal result depends only on the two pixel
    // values.
    forEachPointwisePiece<T>(inputs[0], inputs[1], output,
                             [&](const float* in, const float* blurred, float* out,
                                 std::size_t count, std::size_t,
                                 std::size_t) { tonalRow(in, blurred, out, count, p); });
    return;
  }
  forEachPointwisePiece<T>(
      inputs[0], output,
      [&](const float* in, float* out, std::size_t count, std::size_t gx, std::size_t gy) {
        const VignetteRow row{p.outputOrigin[1] + p.rowSign * (float(gy) + 0.5f), gx, &p};
        vignetteRow(in, out, count, row);
      });
}

} // namespace

// The slot is allocated once and never deleted, so it stays usable while other static objects are
// being destroyed. Plain `new` is used for the instance because std::make_unique cannot reach the
// private constructor.
const FinishingKernel* FinishingKernel::shared() {
  static auto& slot = *new KernelFamilySlot<FinishingKernel>;
  return slot.get([] { return std::unique_ptr<FinishingKernel>(new FinishingKernel); });
}

std::optional<FinishingParameters>
FinishingKernel::vignetteParameters(float amount, const float color[3], float midpoint,
                                    float roundness, float feather, float highlights, float canvasX,
                                    float canvasY, float canvasWidth, float canvasHeight) {
  // The negated comparisons also turn away NaN. The remaining settings are not checked here;
  // process rejects non-finite ones when the record is used.
  if (shared() == nullptr || !(amount > 0) || !(canvasWidth > 0) || !(canvasHeight > 0))
    return std::nullopt;
  FinishingParameters p;
  p.canvasOrigin[0] = canvasX;
  p.canvasOrigin[1] = canvasY;
  p.canvasSize[0] = canvasWidth;
  p.canvasSize[1] = canvasHeight;
  p.amount = amount;
  p.midpoint = midpoint;
  p.roundness = roundness;
  p.feather = feather;
  p.highlights = highlights;
  // Reads three floats, so `color` must point to at least that many.
  std::copy(color, color + 3, p.color);
  p.rowSign = 1;
  return p;
}

void FinishingKernel::processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                                    std::span<const RegionPlane<const std::uint16_t>> inputs,
                                    const RegionPlane<std::uint16_t>& output) {
  process<std::uint16_t>(kernel, parameters, inputs, output);
}

void FinishingKernel::processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                                    std::span<const RegionPlane<const float>> inputs,
                                    const RegionPlane<float>& output) {
  process<float>(kernel, parameters, inputs, output);
}

} // namespace velmora
