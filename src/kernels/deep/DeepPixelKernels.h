// DeepPixelKernels: deep-pixel operations done directly on raw 16-bit and half-float buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Buffer rules are those of AlphaPlaneKernels.h. Every kernel here is banded.

/// Writes each pixel whose four bytes differ between `edited` and `reference`
/// (RGBA8, sharing `eightBitRowBytes`) into the RGBA16 `destination` as its
/// edited bytes × 257; unchanged pixels keep their deep values exactly.
void mergeChangedPixelsIntoSixteenBit(std::uint16_t* destination, std::size_t destinationRowBytes,
                                      const std::uint8_t* edited, const std::uint8_t* reference,
                                      std::size_t eightBitRowBytes, int width, int height);

/// The same into RGBAh pixels, a changed pixel taking half(v / 255).
void mergeChangedPixelsIntoHalfFloat(std::uint16_t* destination, std::size_t destinationRowBytes,
                                     const std::uint8_t* edited, const std::uint8_t* reference,
                                     std::size_t eightBitRowBytes, int width, int height);

/// Splits RGBAh pixels into RGBA16 pixels within range and a per-pixel gain
/// (tightly packed floats): a pixel whose straight colour exceeds 1 is scaled
/// down by its brightest finite channel, which becomes its gain (else 1).
void splitHalfFloatToSixteenBitAndGain(const std::uint16_t* source, std::size_t sourceRowBytes,
                                       std::uint16_t* destination, std::size_t destinationRowBytes,
                                       float* gain, int width, int height);

/// The inverse of the split: colour half(gain × c16 / 65535), alpha
/// half(A16 / 65535).
void joinSixteenBitAndGainToHalfFloat(const std::uint16_t* source, std::size_t sourceRowBytes,
                                      const float* gain, std::uint16_t* destination,
                                      std::size_t destinationRowBytes, int width, int height);

/// Applies a colour cube of n³ entries of four floats (R, G, B, unused; red
/// fastest, then green, then blue) to RGBA16 pixels in place, trilinearly on
/// straight colour; transparent pixels and alpha are untouched. n ≥ 2.
void applyColorCubeSixteenBit(std::uint16_t* pixels, std::size_t rowBytes, int width, int height,
                              const float* cube, int n);

/// The exposure curve on RGBAh pixels in place: straight colour linearised
/// from sRGB, max(l × gain + offset, 0)^power, encoded again. Pixels whose
/// alpha is not above 0 and every alpha stay as they are.
void applyExposureHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, int width, int height,
                            float gain, float offset, float power);

} // namespace velmora
