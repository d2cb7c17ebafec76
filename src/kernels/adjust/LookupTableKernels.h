// LookupTableKernels: per-channel curves, a 3-D colour lattice and the Levels histograms on runs
// of 8-bit premultiplied RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Shared rules: `pixels` is a run of `count` consecutive pixels, bytes R, G,
/// B, A, premultiplied (a bitmap of 4 × width bytes a row is one run of
/// width × height). Pixels with alpha 0 are skipped and alpha is never
/// changed. The kernels run on the calling thread; callers split a large run
/// into pieces and process them in parallel, one call per piece.

/// Maps each colour channel through its own curve: `tables` holds 768 floats
/// (red 0–255, green 256–511, blue 512–767) in 0 … 1. The straight value
/// v = min(c × 255 / A, 255) is looked up with linear interpolation between
/// entries ⌊v⌋ and min(⌊v⌋, 254) + 1 and stored as round(out × A) within
/// 0 … A, halves away from zero.
void applyChannelCurves(std::uint8_t* pixels, std::size_t count, const float* tables);

/// Maps colours through an n × n × n lattice of four floats an entry (red,
/// green, blue, unused), entry (r, g, b) at r + n g + n² b, values 0 … 1;
/// trilinear along red, then green, then blue. n must be at least 2.
void applyColorLattice(std::uint8_t* pixels, std::size_t count, const float* lattice,
                       std::int32_t n);

/// Adds the pixels' colour distribution to `histograms` (1024 doubles:
/// combined 0–255, red 256–511, green 512–767, blue 768–1023): each pixel of
/// weight A / 255 (times mask / 255 with a `mask`, one byte a pixel, or null)
/// adds its weight to each channel's bin round(c × 255 / A) and a third of it
/// to the combined histogram at the same bin.
void accumulateHistograms(const std::uint8_t* pixels, const std::uint8_t* mask, std::size_t count,
                          double* histograms);

} // namespace velmora
