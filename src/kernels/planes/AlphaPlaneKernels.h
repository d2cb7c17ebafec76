// AlphaPlaneKernels: moving pixels between premultiplied and straight alpha on raw buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Shared rules of the raw-buffer kernels here and in DitherKernels.h and
// DeepPixelKernels.h:
// - RGBA8 pixels are 4 bytes R, G, B, A; RGBA16 pixels four unsigned 16-bit
//   channels; RGBAh pixels four IEEE half floats (passed as their bits). All
//   are premultiplied, host byte order (little-endian).
// - `rowBytes` is the distance between rows in bytes and at least the bytes
//   of one row; a plane of 16-bit values or floats is tightly packed (width
//   values a row) unless a plane stride is given.
// - A width or height of 0 or less does nothing. The kernels never allocate
//   and never fail; callers own every buffer and guarantee its size.
// - Kernels marked "banded" split their rows by the standard row-band rule
//   (forEachRowBand); the others run on the calling thread.

/// A box of pixels [minX, maxX) × [minY, maxY).
struct PixelBox {
  int minX = 0;
  int minY = 0;
  int maxX = 0;
  int maxY = 0;

  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

/// Banded (the run cut into rows of 4,096 pixels). Lowers each colour channel
/// that exceeds its pixel's alpha to the alpha. `pixelCount` contiguous RGBA8
/// pixels.
void clampColorToAlpha(std::uint8_t* pixels, std::size_t pixelCount);

/// Banded. The box around the RGBA8 pixels whose alpha is not 0; all zeros when there
/// is none.
PixelBox opaqueBounds(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes);

/// Banded. Straight colour, min(⌊(⌊A / 2⌋ + c × 255) / A⌋, 255), and alpha 255; a
/// transparent pixel becomes opaque black.
void unpremultiplyToOpaque(std::uint8_t* pixels, std::size_t rowBytes, int width, int height);

/// Banded. Copies the alpha of each RGBA8 pixel into an 8-bit plane.
void extractAlphaPlane(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* plane,
                       std::size_t planeRowBytes, int width, int height);

/// Banded. Premultiplies straight RGBA8 pixels by an 8-bit plane, ⌊(c × p + 127) / 255⌋,
/// and sets their alpha to it.
void reapplyAlphaPlane(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* plane,
                       std::size_t planeRowBytes, int width, int height);

/// Banded. Moves the alpha of RGBA16 pixels into a 16-bit plane, leaving
/// straight colour and alpha 65535.
void splitAlphaPlaneSixteenBit(std::uint16_t* pixels, std::size_t rowBytes, std::uint16_t* plane,
                               int width, int height);

/// Banded. Premultiplies straight RGBA8 pixels by their own alpha, by the rule
/// of reapplyAlphaPlane.
void premultiplyRGBA8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height);

/// Banded. Premultiplies straight RGBA16 pixels by their own alpha, by the
/// rule of reapplyAlphaPlaneSixteenBit.
void premultiplyRGBA16(std::uint16_t* pixels, std::size_t rowBytes, int width, int height);

/// Banded. Multiplies the colour of straight RGBA pixels of four 32-bit floats
/// by their alpha; colour outside 0 … 1 is kept.
void premultiplyRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height);

/// Banded. Premultiplies straight RGBA16 pixels by a 16-bit plane,
/// ⌊(c × p + 32767) / 65535⌋, and sets their alpha to it.
void reapplyAlphaPlaneSixteenBit(std::uint16_t* pixels, std::size_t rowBytes,
                                 const std::uint16_t* plane, int width, int height);

/// Banded. Moves the alpha of RGBAh pixels into a float plane, leaving
/// straight colour (0 where alpha is not above 0 or NaN) and alpha 1.
void splitAlphaPlaneHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, float* plane, int width,
                              int height);

/// Banded. Multiplies RGBAh colour by a float plane and sets alpha to it,
/// without clamping.
void reapplyAlphaPlaneHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, const float* plane,
                                int width, int height);

/// Banded. The largest straight colour value R / A, G / A or B / A over the RGBAh
/// pixels with A > 0, skipping +∞ and NaN; never below 0.
float maxStraightColorValue(const std::uint16_t* pixels, std::size_t rowBytes, int width,
                            int height);

} // namespace velmora
