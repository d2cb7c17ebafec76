// RimLightKernel: the light the Rim Light filter wraps around a subject's
// edges and loose strands, and its roll-off over the photo, run on one region
// of an image-operation graph.
#pragma once

#include "kernels/library/KernelRegion.h"

#include <cstddef>
#include <span>

namespace velmora {

/// The record both kernels share (112 bytes).
struct RimLightParameters {
  float direction[4] = {0, 0, 1,
                        0};      ///< unit vector towards the light: x right, y up, z to the viewer
  float color[4] = {0, 0, 0, 0}; ///< the light's colour and strength (rgb)
  float offsets[16] = {};        ///< (x, y) texel offset of input k at 2k, set per region
  float width = 1;               ///< how far in from the edge the light reaches, pixels
  float reach = 1;               ///< Gaussian radius the outline input was blurred with
  float detailScale = 0;         ///< how much fine detail bends the surface normal
  float choke = 0;               ///< 0 soft endless fade … 1 bright, ending crisply at width
};
static_assert(sizeof(RimLightParameters) == 112);
static_assert(offsetof(RimLightParameters, width) == 96);

/// The rim-light family on float RGBA planes. With eight inputs — image,
/// coverage, outline (the coverage blurred with Gaussian radius `reach`),
/// fine and coarse brightness, backdrop difference, near-subject mask and
/// backdrop variation; one-channel inputs in their red channel — it computes
/// one light's premultiplied colour with alpha 0; with two — image and summed
/// light — it screens the eased light over the image. Every read repeats the
/// input's edge texels. Any thread may call.
class RimLightKernel {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const RimLightKernel* shared();

  /// The record the combining pass is run with: zeros but width and reach 1.
  static RimLightParameters combineParameters();

  /// Runs the light (8 inputs) or the combining pass (2 inputs) over
  /// `output`'s region; each input is read at the working-space points of the
  /// output's texels and their neighbours one texel away. Throws
  /// KernelError::invalidInput, before any pixel is written, for another
  /// number of inputs, a record shorter than 112 bytes, non-finite numbers in
  /// it, a width not above 0, an empty input or planes that do not hold their
  /// regions; KernelError::unavailable when the family is absent.
  static void processRegion(std::span<const std::byte> parameters,
                            std::span<const RegionPlane<const float>> inputs,
                            const RegionPlane<float>& output);

private:
  RimLightKernel() = default;
};

} // namespace velmora
