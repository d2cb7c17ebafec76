// CameraRawLookup: the camera-raw engine's final colour lookup over a whole
// image, in single precision with double precision where rounding is close.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The kernel's record (16 bytes).
struct CameraRawLookupParameters {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rowBytes = 0;
  std::uint32_t grid = 0;
};
static_assert(sizeof(CameraRawLookupParameters) == 16);

/// The camera-raw lookup family: applyColorCube's pass, whose opaque pixels
/// are interpolated in single precision with their lattice cells chosen in
/// integers, a pixel whose result lies close to a rounding boundary being
/// recomputed in double precision, so the bytes equal applyColorCubeMasked
/// run over the whole image. Any thread may call; calls do not wait for each
/// other.
class CameraRawLookup {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const CameraRawLookup* shared();

  /// Passes `pixels` (8-bit premultiplied RGBA, width × height, rows
  /// `rowBytes` apart, `byteCount` bytes) through `table` (`tableFloats`
  /// floats: grid³ nodes of three) in place. Fully transparent pixels are
  /// left as they are; a channel above alpha counts as alpha. Returns false,
  /// with the pixels untouched, when the family is absent or the call is out
  /// of range: a null pointer, a grid below 2 or a table of another size,
  /// a width or height below 1, rows narrower than the width, too few bytes,
  /// or sizes that do not fit in 32 bits; the caller then does the lookup
  /// itself.
  static bool apply(const float* table, std::size_t tableFloats, std::uint8_t* pixels,
                    std::size_t byteCount, int width, int height, std::size_t rowBytes, int grid);

private:
  CameraRawLookup() = default;
};

} // namespace velmora
