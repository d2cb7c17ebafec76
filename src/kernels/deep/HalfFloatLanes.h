// HalfFloatLanes: half-float conversions of whole runs of values, by the
// processor's conversion instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Pieces of rows are converted into a scratch run of floats of at most this
/// many values, worked on, and converted back.
inline constexpr std::size_t halfLaneRun = 1024;

/// `out[i]` = halfToFloat(`in[i]`) for i < `count`, except that a
/// signalling NaN comes out quiet (same sign, same payload otherwise): for
/// loops that only compare or compute with the values.
void halvesToFloats(const std::uint16_t* in, float* out, std::size_t count);

/// `out[i]` = floatToHalf(`in[i]`) for i < `count`, bit for bit.
void floatsToHalves(const float* in, std::uint16_t* out, std::size_t count);

} // namespace velmora
