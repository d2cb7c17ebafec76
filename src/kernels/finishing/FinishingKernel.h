// FinishingKernel: the colour vignette and the tonal contrast looks of the
// filter layers, run on one region of an image-operation graph.
#pragma once

#include "kernels/library/KernelRegion.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

/// The record both kernels share (84 bytes of fields, 96 with padding;
/// working-space units, y up).
struct FinishingParameters {
  float canvasOrigin[2] = {0, 0}; ///< vignette: lower-left corner of the canvas
  float canvasSize[2] = {1, 1};   ///< vignette: canvas width and height
  float amount = 0;               ///< percent; tonal contrast: 50 = ×1
  float midpoint = 0;             ///< vignette, percent
  float roundness = 0;            ///< vignette, percent
  float feather = 0;              ///< vignette, percent
  float highlights = 0;           ///< vignette: protection of bright pixels; tonal: weight, percent
  float unused0[3] = {0, 0, 0};
  float color[3] = {0, 0, 0}; ///< vignette colour, straight 0 … 1
  float unused1 = 0;
  float shadows = 0;              ///< tonal contrast weight of the shadows, percent
  float midtones = 0;             ///< tonal contrast weight of the midtones, percent
  float outputOrigin[2] = {0, 0}; ///< set per region
  float rowSign = 1;              ///< set per region
  float unused2[3] = {0, 0, 0};
};
static_assert(sizeof(FinishingParameters) == 96);
static_assert(offsetof(FinishingParameters, color) == 48);
static_assert(offsetof(FinishingParameters, shadows) == 64);
static_assert(offsetof(FinishingParameters, outputOrigin) == 72);
static_assert(offsetof(FinishingParameters, rowSign) == 80);

/// The finishing family: "vignette" (one input) darkens or tints towards a
/// colour with a falloff anchored to the canvas, sparing bright pixels as
/// asked; "tonal" (two inputs, the image and its blurred copy) boosts local
/// contrast with separate weights for shadows, midtones and highlights. Only
/// the colour of covered pixels changes; alpha never does. Any thread may
/// call.
class FinishingKernel {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const FinishingKernel* shared();

  /// The vignette's record for a canvas rectangle (working space), or
  /// nothing when the vignette would leave the image as it is: the family is
  /// absent, amount is not above 0 or the canvas has no width or height.
  static std::optional<FinishingParameters>
  vignetteParameters(float amount, const float color[3], float midpoint, float roundness,
                     float feather, float highlights, float canvasX, float canvasY,
                     float canvasWidth, float canvasHeight);

  /// Runs "tonal" when `kernel` is "tonal" (inputs: the image, then its
  /// blurred copy), else "vignette" (input: the image) over `output`'s
  /// region, each input read at the same working-space points (its region
  /// must contain the output's). Throws KernelError::invalidInput, before any
  /// pixel is written, for a record shorter than 84 bytes, non-finite
  /// numbers in it, a vignette canvas without width or height, a missing
  /// input or planes that do not hold their regions;
  /// KernelError::unavailable when the family is absent.
  static void processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                            std::span<const RegionPlane<const std::uint16_t>> inputs,
                            const RegionPlane<std::uint16_t>& output);
  static void processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                            std::span<const RegionPlane<const float>> inputs,
                            const RegionPlane<float>& output);

private:
  FinishingKernel() = default;
};

} // namespace velmora
