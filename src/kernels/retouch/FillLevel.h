// FillLevel: one pyramid level of the content-aware fill and the patch-matching steps that run on
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora {

/// One level of the fill pyramid (level 0 is the working region at full
/// resolution, each further level the one before halved). Every array has
/// one entry a pixel, row-major.
struct FillLevel {
  /// Distance of a pixel without a usable match.
  static constexpr float noMatch = std::numeric_limits<float>::max();
  /// Floats a pixel: R, G, B, A (0–255, premultiplied), then the horizontal
  /// and vertical structure features.
  static constexpr int channels = 6;

  int width = 0;
  int height = 0;
  std::vector<float> values;
  std::vector<std::uint8_t> hole;     // 1 = to be synthesised
  std::vector<std::uint8_t> valid;    // 1 = may serve as source material
  std::vector<std::uint8_t> sourceOK; // 1 = centre of a fully valid 7 × 7 patch inside the level
  std::vector<std::uint8_t> target;   // 1 = its clipped 7 × 7 patch holds a hole pixel
  std::vector<std::uint8_t> weight;   // hole or valid pixels of its clipped 7 × 7 patch
  std::vector<std::int32_t> match;    // index of the matched source-patch centre
  std::vector<float> distance;        // distance of that match, noMatch for none
  std::vector<std::int32_t> sources;  // every sourceOK index in raster order
  // Bounds [targetX0, targetX1) × [targetY0, targetY1) of the target pixels.
  int targetX0 = 0;
  int targetX1 = 0;
  int targetY0 = 0;
  int targetY1 = 0;

  /// Allocates a width × height level with every flag 0 (throws
  /// std::bad_alloc).
  FillLevel(int w, int h);

  std::size_t pixelCount() const { return std::size_t(width) * std::size_t(height); }
  const float* pixel(std::size_t index) const { return values.data() + channels * index; }
  float* pixel(std::size_t index) { return values.data() + channels * index; }
};

/// Fills target, weight, sourceOK and sources (and the target bounds) from
/// the hole and valid flags.
void prepareFillLevel(FillLevel& level);

/// The mean squared six-float difference between the 7 × 7 patch around
/// target `t` (its hole and valid pixels) and the patch around source `s`;
/// FillLevel::noMatch when it cannot be below `bound` or the patch has no
/// weight. `bound` = noMatch computes it in full.
float patchDistance(const FillLevel& level, std::size_t t, std::size_t s, float bound);

/// Gives every target pixel the distance of its current match, in bands.
void measureFillDistances(FillLevel& level);

/// `iterations` rounds of propagation and random search over the target
/// pixels, each followed by a vote and a distance pass.
void runPatchMatch(FillLevel& level, int iterations, std::uint32_t seed);

/// Rebuilds every hole pixel as the mean of the matched patches over it,
/// each weighted by exp(−distance / σ), σ = (2μ + 1) / sharpness.
void voteFillLevel(FillLevel& level, double sharpness);

/// Corrects the colours of the hole by spreading the differences between
/// the real pixels along its border and what the matches predict there over
/// the hole with the membrane solver.
void blendFillSeams(FillLevel& level);

/// The shared generator of the fill: xorshift32, never 0.
inline std::uint32_t xorshift32(std::uint32_t r) {
  r ^= r << 13;
  r ^= r >> 17;
  r ^= r << 5;
  return r == 0 ? 0x9e3779b9u : r;
}

} // namespace velmora
