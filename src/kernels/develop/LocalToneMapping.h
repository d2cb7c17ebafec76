// LocalToneMapping: the develop pipeline's adaptive local tone operator, a
// gain in stops from a three-plane table read by the image's key brightness
// and each pixel's edge-preserving local base brightness.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The key brightness of an image in linear light: the mean luminance
/// (0.2126 R + 0.7152 G + 0.0722 B) of its edge pixels (those whose green
/// byte differs from a 4-neighbour's) when it has any, else of all its pixels
/// of alpha above 0, else 0.18. Sums in 32 row bands joined in band order.
double measureToneKey(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow);

/// The side in pixels of a cell of the tone grid: 1 when the shorter side is
/// under 768 pixels, else the shorter side div 384.
int localToneGridFactor(int width, int height);

/// Adjusts 8-bit premultiplied sRGB pixels (rows `bytesPerRow` apart) in
/// place by the tone table: three planes of rows × columns floats (base gain,
/// gain per stop above the local base, gain per stop below it), a row per key
/// level, a column per local base level. The local base is the log2
/// luminance smoothed on the tone grid by a guided filter; each pixel's
/// linear colour is multiplied by 2^gain and stored again. Alpha, fully
/// transparent pixels and pixels darker than 2⁻¹³ in linear luminance are left
/// as they are. Does nothing unless width and height are above 0, columns >
/// 1 and rows > 0; leaves the image as it was when scratch memory cannot be
/// had. Throws KernelError::invalidInput when `table` is null or holds fewer
/// than 3 × rows × columns floats (`tableFloats`), before touching a pixel.
void applyLocalToneTable(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         const float* table, std::size_t tableFloats, int columns, int rows,
                         float baseOffset, float baseScale, float keyOffset, float keyScale);

/// The base-2 logarithm the tone grid takes of the luminance of opaque
/// pixels, `count` values at a time: on machines with AVX-512 a polynomial
/// within `toneLevelError` of std::log2 for values in 2⁻¹⁴ … 1 (the grid then
/// redoes with std::log2 any cell whose float mean it could round
/// differently, and the tone mapping any pixel whose bytes it could change),
/// elsewhere std::log2 itself.
void toneLevels(const double* values, double* levels, std::size_t count);
inline constexpr double toneLevelError = 1e-14;

/// The powers 2^gain the tone mapping takes of opaque pixels' gains: on
/// machines with AVX-512 a polynomial within `toneFactorError` of std::exp2,
/// relative, for gains in −60 … 60 (the mapping redoes with the library any
/// pixel whose bytes that could change), elsewhere std::exp2 itself.
void toneFactors(const double* gains, double* factors, std::size_t count);
inline constexpr double toneFactorError = 1e-14;

/// The mean of each value of a gridWidth × gridHeight plane over the window
/// of ±radius cells on each axis, clipped to the plane and divided by the
/// number of cells inside it (edges not repeated); separable, with running
/// sums in double precision, on the calling thread. `destination` may be
/// `source`. Returns 1, or 0 with `destination` untouched when its scratch
/// plane cannot be had.
int boxMeanNormalized(const float* source, float* destination, int gridWidth, int gridHeight,
                      int radius);

} // namespace velmora
