// DenoiseHook: the process-wide slot through which the detail stage hands its
// non-local-means smoothing to a faster routine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora {

/// Smooths the value plane `values` (width × height floats, rows packed),
/// weighting each neighbour by its value in `weights`, into `out`, with a
/// search radius, a patch radius, a filtering strength h and a noise level
/// sigma. Returns 1 when `out` holds the result, 0 when nothing was written
/// and the caller must do the work itself.
using DenoiseFunction = std::int32_t (*)(const float* values, const float* weights, float* out,
                                         std::ptrdiff_t width, std::ptrdiff_t height,
                                         std::int32_t search, std::int32_t patch, double h,
                                         double sigma);

/// Empty at start; set once by installDenoiseHook. The detail stage reads it
/// before its luminance smoothing.
extern std::atomic<DenoiseFunction> denoiseHook;

} // namespace velmora
