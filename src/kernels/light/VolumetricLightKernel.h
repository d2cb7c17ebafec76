// VolumetricLightKernel: the light beams of the Volumetric Light filter and
// their haze over the photo, run on one region of an image-operation graph.
#pragma once

#include "kernels/library/KernelRegion.h"

#include <cstddef>
#include <optional>
#include <span>

namespace velmora {

/// The record both kernels share (128 bytes).
struct VolumetricLightParameters {
  float color[4] = {0, 0, 0, 0}; ///< beam light: linear colour × intensity
  float tint[4] = {0, 0, 0, 0};  ///< linear light colour
  float offsets[12] = {};        ///< (x, y) texel offset of input k at 2k, set per region
  float light[2] = {0, 0};       ///< light position: working space from the caller
  float side = 1;                ///< frame length in pixels that scales the falloffs
  float size = 1;                ///< radius of the light's glowing disc, pixels
  float length = 1;              ///< fraction of the way to the light the beams gather over
  float shafts = 0;              ///< 0 … 1, how strongly the beams break into shafts
  float haze = 0;                ///< haze density
  float height = 1;              ///< frame height in pixels, for the position-based depth guess
  float top = 0;                 ///< rows from the frame's top to the region's top, set per region
  float hasDepth = 0;            ///< above 0.5 when input 5 is a real depth map
  float start = 0;               ///< distance at which the haze starts to thicken
  float end = 1;                 ///< distance at which it is full
};
static_assert(sizeof(VolumetricLightParameters) == 128);
static_assert(offsetof(VolumetricLightParameters, light) == 80);
static_assert(offsetof(VolumetricLightParameters, end) == 124);

/// The volumetric-light family on float RGBA planes. "volumetricBeams"
/// (inputs: image, subject mask, a one-pixel peak whose green holds the
/// brightest level) gathers the light given off along the way from each
/// pixel to the light, blocked by the subject; "volumetricCombine" (inputs:
/// image, beams, nearness, glows, ambient colour, depth) veils the photo in
/// haze and screens the beams over it. Any thread may call.
class VolumetricLightKernel {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const VolumetricLightKernel* shared();

  /// The record for a light of straight sRGB colour `rgb` (0 … 1) and the
  /// filter's percentages, at `lightX`, `lightY` (working space), for a frame
  /// length `side`; height 1, top 0, no depth, haze from 0 to 1.
  static VolumetricLightParameters parameters(const float rgb[3], float intensity, float size,
                                              float length, float shafts, float haze, float lightX,
                                              float lightY, float side);

  /// Runs the combining pass (`combine`, six inputs) or the beams (three)
  /// over `output`'s region. `extent`, the whole frame, places the region in
  /// it. Reads clamp to each input's bounds. Throws KernelError::invalidInput,
  /// before any pixel is written, for too few inputs, a record shorter than
  /// 128 bytes, non-finite numbers in it, a side or disc size not above 0, a
  /// haze end not above its start, an empty input or planes that do not hold
  /// their regions; KernelError::unavailable when the family is absent.
  static void processRegion(std::span<const std::byte> parameters,
                            std::span<const RegionPlane<const float>> inputs,
                            const RegionPlane<float>& output,
                            const std::optional<KernelRegion>& extent, bool combine);

  /// The region of input `input` that an output region needs: for the
  /// combine pass the output region; for the beams, whose rays reach anywhere
  /// in the frame, the whole extent (the output region without one), and
  /// for the peak (input 2) the extent's first pixel ((0, 0) without one).
  static KernelRegion regionOfInterest(int input, const KernelRegion& output,
                                       const std::optional<KernelRegion>& extent, bool combine);

private:
  VolumetricLightKernel() = default;
};

} // namespace velmora
