// BokehKernel: the out-of-focus disc gather of the Bokeh lens effect, run on
// one region of an image-operation graph.
#pragma once

#include "kernels/library/KernelRegion.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

/// The kernel's record (48 bytes).
struct BokehParameters {
  float radius = 0;        ///< disc radius in pixels of the (possibly shrunk) render
  std::uint32_t shape = 0; ///< 0 round, 1 hexagon, 2 oval, 3 cat's eye; others round
  float ring = 0;          ///< rim brightness, 0 … 1
  float unused = 0;
  float regionOrigin[2] = {0, 0}; ///< lower-left corner of the whole processed region
  float regionSize[2] = {0, 0};   ///< its width and height
  float outputTop[2] = {0, 0};    ///< (minX, maxY) of the output region, set per region
  float inputTop[2] = {0, 0};     ///< (minX, maxY) of the input region, set per region
};
static_assert(sizeof(BokehParameters) == 48);
static_assert(offsetof(BokehParameters, regionOrigin) == 16);
static_assert(offsetof(BokehParameters, outputTop) == 32);

/// How the lens-effect renderer runs the gather for a whole image: the work
/// is done on the image shrunk by `scale` so that the disc radius is at most
/// 20 pixels, over `region` (the shrunk extent grown by a margin), reading
/// the shrunk image clamped to its extent; the result is scaled back by
/// 1 / scale and cropped to the extent.
struct BokehPlan {
  double scale = 1;
  KernelRegion region;
  std::int64_t reach = 0; ///< the input regions are the output regions grown by this
  BokehParameters parameters;
};

/// The bokeh family. Each output pixel is the weighted mean of the input
/// texels within the aperture around it (edges of the input region repeat),
/// weighted by the aperture's soft edge and rim; all shapes but the cat's eye
/// share one weight table, the cat's eye's discs are clipped more towards
/// the frame's edges. Any thread may call.
class BokehKernel {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const BokehKernel* shared();

  /// The largest disc radius a record may ask for.
  static constexpr float largestRadius = 64;

  /// The plan for an image of `extent` (working space) with a disc `radius`
  /// in pixels, a shape and a ring amount.
  static BokehPlan plan(double radius, std::uint32_t shape, float ring, double extentX,
                        double extentY, double extentWidth, double extentHeight);

  /// Region of interest of an output region: grown by `reach`.
  static KernelRegion regionOfInterest(const KernelRegion& output, std::int64_t reach) {
    return output.grownBy(reach);
  }

  /// Gathers `output`'s region from `input` (whose texels repeat past its
  /// edges). Half-float planes store to the nearest half. Throws
  /// KernelError::invalidInput, before any pixel is written, for a record
  /// shorter than 48 bytes, non-finite numbers in it, a radius above
  /// largestRadius, an empty input or planes that do not hold their regions;
  /// KernelError::unavailable when the family could not be made.
  static void processRegion(std::span<const std::byte> parameters,
                            const RegionPlane<const std::uint16_t>& input,
                            const RegionPlane<std::uint16_t>& output);
  static void processRegion(std::span<const std::byte> parameters,
                            const RegionPlane<const float>& input,
                            const RegionPlane<float>& output);

private:
  BokehKernel() = default;
};

} // namespace velmora
