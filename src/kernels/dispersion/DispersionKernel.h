// DispersionKernel: splits an image into a spectrum along an axis and
// streaks it, on one region of an image-operation graph or on a whole
// 8-bit bitmap.
#pragma once

#include "kernels/library/KernelRegion.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

/// The record of the three kernels (68 bytes of fields, 72 with padding).
/// Record coordinates are working space (y up) on the graph path and the
/// bitmap's pixel grid (rows down) on the bitmap path.
struct DispersionParameters {
  float center[2] = {0, 0};    ///< centre of a radial split
  float direction[2] = {1, 0}; ///< unit axis of a linear split
  float distance = 0;          ///< spectrum spread along the axis
  float blur = 0;              ///< streak length along the axis
  float reach = 1;             ///< radial: distance from the centre where the axis has length 1
  std::uint32_t radial = 0;    ///< non-zero: radial axis
  std::uint32_t sides = 0;     ///< 1 left, 2 right, 4 top, 8 bottom: sides whose edge pixels repeat
  std::uint32_t spectral = 1;  ///< spectrum samples (0 counts as 1)
  std::uint32_t smear = 1;     ///< streak samples (0 counts as 1)
  std::uint32_t unused0 = 0;
  float outputOrigin[2] = {0, 0}; ///< record coordinates of the output's top-left corner
  float inputOrigin[2] = {0, 0};  ///< record coordinates of the input's top-left corner
  float rowSign = 1;              ///< +1 when record y grows with rows, −1 when upwards
  float unused1 = 0;
};
static_assert(sizeof(DispersionParameters) == 72);
static_assert(offsetof(DispersionParameters, outputOrigin) == 48);
static_assert(offsetof(DispersionParameters, rowSign) == 64);

/// The dispersion family: "disperse" (spectrum and streak in one pass),
/// "smear" and "spectrum" (the two halves of the two-pass form). Every texel
/// places its samples at a hashed offset, so edges fan out into a smooth,
/// grainy spectrum. Any thread may call.
class DispersionKernel {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const DispersionKernel* shared();

  /// How far any sample can land from its pixel over a rectangle: the
  /// distance for a linear split; for a radial one the farthest corner's
  /// distance from the centre × distance / max(reach, 1).
  static float maximumSpread(const DispersionParameters& record, float x, float y, float width,
                             float height);

  /// Runs `pass` ("smear", "spectrum", anything else "disperse") over
  /// `output`'s region reading `input` (the output grown by the caller's
  /// margin). Throws KernelError::invalidInput, before any pixel is written,
  /// for a record of other than 68 or 72 bytes, non-finite numbers in it,
  /// more than 256 samples of either kind, an empty input, an input more
  /// than 2^30 texels a side or planes that do not hold their regions;
  /// KernelError::unavailable when the family is absent.
  static void processRegion(std::string_view pass, std::span<const std::byte> parameters,
                            const RegionPlane<const std::uint16_t>& input,
                            const RegionPlane<std::uint16_t>& output);
  static void processRegion(std::string_view pass, std::span<const std::byte> parameters,
                            const RegionPlane<const float>& input,
                            const RegionPlane<float>& output);

  /// Disperses an 8-bit premultiplied RGBA bitmap in place; with two or more
  /// streak samples as a smear into a half-float copy grown by the spread,
  /// then the spectrum of that copy with every side continuing. The bitmap's
  /// top-left pixel lies at (`originX`, `originY`) of the record's
  /// coordinates (rows down; the record's own origins and row sign are
  /// ignored), and every sample position and jitter follows that position,
  /// so a part of a picture grown by the spread renders as in the whole. The
  /// bitmap is written only once the result is complete. Throws as
  /// processRegion, KernelError::invalidInput for an origin beyond ±2^24 or
  /// a bitmap (grown by the spread) more than 2^30 pixels a side, and
  /// KernelError::outOfMemory when the copies cannot be had.
  static void render(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                     const DispersionParameters& record, std::int64_t originX = 0,
                     std::int64_t originY = 0);
  /// The same for a premultiplied half-float RGBA bitmap, written at half
  /// precision.
  static void render(std::uint16_t* pixels, int width, int height, std::size_t rowBytes,
                     const DispersionParameters& record, std::int64_t originX = 0,
                     std::int64_t originY = 0);

private:
  DispersionKernel() = default;
};

} // namespace velmora
