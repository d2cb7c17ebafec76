// ColorCubeKernels: colour lookup through a 3-D table of float colours on
// 8-bit premultiplied RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Cubes are n³ nodes of three floats (red, green, blue, 0 … 1): node
/// (r, g, b) starts at float ((r × n + g) × n + b) × 3, red outermost. A
/// colour is sampled trilinearly in double precision: each channel clamped to
/// 0 … 1 and scaled by n − 1, the cell being n − 2 for a channel of 1 and the
/// integer part otherwise; corners of weight exactly 0 are not read; the
/// result is clamped to 0 … 1.

/// For every pixel whose `mask` byte is non-zero (one byte a pixel, `width`
/// bytes a row) and whose `source` alpha A is above 0: unpremultiplies the
/// source colour as min(byte × 255 / A, 255) / 255, samples `cube` and stores
/// round(c × A) (halves away from zero, at most A) into the red, green and
/// blue bytes of `destination` at the same place. Destination alpha and every
/// other pixel are left as they are. Source and destination are width ×
/// height pixels with rows `rowBytes` apart; they may be the same buffer. Runs
/// in row bands; n must be at least 2.
void applyColorCubeMasked(std::uint8_t* destination, const std::uint8_t* source,
                          const std::uint8_t* mask, int width, int height, std::size_t rowBytes,
                          const float* cube, int n);

/// The bytes applyColorCubeMasked stores for one source pixel (alpha above
/// 0): red, green and blue.
void colorCubePixel(const std::uint8_t* source, const float* cube, int n, std::uint8_t* rgb);

/// Maps every pixel with alpha above 0 through `cube` (null: the colour
/// stays) and then the clipping display: the straight colour is sampled as
/// above, clipping mode 1 (highlights) makes a channel 1 when it is at least 254.5 / 255 and
/// 0 otherwise, mode 2 (shadows) makes it 0 when it is at most 0.5 / 255 and 1
/// otherwise; stored round(c × A) within 0 … A. Any other `clippingMode` than
/// 1 or 2 shows no clipping. Rows `bytesPerRow` apart, in row bands.
void applyColorCube(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                    const float* cube, int n, int clippingMode);

/// applyColorCube over a copy: each row of `source` (rows `sourceRowBytes`
/// apart) is copied into `pixels` and then mapped, the bytes of copying the
/// whole picture first and mapping it, in one pass over memory. A null source
/// maps `pixels` in place; otherwise the two do not overlap.
void applyColorCubeFrom(const std::uint8_t* source, std::size_t sourceRowBytes,
                        std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                        const float* cube, int n, int clippingMode);

/// Whether a cube can be trusted: not null, 33 nodes a side, and every one
/// of its 107,811 floats finite and within 0 … 1. Returns 1 or 0.
int isValidColorCube(const float* cube, int n);

/// One step of a chain of colour tables: the weighted sum of up to eight
/// tables' samples of a colour. A null table stands for the colour itself; a
/// weight of exactly 0 skips its table. Tables are n³ entries of three bytes
/// (byte / 255), in the cubes' node order.
struct CameraRawStage {
  const std::uint8_t* table[8] = {};
  float weight[8] = {};
};

/// Passes `colour` (three doubles, overwritten) through `stage`: the
/// weighted sum of the tables' trilinear samples (corners of weight 0 are
/// not read; a channel of 1 samples the last cell at fraction 1), each
/// channel then clamped to 0 … 1. All weights 0 give black.
void applyCameraRawStage(const CameraRawStage& stage, int tableSize, double* colour);

/// Fills an n³ cube with every node's colour (index / (n − 1) an axis)
/// passed through `stages` in order (`stageCount` records; none gives the
/// identity). Bands over the red slices.
void bakeColorCube(float* cube, int n, const CameraRawStage* stages, int stageCount, int tableSize);

/// Passes every node of an existing cube through `stages`, in place, in
/// double precision; nothing when stageCount ≤ 0. Bands over the nodes.
void remapColorCube(float* cube, int n, const CameraRawStage* stages, int stageCount,
                    int tableSize);

/// Maps every value of the cube through the `master` curve and then its
/// channel's curve (256 floats each, 0 … 1): x = 0 for a negative value,
/// else min(value, 1) × 255, linearly interpolated between entries ⌊x⌋ and
/// min(⌊x⌋, 254) + 1. The final values are stored unclamped.
void applyCurvesToColorCube(float* cube, int n, const float* master, const float* red,
                            const float* green, const float* blue);

} // namespace velmora
