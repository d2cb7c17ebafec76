// GrainSettings: the parameters of the Grain adjustment.
#pragma once

#include <cstdint>

namespace velmora {

/// Film grain: strength and roughness in percent, cell size in document
/// pixels, and the seed of the noise. Equality is exact.
struct GrainSettings {
  double amount = 25;
  double size = 1.5;
  double roughness = 50;
  std::uint32_t seed = 0;

  friend bool operator==(const GrainSettings&, const GrainSettings&) = default;
};

} // namespace velmora
