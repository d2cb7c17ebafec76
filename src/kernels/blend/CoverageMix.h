// CoverageMix: adjusted pixels mixed back into their originals by a per-pixel coverage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Shared rules: `result` and `original` are `width` × `height` pixels of
/// four channels (any order, premultiplied or not: every channel, alpha
/// included, is mixed alike), rows `stride` bytes apart in both; `coverage`
/// is one byte a pixel, rows `coverageStride` apart. Each channel of
/// `result` becomes original + (result − original) × coverage / 255: 255
/// keeps the result, 0 puts the original back. Row bands run in parallel.
/// Any thread.

/// 8-bit channels, rounded to nearest.
void mixByCoverage8(std::uint8_t* result, const std::uint8_t* original, std::ptrdiff_t stride,
                    int width, int height, const std::uint8_t* coverage,
                    std::ptrdiff_t coverageStride);

/// 16-bit channels, rounded to nearest.
void mixByCoverage16(std::uint16_t* result, const std::uint16_t* original, std::ptrdiff_t stride,
                     int width, int height, const std::uint8_t* coverage,
                     std::ptrdiff_t coverageStride);

/// Half-float channels (the bits of IEEE halves), mixed in single precision.
void mixByCoverageHalf(std::uint16_t* result, const std::uint16_t* original, std::ptrdiff_t stride,
                       int width, int height, const std::uint8_t* coverage,
                       std::ptrdiff_t coverageStride);

/// Single-precision float channels.
void mixByCoverageFloat(float* result, const float* original, std::ptrdiff_t stride, int width,
                        int height, const std::uint8_t* coverage, std::ptrdiff_t coverageStride);

} // namespace velmora
