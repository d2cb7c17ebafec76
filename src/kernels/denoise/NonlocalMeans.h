// NonlocalMeans: the non-local-means smoothing of a value plane that the
// detail stage reaches through its denoise hook.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The kernel's record (32 bytes), as the band passes fill it.
struct NonlocalMeansParameters {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t firstRow = 0;
  std::int32_t search = 0; ///< neighbours at offsets −search … search on both axes
  std::int32_t patch = 0;  ///< patches of (2·patch + 1)² pixels are compared
  float inverseH2 = 0;     ///< 1 / h²
  float allowance = 0;     ///< 2·σ²
  float area = 0;          ///< (2·patch + 1)²
};
static_assert(sizeof(NonlocalMeansParameters) == 32);

/// The non-local-means family. Every pixel becomes the weighted mean of
/// itself and its neighbours at offsets up to `search` on both axes: a
/// neighbour whose patch of (2·patch + 1)² values differs from the pixel's by
/// the mean squared difference m gets e^−(max(m − 2σ², 0) / h²) times its
/// weight-plane value, nothing once that exponent reaches 6; the pixel itself
/// counts with the weight of its best neighbour (1 when none counted). Reads
/// past the plane's edges repeat the edge values. Any thread may call.
class NonlocalMeans {
public:
  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const NonlocalMeans* shared();

  /// Largest accepted patch radius, and search + patch.
  static constexpr int largestPatch = 2;
  static constexpr int largestReach = 9;

private:
  NonlocalMeans() = default;
};

/// The entry the detail stage calls through `denoiseHook` (DenoiseFunction):
/// 1 when `out` holds the smoothed plane; 0, with `out` untouched, for a null
/// pointer, an absent family, a width or height not above 0, a search or
/// patch radius below 0, a patch above 2 or search + patch above 9, an h not
/// above 0, a sigma that is not finite, or memory it cannot have. Never
/// throws. `out` may be one of the input planes.
std::int32_t nonlocalMeansDenoise(const float* values, const float* weights, float* out,
                                  std::ptrdiff_t width, std::ptrdiff_t height, std::int32_t search,
                                  std::int32_t patch, double h, double sigma);

/// Stores nonlocalMeansDenoise into denoiseHook, once per process; any
/// thread may call it, any number of times.
void installDenoiseHook();

} // namespace velmora
