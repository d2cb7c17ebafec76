// HalfFloat: IEEE 754 binary16 conversions that kernel loops can vectorise.
#pragma once

#include <bit>
#include <cstdint>

namespace velmora {

/// The exact float value of the half whose bits are `half`; infinities and
/// NaNs (payload and sign) carry over. Plain integer and float operations, no
/// table and no branch, so loops around it vectorise.
inline float halfToFloat(std::uint16_t half) {
  constexpr float exponentShift = 0x1p112f; // 2^(127 - 15)
  constexpr float halfInfinity = 65536.0f;  // what an all-ones half exponent becomes
  const std::uint32_t magnitude = std::uint32_t(half & 0x7fffu) << 13;
  const float scaled = std::bit_cast<float>(magnitude) * exponentShift;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(scaled) |
                             (scaled >= halfInfinity ? 0x7f800000u : 0u) |
                             (std::uint32_t(half & 0x8000u) << 16);
  return std::bit_cast<float>(bits);
}

/// The half nearest to `value`, ties to even; magnitudes beyond the largest
/// half become infinity, values below the smallest subnormal become zero,
/// NaN becomes a quiet NaN; the sign is always kept.
inline std::uint16_t floatToHalf(float value) {
  constexpr std::uint32_t infinityBits = 0x7f800000u;
  constexpr std::uint32_t overflowBits = 0x47800000u;   // 65536.0f: rounds to infinity from here
  constexpr std::uint32_t smallestNormal = 0x38800000u; // 2^-14
  constexpr std::uint32_t subnormalMagic = 0x3f000000u; // 0.5f aligns the subnormal bits
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  const std::uint32_t special = magnitude > infinityBits ? 0x7e00u : 0x7c00u;
  const std::uint32_t subnormal =
      std::bit_cast<std::uint32_t>(std::bit_cast<float>(magnitude) +
                                   std::bit_cast<float>(subnormalMagic)) -
      subnormalMagic;
  // Rebias the exponent and round the dropped 13 bits to nearest, ties to even.
  const std::uint32_t normal = (magnitude + 0xc8000fffu + ((magnitude >> 13) & 1u)) >> 13;
  const std::uint32_t result = magnitude >= overflowBits    ? special
                               : magnitude < smallestNormal ? subnormal
                                                            : normal;
  return std::uint16_t(result | sign);
}

} // namespace velmora
