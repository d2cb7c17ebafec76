// NoiseKernel: seeded film grain added to one region of an image-operation
// graph, keyed to working-space pixel positions.
#pragma once

#include "kernels/library/KernelRegion.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

/// The grain family: the kernel "add_grain" (record GrainParameters). The
/// Add Noise filter and layer have a kernel of their own (AddNoise.h). Each
/// output pixel reads only the input texel under it, and its grain depends
/// only on its working-space position and the record, so any tiling of a render gives the same
/// pixels. Colours are premultiplied RGBA; fully transparent pixels and alpha are never changed.
/// Any thread may call.
class NoiseKernel {
public:
  /// The family's table of kernels by name; nullptr when it could not be
  /// made (then for the whole process).
  static const NoiseKernel* pipelines();

  /// Runs `kernel` over `output`'s region, reading `input` (whose region must
  /// contain the output's) at the same working-space points. Half-float
  /// planes store to the nearest half. Throws KernelError::invalidInput,
  /// before any pixel is written, for an unknown kernel name, a record
  /// shorter than the kernel's, a record out of range (non-finite numbers, a
  /// cell size not above 0), or planes that do not hold their regions;
  /// KernelError::unavailable when the family could not be made.
  static void processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                            const RegionPlane<const std::uint16_t>& input,
                            const RegionPlane<std::uint16_t>& output);
  static void processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                            const RegionPlane<const float>& input,
                            const RegionPlane<float>& output);

  /// "add_grain" in place on premultiplied RGBA8 pixels, rows `rowBytes`
  /// apart, row 0 at the top of `region` (as a plane's first row): each pixel
  /// becomes what loading its channels as byte × (1 / 255) into a float
  /// plane, processRegion and storing them back rounded to nearest within
  /// 0 … 255, colour at most alpha, give. Runs in row bands; throws as
  /// processRegion does, before any pixel is written.
  static void addGrainRGBA8(std::span<const std::byte> parameters, std::uint8_t* pixels,
                            std::size_t rowBytes, const KernelRegion& region);

  enum class Kind { grain };
  /// The kernel of a name in the table; throws KernelError::invalidInput for
  /// a name it does not hold.
  Kind kernelNamed(std::string_view name) const;

private:
  NoiseKernel() = default;
};

} // namespace velmora
