// GrainParameters: the record of the film grain kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The record of "add_grain" (32 bytes).
struct GrainParameters {
  float strength = 0;       ///< grain amplitude in levels of 255
  float roughness = 0;      ///< 0 smooth octave only … 1 fine octave only
  float size = 1;           ///< cell size of the smooth octave, grain units
  float detailSize = 1;     ///< cell size of the fine octave, grain units
  float origin[2] = {0, 0}; ///< grain-space position of the working-space origin
  float unitsPerPixel = 1;
  std::uint32_t seed = 0;
};
static_assert(sizeof(GrainParameters) == 32);
static_assert(offsetof(GrainParameters, origin) == 16);
static_assert(offsetof(GrainParameters, seed) == 28);

} // namespace velmora
